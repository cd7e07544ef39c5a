/*
 * Runs scripts in the page of the current component and translates between C++ values and the text
 * exchanged with that page. The free functions find the document through the current scope's
 * context and hand the script to it; without a document they return an evaluator whose calls all
 * fail. Values enter a script as JSON or quoted literals, and results come back as JSON text that
 * the readers check and convert, reporting a mismatch as an EvalError.
 */
#include "reactive/mounted_element.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "reactive/hooks.hpp"

namespace reactive {
namespace {

// Stands in when there is no document, so that callers get an evaluator to call instead of a null
// pointer. Each operation reports a default-constructed EvalError.
class FinishedEvaluator final : public Evaluator {
public:
    core::expected<void, EvalError> send(std::string) override { return core::unexpected(EvalError{}); }
    runtime::Task<core::expected<std::string, EvalError>> recv() override { co_return core::unexpected(EvalError{}); }
    runtime::Task<core::expected<std::string, EvalError>> join() override { co_return core::unexpected(EvalError{}); }
};

// Turns the library's parse exception into an error value, so the readers below need no try block.
// Empty text is malformed JSON too and ends up here.
core::expected<nlohmann::json, EvalError> parse(std::string_view text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        return core::unexpected(EvalError{EvalError::Kind::deserialize, e.what()});
    }
}

// not_a("a number") yields the detail "expected a number", which message() prefixes with "Error
// deserializing query result: ".
EvalError not_a(const char* what) { return EvalError{EvalError::Kind::deserialize, fmt::format("expected {}", what)}; }

}  // namespace

std::string EvalError::message() const {
    switch (kind) {
        case Kind::recv:
            return "Error receiving query result: " + detail;
        case Kind::send:
            return "Error sending message to query: " + detail;
        case Kind::deserialize:
            return "Error deserializing query result: " + detail;
        case Kind::finished:
            return "Query has already been resolved";
    }
    // Reached only when kind holds a value that no case names.
    return detail;
}

void Document::create_head_element(std::string_view tag,
                                   const std::vector<std::pair<std::string, std::string>>& attributes,
                                   const std::optional<std::string>& contents) {
    // Starts as an array, not as a default json value: without attributes it must print as [],
    // since null could not be iterated by the script's for loop.
    nlohmann::json attrs = nlohmann::json::array();
    for (const auto& [name, value] : attributes) attrs.push_back({name, value});
    // Doubled braces are fmt's escape for single ones. Attributes arrive as pairs, such as
    // [["rel","icon"]]. Missing contents become the literal null and add no text node, while an
    // empty string still adds an empty one.
    std::string script = fmt::format(
        "window.createElementInHead = function (tag, attributes, contents) {{"
        " const element = document.createElement(tag);"
        " for (const [name, value] of attributes) element.setAttribute(name, value);"
        " if (contents !== null) element.appendChild(document.createTextNode(contents));"
        " document.head.appendChild(element); }};"
        " window.createElementInHead({}, {}, {});",
        script_json_string(tag), attrs.dump(), contents ? script_json_string(*contents) : std::string("null"));
    (void)eval(std::move(script));  // the handle is dropped at once; the script still runs
}

// The arguments are pasted in as source text, so they must form a JavaScript expression; JSON such
// as {"x":1} does. The script then reads them as args and cannot declare that name again at its
// top level.
std::shared_ptr<Evaluator> Document::eval_with(std::string script, std::string args) {
    return eval("const args = " + args + ";\n" + script);
}

namespace {

// The current component's window's document; none outside a component or without a window.
Document* current_document() {
    Scope* scope = Scope::current();
    DocumentHandle* document = scope ? scope->find_context<DocumentHandle>() : nullptr;
    return document ? document->get() : nullptr;
}

}  // namespace

std::shared_ptr<Evaluator> eval(std::string script) {
    Document* document = current_document();
    if (!document) return std::make_shared<FinishedEvaluator>();
    return document->eval(std::move(script));
}

std::shared_ptr<Evaluator> eval_with(std::string script, std::string args) {
    Document* document = current_document();
    if (!document) return std::make_shared<FinishedEvaluator>();
    return document->eval_with(std::move(script), std::move(args));
}

// Gives 0 when there is no current document.
std::uint32_t page_generation() {
    Document* document = current_document();
    return document ? document->page_generation() : 0;
}

// The result includes the surrounding quotes. The text must be valid UTF-8, because dump() throws
// otherwise.
std::string script_json_string(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

// Backslashes are doubled as well as quotes escaped, so that a backslash in the text cannot escape
// what follows it: it's becomes 'it\'s'.
std::string script_single_quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\'')
            out += "\\'";
        else
            out += c;
    }
    return out + "'";
}

// JSON null is a success with an empty optional, which keeps "no value" apart from a failed read.
core::expected<std::optional<double>, EvalError> read_json_number(std::string_view text) {
    auto j = parse(text);
    if (!j) return core::unexpected(j.error());
    if (j->is_null()) return std::optional<double>{};
    if (!j->is_number()) return core::unexpected(not_a("a number"));
    return std::optional<double>(j->get<double>());
}

core::expected<std::optional<std::pair<double, double>>, EvalError> read_json_pair(std::string_view text) {
    auto j = parse(text);
    if (!j) return core::unexpected(j.error());
    if (j->is_null()) return std::optional<std::pair<double, double>>{};
    // The array and size tests must come before the elements are indexed. [3, 4.5] passes; [3] and
    // [3, "4"] do not.
    if (!j->is_array() || j->size() != 2 || !(*j)[0].is_number() || !(*j)[1].is_number())
        return core::unexpected(not_a("a pair of numbers"));
    return std::optional<std::pair<double, double>>(std::pair{(*j)[0].get<double>(), (*j)[1].get<double>()});
}

core::expected<std::vector<JsonField>, EvalError> read_json_fields(std::string_view text) {
    auto j = parse(text);
    if (!j) return core::unexpected(j.error());
    if (!j->is_object()) return core::unexpected(not_a("an object"));
    std::vector<JsonField> fields;
    fields.reserve(j->size());
    for (const auto& [name, value] : j->items()) {
        JsonScalar scalar;
        if (value.is_boolean()) {
            // The unsigned test has to precede the integer test, which is true for unsigned
            // numbers as well: 7 is stored as uint64, -7 as int64 and 7.5 as double. Null, arrays
            // and nested objects match no branch, so their field is kept with a default
            // JsonScalar.
            scalar = value.get<bool>();
        } else if (value.is_number_unsigned()) {
            scalar = value.get<std::uint64_t>();
        } else if (value.is_number_integer()) {
            scalar = value.get<std::int64_t>();
        } else if (value.is_number_float()) {
            scalar = value.get<double>();
        } else if (value.is_string()) {
            scalar = value.get<std::string>();
        }
        fields.push_back(JsonField{name, std::move(scalar)});
    }
    return fields;
}

}  // namespace reactive
