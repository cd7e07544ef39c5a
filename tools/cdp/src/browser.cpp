/*
 * Turns page actions such as navigating, evaluating script, clicking and dropping files into
 * protocol commands, sent through one Connection under the page's session. The short `call` fills
 * in the default timeout and hands over to the long one, which passes the command on. Events that
 * arrive during a wait stay in the Connection's queue, so navigate and reload first clear old load
 * events, then send their command, then wait. A failed command comes back as text in the Result,
 * and actions of several steps stop at the first failure.
 */
#include "cdp/browser.hpp"

#include <fstream>
#include <sstream>

#include "connection.hpp"
#include "process.hpp"

namespace cdp {

using Clock = std::chrono::steady_clock;

Browser::Browser(std::unique_ptr<Process> process, std::unique_ptr<Connection> connection, std::string session, Millis timeout)
    : process_(std::move(process)), connection_(std::move(connection)), session_(std::move(session)), timeout_(timeout) {}
// Defaulted here and not in the header, because destroying the unique_ptr members needs the full
// types of Process and Connection.
Browser::Browser(Browser&&) noexcept = default;
Browser& Browser::operator=(Browser&&) noexcept = default;
Browser::~Browser() = default;

Result<Json> Browser::call(std::string_view method, Json params) { return call(method, std::move(params), timeout_); }
Result<Json> Browser::call(std::string_view method, Json params, Millis timeout) {
    return connection_->call(method, std::move(params), session_, timeout);
}
// Events are matched by method name and `match` alone; the session is not part of what the
// Connection keeps of an event.
Result<Json> Browser::wait_event(std::string_view method, Millis timeout, std::function<bool(const Json&)> match) {
    return connection_->wait_event(method, timeout, match);
}
void Browser::drop_events(std::string_view method) { connection_->drop_events(method); }
void Browser::on_event(std::function<void(std::string_view, const Json&)> listener) {
    connection_->on_event(std::move(listener));
}

pid_t Browser::pid() const { return process_->pid; }
const std::filesystem::path& Browser::profile_dir() const { return process_->profile; }
Millis Browser::command_timeout() const { return timeout_; }

// Reads the whole log and keeps its last 4000 bytes; a log that cannot be opened gives an empty
// string.
std::string Browser::log_tail() const {
    std::ifstream in(process_->log, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > 4000 ? all.substr(all.size() - 4000) : all;
}

namespace {

// Drops the value of a result and keeps its error, for actions whose answer carries nothing the
// caller needs.
template <class T>
Result<void> done(const Result<T>& result) {
    if (!result) return core::unexpected(result.error());
    return {};
}

// Follows JavaScript's idea of truth for JSON values: null, false, 0 and "" are false, while an
// empty array or object is true.
bool truthy(const Json& value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    return true;
}

}  // namespace

Result<void> Browser::navigate(const std::string& url, Millis timeout) {
    // A load event kept from an earlier page would otherwise satisfy the wait below at once,
    // before the new page has loaded.
    drop_events("Page.loadEventFired");
    auto navigated = call("Page.navigate", {{"url", url}}, timeout);
    if (!navigated) return core::unexpected(navigated.error());
    // A load that fails, for example on an unknown host, is still a successful command; the reason
    // is in the answer's errorText.
    if (navigated->contains("errorText")) return core::unexpected(url + ": " + (*navigated)["errorText"].get<std::string>());
    // The command and this wait each get the full timeout, so together they may take up to twice
    // as long.
    return done(wait_event("Page.loadEventFired", timeout));
}

Result<void> Browser::reload(Millis timeout) {
    drop_events("Page.loadEventFired");
    if (auto reloaded = call("Page.reload", Json::object(), timeout); !reloaded) return core::unexpected(reloaded.error());
    return done(wait_event("Page.loadEventFired", timeout));
}

Result<Json> Browser::evaluate(const std::string& expression, Millis timeout) {
    // returnByValue asks for the value itself as JSON and not for a handle to an object in the
    // page; userGesture runs the script as if the user had started it.
    auto answer =
        call("Runtime.evaluate",
             {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}, {"userGesture", true}}, timeout);
    if (!answer) return answer;
    // A script that throws also gives a successful command. The exception's description is
    // preferred to the general text because it holds the error's own message.
    if (answer->contains("exceptionDetails")) {
        const Json& details = (*answer)["exceptionDetails"];
        std::string text = details.value("text", std::string("exception"));
        if (details.contains("exception") && details["exception"].contains("description"))
            text = details["exception"]["description"].get<std::string>();
        return core::unexpected(text + " (in: " + expression.substr(0, 200) + ")");
    }
    const Json& result = (*answer)["result"];
    // An expression that yields undefined has no "value" field and is returned as null, which
    // wait_until counts as not yet true.
    return result.contains("value") ? result["value"] : Json(nullptr);
}

Result<Json> Browser::wait_until(const std::string& expression, Millis timeout, Millis poll) {
    const auto deadline = Clock::now() + timeout;
    std::string last = "nothing";
    bool answered = false;
    while (true) {
        const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
        // Each try gets the time left, but at most the command timeout: with 12000 ms left and a
        // limit of 10000 it gets 10000, with 300 left it gets 300. The lower bound keeps the limit
        // positive once the deadline has passed; clamp requires timeout_ to be at least 1 ms.
        auto value = evaluate(expression, std::clamp(left, Millis{1}, timeout_));
        if (value && truthy(*value)) return value;
        // A page that is loading has no context to evaluate in for a moment: that
        // is retried.
        // The last evaluation is cut short by the deadline; its "no answer" must not hide
        // what the page said before it.
        const bool cut_short = !value && value.error().find("no answer within") != std::string::npos;
        // `cut_short` is recognised by the wording of Connection::call's timeout error, so the two
        // texts must change together. Such an error is recorded only while no other outcome has
        // been seen.
        if (!cut_short || !answered) last = value ? value->dump() : value.error();
        answered = answered || !cut_short;
        // Nothing reconnects a broken connection, so further tries could not succeed.
        if (connection_->broken()) return core::unexpected(last);
        // Gives up early if the next pause would reach the deadline: with a timeout of 1000 ms and
        // a poll of 50, a try that ends at 960 is the last, since 1010 is past the limit.
        if (Clock::now() + poll >= deadline)
            return core::unexpected("not true within " + std::to_string(timeout.count()) + " ms: " + expression.substr(0, 300) +
                                   "\nlast: " + last.substr(0, 1000));
        // Pumps instead of sleeping, so that events still reach their listeners between tries.
        connection_->pump(poll);
    }
}

Result<void> Browser::screenshot(const std::filesystem::path& png) {
    auto shot = call("Page.captureScreenshot", {{"format", "png"}});
    if (!shot) return core::unexpected(shot.error());
    auto bytes = decode_base64((*shot)["data"].get_ref<const std::string&>());
    if (!bytes) return core::unexpected(bytes.error());
    std::ofstream out(png, std::ios::binary);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    // Flushing pushes the buffered bytes out, so a failed write shows here; a file that could not
    // be opened also ends up here, because the stream stays in its failed state.
    if (!out.flush()) return core::unexpected("cannot write " + png.string());
    return {};
}

Result<void> Browser::emulate_device(int width, int height, double scale, bool touch) {
    auto metrics = call("Emulation.setDeviceMetricsOverride",
                        {{"width", width}, {"height", height}, {"deviceScaleFactor", scale}, {"mobile", touch}});
    if (!metrics) return core::unexpected(metrics.error());
    // If this second command fails, the new viewport set above stays in force.
    return done(call("Emulation.setTouchEmulationEnabled", {{"enabled", touch}, {"maxTouchPoints", touch ? 5 : 1}}));
}

Result<Point> Browser::centre_of(const std::string& selector) {
    // Dumping the selector as JSON makes it a quoted and escaped script string, so quotes inside
    // it cannot end the literal. An invalid selector throws in the page and comes back as
    // evaluate's error. Nothing is scrolled, so the centre of an element out of view lies outside
    // the viewport.
    auto rect = evaluate("(() => { const e = document.querySelector(" + Json(selector).dump() +
                         "); if (!e) return null; const r = e.getBoundingClientRect();"
                         " return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()");
    if (!rect) return core::unexpected(rect.error());
    if (rect->is_null()) return core::unexpected("no element matches " + selector);
    return Point{(*rect)["x"].get<double>(), (*rect)["y"].get<double>()};
}

Result<void> Browser::mouse(std::string_view type, Point at, std::string_view button, int click_count, int modifiers) {
    Json params{{"type", type}, {"x", at.x}, {"y", at.y}, {"modifiers", modifiers}, {"button", button}};
    if (type != "mouseMoved") params["clickCount"] = click_count;
    return done(call("Input.dispatchMouseEvent", std::move(params)));
}

Result<void> Browser::click(Point at, int modifiers) {
    // The pointer is moved first, with no button, so that the page sees it over the target before
    // the press.
    if (auto moved = mouse("mouseMoved", at, "none", 0, modifiers); !moved) return moved;
    if (auto pressed = mouse("mousePressed", at, "left", 1, modifiers); !pressed) return pressed;
    return mouse("mouseReleased", at, "left", 1, modifiers);
}

Result<void> Browser::touch(std::string_view type, const std::vector<Point>& points) {
    Json touch_points = Json::array();
    for (const Point& p : points) touch_points.push_back({{"x", p.x}, {"y", p.y}});
    return done(call("Input.dispatchTouchEvent", {{"type", type}, {"touchPoints", touch_points}}));
}

Result<void> Browser::tap(Point at) {
    if (auto down = touch("touchStart", {at}); !down) return down;
    return touch("touchEnd", {});
}

Result<void> Browser::key(std::string_view type, std::string_view key, std::string_view code, int key_code, int modifiers) {
    Json params{{"type", type},
                {"key", key},
                {"code", code},
                {"windowsVirtualKeyCode", key_code},
                {"nativeVirtualKeyCode", key_code},
                {"modifiers", modifiers}};
    // The text is what makes a key press type a character. One-byte keys such as "a" carry it;
    // named keys such as "Shift" send only the key event.
    if (type == "keyDown" && key.size() == 1) params["text"] = key;
    return done(call("Input.dispatchKeyEvent", std::move(params)));
}

Result<void> Browser::drop_files(Point at, const std::vector<std::string>& paths) {
    // dragOperationsMask 1: the page may copy what is dropped.
    const Json data{{"items", Json::array()}, {"files", paths}, {"dragOperationsMask", 1}};
    // The order matters: the drag has to enter the page and move over the point before it can be
    // dropped there.
    for (const char* type : {"dragEnter", "dragOver", "drop"})
        if (auto sent = call("Input.dispatchDragEvent", {{"type", type}, {"x", at.x}, {"y", at.y}, {"data", data}}); !sent)
            return core::unexpected(sent.error());
    return {};
}

Result<void> Browser::set_file_input(const std::string& selector, const std::vector<std::string>& paths) {
    // Fetched on each call, since node ids belong to the document now loaded; depth 0 asks for the
    // root alone, which is all the query needs.
    auto document = call("DOM.getDocument", {{"depth", 0}});
    if (!document) return core::unexpected(document.error());
    auto node = call("DOM.querySelector", {{"nodeId", (*document)["root"]["nodeId"]}, {"selector", selector}});
    if (!node) return core::unexpected(node.error());
    // A selector without a match is not a protocol error: it is answered with node id 0.
    if ((*node)["nodeId"].get<int>() == 0) return core::unexpected("no element matches " + selector);
    return done(call("DOM.setFileInputFiles", {{"files", paths}, {"nodeId", (*node)["nodeId"]}}));
}

// Collects six bits per character and emits a byte once eight are there. "TWE=" has the values 19,
// 22 and 4: after two characters 12 bits are held, 1238 >> 4 gives 77 ('M') and 4 bits stay; the
// third makes 10, which gives 97 ('a') and leaves 2.
Result<std::string> decode_base64(std::string_view text) {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned bits = 0;
    int count = 0;
    std::size_t padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const auto value = alphabet.find(c);
        // Data after the first '=' is refused, so two padded texts joined together do not decode.
        if (value == std::string_view::npos || padding > 0) return core::unexpected("not base64");
        // Bits already emitted are not cleared; they move up and the 0xff mask keeps them out of
        // later bytes.
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    // Six bits left over mean a single last character, too little for a byte. Leftovers of 2 or 4
    // bits are normal, and padding may be absent: "TWE" decodes like "TWE=".
    if (padding > 2 || count >= 6) return core::unexpected("not base64");
    return out;
}

}  // namespace cdp
