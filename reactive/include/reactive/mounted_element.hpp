#pragma once
// What components can ask of the page: mounted-element handles (from the "mounted" event) and
// script evaluation. The shell implements both per window through page queries; the test
// renderer has doubles. Every operation starts at once and its task only awaits the answer.
#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/expected.hpp"
#include "runtime/task.hpp"

namespace reactive {

// An element operation that did not succeed: the display text of the cause ("Failed to query
// the element", or the query's error) and its debug form ("FailedToQuery", "Recv", ...).
struct OperationFailed {
    std::string message;
    std::string debug;
};

struct ClientRect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const ClientRect&, const ClientRect&) = default;
};

enum class ScrollBehavior { instant, smooth };
enum class ScrollAlign { start, center, end, nearest };
struct ScrollIntoViewOptions {
    ScrollBehavior behavior = ScrollBehavior::instant;
    ScrollAlign vertical = ScrollAlign::start;
    ScrollAlign horizontal = ScrollAlign::start;
};

template <class T>
using ElementResult = runtime::Task<core::expected<T, OperationFailed>>;

class MountedElement {
public:
    virtual ~MountedElement() = default;
    virtual std::uint32_t id() const = 0;
    // The implementation itself, for downcasting.
    virtual std::any as_any() = 0;
    virtual ElementResult<std::pair<double, double>> scroll_offset() = 0;
    virtual ElementResult<std::pair<double, double>> scroll_size() = 0;
    virtual ElementResult<ClientRect> client_rect() = 0;
    virtual ElementResult<void> scroll_into_view(ScrollIntoViewOptions options) = 0;
    virtual ElementResult<void> scroll(double x, double y, ScrollBehavior behavior) = 0;
    virtual ElementResult<void> set_focus(bool focus) = 0;
};

// Errors of an evaluation, with the texts components see.
struct EvalError {
    enum class Kind { recv, send, deserialize, finished };
    Kind kind = Kind::finished;
    std::string detail;
    // "Error receiving query result: {}", "Error sending message to query: {}",
    // "Error deserializing query result: {}", "Query has already been resolved".
    std::string message() const;
};

// A running script. Values travel as JSON text. Dropping the handle does not stop the script.
class Evaluator {
public:
    virtual ~Evaluator() = default;
    virtual core::expected<void, EvalError> send(std::string json) = 0;
    // The next value the script sent, in order.
    virtual runtime::Task<core::expected<std::string, EvalError>> recv() = 0;
    // The script's result (JSON null when it returned nothing).
    virtual runtime::Task<core::expected<std::string, EvalError>> join() = 0;
};

// The window's page as components see it; provided as a root context (DocumentHandle).
class Document {
public:
    virtual ~Document() = default;
    virtual std::shared_ptr<Evaluator> eval(std::string script) = 0;
    // eval() with `args` (JSON text) as the script's variable `args`. A page keeps every script
    // text it has compiled, so a script run again and again with other values keeps one text and
    // takes the values here. By default the values are written into the script's text.
    virtual std::shared_ptr<Evaluator> eval_with(std::string script, std::string args);
    virtual void set_title(std::string title) = 0;
    // Raised by one each time the window's page is built anew after its content process ended:
    // script state put into the old page (listeners, page properties) is gone and must be put
    // back. Read during a render, it subscribes the component to the change. A page that is never
    // rebuilt (the web remote's, the test renderer's by default) answers 0.
    virtual std::uint32_t page_generation() { return 0; }
    // Adds an element to the page head (meta, script, style, link), through eval.
    void create_head_element(std::string_view tag, const std::vector<std::pair<std::string, std::string>>& attributes,
                             const std::optional<std::string>& contents);
};
using DocumentHandle = std::shared_ptr<Document>;

// eval() in the current component's window; an evaluator that fails with `finished` when the
// window has no document.
std::shared_ptr<Evaluator> eval(std::string script);
// eval_with() in the current component's window, as eval().
std::shared_ptr<Evaluator> eval_with(std::string script, std::string args);
// page_generation() of the current component's window; 0 when it has no document.
std::uint32_t page_generation();

// Script text helpers: a JSON string literal; a single-quoted JavaScript string with backslashes
// doubled and apostrophes escaped; true/false.
std::string script_json_string(std::string_view text);
std::string script_single_quoted(std::string_view text);
inline std::string_view script_bool(bool b) { return b ? "true" : "false"; }

// Typed reading of received JSON values: numbers (unsigned, signed or floating), a pair of
// numbers, and null as none.
core::expected<std::optional<double>, EvalError> read_json_number(std::string_view json);
core::expected<std::optional<std::pair<double, double>>, EvalError> read_json_pair(std::string_view json);

// One member of a received JSON object. Integers keep their kind (a non-negative integer is
// unsigned, a negative one signed, anything with a fraction or exponent a double); null, arrays
// and objects read as monostate.
using JsonScalar = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string>;
struct JsonField {
    std::string name;
    JsonScalar value;
    friend bool operator==(const JsonField&, const JsonField&) = default;
};
// The members of a received JSON object, sorted by name (of a repeated name the last one); an
// error when the text is not JSON or not an object.
core::expected<std::vector<JsonField>, EvalError> read_json_fields(std::string_view json);

}  // namespace reactive
