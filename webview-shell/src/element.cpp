/*
 * Turns requests about one page element into short JavaScript calls on window.interpreter and
 * reads the JSON text the page sends back. The element methods at the end share one path: a
 * *_script function writes the call around the element's id, start hands it to the page's
 * evaluator, and await_answer waits and passes the text to a read_* function. Failures come out as
 * OperationFailed, whether the evaluation failed, the answer had the wrong shape, or the page
 * answered that the element could not be queried.
 */
#include "webview_shell/element.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <cmath>

#include "reactive/scroll_names.hpp"

namespace webview_shell {
namespace {

using nlohmann::json;
using reactive::OperationFailed;

OperationFailed failed_to_query() { return {"Failed to query the element", "FailedToQuery"}; }

// Goes through EvalError so that an answer rejected here carries the same message wording and the
// same "Deserialize" name as one rejected by the evaluator.
OperationFailed conversion_error(std::string detail) {
    reactive::EvalError e{reactive::EvalError::Kind::deserialize, std::move(detail)};
    return {e.message(), "Deserialize"};
}

OperationFailed query_error(const reactive::EvalError& e) {
    // Indexed by the numeric value of kind, so the order must follow the enumerators of
    // EvalError::Kind, and a new kind needs its name here.
    static constexpr const char* names[] = {"Recv", "Send", "Deserialize", "Finished"};
    return {e.message(), names[static_cast<int>(e.kind)]};
}

core::expected<json, OperationFailed> parse(std::string_view text) {
    // The last argument turns exceptions off: bad text gives a discarded value, which the next
    // line turns into an error.
    json v = json::parse(text.begin(), text.end(), nullptr, false);
    if (v.is_discarded()) return core::unexpected(conversion_error("not valid JSON"));
    return v;
}

}  // namespace

// Writes a double as a JavaScript number without an exponent. Whole values go through an integer,
// so 120.0 becomes "120".
std::string script_number(double value) {
    // The 1e18 bound keeps the cast inside the range of long long, which ends near 9.2e18; a
    // larger whole value takes the text path below.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e18)
        return fmt::format("{}", static_cast<long long>(value));
    std::string text = fmt::format("{}", value);
    // fmt switches to an exponent for extreme values: 0.00001 comes out as "1e-05" and is
    // rewritten below as "0.00001".
    if (text.find('e') == std::string::npos) return text;
    // Very small or large: plain notation, trailing zeros removed.
    text = fmt::format("{:.20f}", value);
    while (text.back() == '0') text.pop_back();
    // The zero trimming stops at the point, so the zeros of a large whole number survive: 1e18
    // ends as a 1 with eighteen zeros, and only the point is left to drop.
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string scroll_offset_script(std::uint64_t id) {
    return fmt::format("return [window.interpreter.getScrollLeft({0}), window.interpreter.getScrollTop({0})]", id);
}
std::string scroll_size_script(std::uint64_t id) {
    return fmt::format("return [window.interpreter.getScrollWidth({0}), window.interpreter.getScrollHeight({0})]", id);
}
std::string client_rect_script(std::uint64_t id) { return fmt::format("return window.interpreter.getClientRect({});", id); }
std::string scroll_into_view_script(std::uint64_t id, const reactive::ScrollIntoViewOptions& o) {
    // Doubled braces are fmt's escape for literal ones, so the third argument reaches the page as
    // an object literal.
    return fmt::format(R"(return window.interpreter.scrollTo({}, {{"behavior":"{}","vertical":"{}","horizontal":"{}"}});)", id,
                       reactive::scroll_behavior_name(o.behavior), reactive::scroll_align_name(o.vertical),
                       reactive::scroll_align_name(o.horizontal));
}
std::string scroll_script(std::uint64_t id, double x, double y, reactive::ScrollBehavior behavior) {
    return fmt::format(R"(return window.interpreter.scroll({}, {}, {}, "{}");)", id, script_number(x), script_number(y),
                       reactive::scroll_behavior_name(behavior));
}
std::string set_focus_script(std::uint64_t id, bool focus) {
    return fmt::format("return window.interpreter.setFocus({}, {});", id, focus ? "true" : "false");
}

// Reads the [x, y] answers of the two scroll queries. A null means the page had no element to
// measure and becomes FailedToQuery; any other unexpected shape is a Deserialize error.
core::expected<std::pair<double, double>, OperationFailed> read_number_pair(std::string_view text) {
    auto v = parse(text);
    if (!v) return core::unexpected(v.error());
    if (v->is_null()) return core::unexpected(failed_to_query());
    if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number())
        return core::unexpected(conversion_error("expected an array of two numbers"));
    return std::pair{(*v)[0].get<double>(), (*v)[1].get<double>()};
}

// Accepts a rectangle in two shapes: [[x, y], [width, height]], or an object with "origin" and
// "size" holding the same pairs. [[10, 20], [300, 40]] gives origin 10, 20 and size 300 by 40.
core::expected<reactive::ClientRect, OperationFailed> read_client_rect(std::string_view text) {
    auto v = parse(text);
    if (!v) return core::unexpected(v.error());
    if (v->is_null()) return core::unexpected(failed_to_query());
    // Both pointers look into v and stay null when a part is absent or the answer is neither
    // shape, so one check below covers all these cases.
    const json* origin = nullptr;
    const json* size = nullptr;
    if (v->is_array() && v->size() == 2) {
        origin = &(*v)[0];
        size = &(*v)[1];
    } else if (v->is_object()) {
        if (auto o = v->find("origin"); o != v->end()) origin = &*o;
        if (auto s = v->find("size"); s != v->end()) size = &*s;
    }
    auto pair_ok = [](const json* p) { return p && p->is_array() && p->size() == 2 && (*p)[0].is_number() && (*p)[1].is_number(); };
    if (!pair_ok(origin) || !pair_ok(size)) return core::unexpected(conversion_error("expected a rectangle with origin and size"));
    return reactive::ClientRect{(*origin)[0].get<double>(), (*origin)[1].get<double>(), (*size)[0].get<double>(),
                                (*size)[1].get<double>()};
}

// Reads the answer of the calls that act rather than measure. Only false means FailedToQuery here;
// a null is not a boolean and is reported as a conversion error.
core::expected<void, OperationFailed> read_done_flag(std::string_view text) {
    auto v = parse(text);
    if (!v) return core::unexpected(v.error());
    if (!v->is_boolean()) return core::unexpected(conversion_error("expected a boolean"));
    if (!v->get<bool>()) return core::unexpected(failed_to_query());
    return {};
}

std::shared_ptr<reactive::Evaluator> PageElement::start(std::string script) { return queries_->evaluate(page_, script); }

namespace {
template <class T, class Read>
reactive::ElementResult<T> await_answer(std::shared_ptr<reactive::Evaluator> query, Read read) {
    auto answer = co_await query->join();
    if (!answer) co_return core::unexpected(query_error(answer.error()));
    co_return read(*answer);
}
}  // namespace

// start runs while the arguments are evaluated, so the script is handed over when the method is
// called, before the coroutine exists. The methods below work the same way.
reactive::ElementResult<std::pair<double, double>> PageElement::scroll_offset() {
    return await_answer<std::pair<double, double>>(start(scroll_offset_script(id_)), read_number_pair);
}
reactive::ElementResult<std::pair<double, double>> PageElement::scroll_size() {
    return await_answer<std::pair<double, double>>(start(scroll_size_script(id_)), read_number_pair);
}
reactive::ElementResult<reactive::ClientRect> PageElement::client_rect() {
    return await_answer<reactive::ClientRect>(start(client_rect_script(id_)), read_client_rect);
}
reactive::ElementResult<void> PageElement::scroll_into_view(reactive::ScrollIntoViewOptions options) {
    return await_answer<void>(start(scroll_into_view_script(id_, options)), read_done_flag);
}
reactive::ElementResult<void> PageElement::scroll(double x, double y, reactive::ScrollBehavior behavior) {
    return await_answer<void>(start(scroll_script(id_, x, y, behavior)), read_done_flag);
}
reactive::ElementResult<void> PageElement::set_focus(bool focus) {
    return await_answer<void>(start(set_focus_script(id_, focus)), read_done_flag);
}

}  // namespace webview_shell
