/*
 * Reads the text a page posts to the application and decides which navigations go ahead. A message
 * is first split into its method and params by read_ipc_message; params stay JSON text, so each
 * kind of message is read further by its own function, read_query_result for queries and
 * browser_open_href for links. Failures come back as values with a short text. NavigationPolicy
 * stands apart from the messages and keeps one flag between calls: whether the application's own
 * page has already been let through.
 */
#include "webview_shell/ipc.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

namespace webview_shell {
namespace {

using nlohmann::json;

// Parses strictly: nothing but white space after the value, and no object with a repeated key
// at any depth. The page's JSON.stringify never writes a repeated key, so refusing them
// everywhere costs the page nothing and leaves no question which of two values counts.
core::expected<json, std::string> parse_strict(std::string_view text) {
    // One set of keys for each object still open, innermost last. In {"a":{"a":1}} the inner "a"
    // goes into its own set and passes; in {"a":1,"a":2} the second insert into the same set fails
    // and marks the text as repeated.
    std::vector<std::set<std::string>> keys;
    bool repeated = false;
    json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                keys.emplace_back();
                break;
            case json::parse_event_t::object_end:
                if (!keys.empty()) keys.pop_back();
                break;
            case json::parse_event_t::key:
                if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second) repeated = true;
                break;
            default:
                break;
        }
        // Returning true keeps every value; a repeat is only remembered, so the parse runs to its
        // end and a syntax error is reported in preference to a repeated key.
        return true;
    };
    // The last argument turns exceptions off: bad text gives a discarded value, tested next.
    json value = json::parse(text.begin(), text.end(), check, false);
    if (value.is_discarded()) return core::unexpected(std::string("not valid JSON"));
    if (repeated) return core::unexpected(std::string("repeated key"));
    return value;
}

// An object's two fields by name, or a two-element array's two elements.
core::expected<std::pair<const json*, const json*>, std::string> two_fields(const json& v, const char* first,
                                                                            const char* second) {
    // The array form goes by position and must have exactly two elements, while an object may
    // carry further fields, which are ignored. The pointers returned point into v, so the caller
    // must keep v alive while it uses them.
    if (v.is_array()) {
        if (v.size() != 2) return core::unexpected(std::string("expected an array of two elements"));
        return std::pair{&v[0], &v[1]};
    }
    if (!v.is_object()) return core::unexpected(std::string("expected an object"));
    auto a = v.find(first);
    if (a == v.end()) return core::unexpected(std::string("missing field `") + first + "`");
    auto b = v.find(second);
    if (b == v.end()) return core::unexpected(std::string("missing field `") + second + "`");
    return std::pair{&*a, &*b};
}

}  // namespace

// A missing params is an error, but an explicit null passes and becomes the text "null". For
// {"method":"query","params":{"id":3}} the result holds query and the text {"id":3}.
core::expected<IpcMessage, std::string> read_ipc_message(std::string_view text) {
    auto value = parse_strict(text);
    if (!value) return core::unexpected(value.error());
    auto fields = two_fields(*value, "method", "params");
    if (!fields) return core::unexpected(fields.error());
    if (!fields->first->is_string()) return core::unexpected(std::string("method is not a string"));
    return IpcMessage{fields->first->get<std::string>(), fields->second->dump()};
}

// Names match exactly. Whatever is not listed becomes Other, among them the js_error that the
// error reporter script posts.
IpcMethodKind parse_ipc_method(std::string_view method) {
    if (method == "user_event") return IpcMethodKind::UserEvent;
    if (method == "query") return IpcMethodKind::Query;
    if (method == "browser_open") return IpcMethodKind::BrowserOpen;
    if (method == "initialize") return IpcMethodKind::Initialize;
    return IpcMethodKind::Other;
}

// The payload is nested: {"id":3,"data":{"method":"send","data":5}} gives id 3, kind Send and data
// "5". The outer data is the tagged variant, the inner one its value.
core::expected<QueryResult, std::string> read_query_result(std::string_view params_json) {
    auto value = parse_strict(params_json);
    if (!value) return core::unexpected(value.error());
    auto fields = two_fields(*value, "id", "data");
    if (!fields) return core::unexpected(fields.error());
    const json& id = *fields->first;
    // 4.0 and -1 are no query ids.
    if (!id.is_number_unsigned()) return core::unexpected(std::string("id is not a non-negative integer"));
    const json& data = *fields->second;
    if (!data.is_object()) return core::unexpected(std::string("data is not an object"));
    auto tag = data.find("method");
    if (tag == data.end() || !tag->is_string())
        return core::unexpected(std::string("missing field `method`, expected one of `return`, `return_error`, `send`, `drop`"));
    QueryResult result;
    result.id = id.get<std::uint64_t>();
    const std::string name = tag->get<std::string>();
    auto value_of = data.find("data");
    if (name == "return") {
        result.kind = QueryResult::Kind::Return;
        // JSON.stringify leaves out a field whose value is undefined, so a script that returns
        // nothing arrives without data. That and null leave result.data empty, which
        // PageQueryEngine::deliver turns into "null".
        if (value_of != data.end() && !value_of->is_null()) result.data = value_of->dump();
    } else if (name == "return_error" || name == "send") {
        result.kind = name == "send" ? QueryResult::Kind::Send : QueryResult::Kind::ReturnError;
        // These two need the field itself; an explicit null is accepted and is passed on as
        // "null".
        if (value_of == data.end()) return core::unexpected(std::string("missing field `data`"));
        result.data = value_of->dump();
    } else if (name == "drop") {
        result.kind = QueryResult::Kind::Drop;
    } else {
        return core::unexpected("unknown variant `" + name + "`, expected one of `return`, `return_error`, `send`, `drop`");
    }
    return result;
}

std::optional<std::string> browser_open_href(std::string_view params_json) {
    json value = json::parse(params_json.begin(), params_json.end(), nullptr, false);
    // Text that failed to parse is a discarded value, which is no object either, so this one test
    // covers both cases.
    if (!value.is_object()) return std::nullopt;
    auto href = value.find("href");
    if (href == value.end() || !href->is_string()) return std::nullopt;
    return href->get<std::string>();
}

bool is_external_link(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://") || url.starts_with("mailto:");
}

// The flag starts false, so the first load of an internal address passes.
NavigationPolicy::NavigationPolicy(Handler handler, OpenExternal open_external)
    : internal_page_loaded_(std::make_shared<std::atomic<bool>>(false)),
      handler_(std::move(handler)),
      open_external_(std::move(open_external)) {}

bool NavigationPolicy::allow(std::string_view url) {
    if (url.starts_with("tarsin://") || url.starts_with("http://tarsin.") || url.starts_with("https://tarsin."))
        return !internal_page_loaded_->exchange(true);
    if (is_external_link(url)) {
        // A handler takes the whole decision, and open_external_ is then not called. Without one
        // the link is handed to open_external_, if set, and the view itself stays where it is.
        if (handler_) return handler_(url);
        if (open_external_) open_external_(url);
        return false;
    }
    return handler_ ? handler_(url) : true;
}

}  // namespace webview_shell
