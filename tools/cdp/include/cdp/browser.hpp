#pragma once
// A headless Chromium driven over its remote debugging protocol: one page,
// commands with ids awaited for their results, events kept until asked for.
// Every wait has a limit, so a hung or dead browser fails the caller instead of
// hanging it. The browser (its whole process group) is killed and its temporary
// profile removed when the Browser goes.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/expected.hpp"

namespace cdp {

using Json = nlohmann::json;
using Millis = std::chrono::milliseconds;
template <class T>
using Result = core::expected<T, std::string>;

struct LaunchOptions {
    std::string program = "chromium";
    // Empty: a fresh profile in a temporary folder, removed at the end. Given:
    // that folder is used and kept (a warm cache across browsers).
    std::filesystem::path user_data_dir;
    std::vector<std::string> extra_arguments;
    Millis start_timeout{30000};
    // The limit of every command that is not given one.
    Millis command_timeout{10000};
};

struct Point {
    double x = 0;
    double y = 0;
};

// Input.dispatchKeyEvent's modifier bits.
enum Modifier : int { alt = 1, control = 2, meta = 4, shift = 8 };

class Connection;

class Browser {
public:
    // Starts the browser, waits for its debugging port and attaches to a fresh
    // page.
    static Result<Browser> launch(LaunchOptions options = {});

    Browser(Browser&&) noexcept;
    Browser& operator=(Browser&&) noexcept;
    ~Browser();

    // One command to the page; its result, or the protocol's error, a broken
    // connection or the timeout as text.
    Result<Json> call(std::string_view method, Json params = Json::object());
    Result<Json> call(std::string_view method, Json params, Millis timeout);
    // The first event `method` not yet taken (received before or during the wait)
    // that `match` accepts; it is taken.
    Result<Json> wait_event(std::string_view method, Millis timeout, std::function<bool(const Json&)> match = {});
    // Forgets the kept events of one method.
    void drop_events(std::string_view method);
    // Called with every event as it arrives (before it is kept).
    void on_event(std::function<void(std::string_view method, const Json& params)> listener);

    Result<void> navigate(const std::string& url, Millis timeout);
    Result<void> reload(Millis timeout);
    // The expression's value (promises awaited); a thrown exception is an error
    // with its text.
    Result<Json> evaluate(const std::string& expression, Millis timeout);
    Result<Json> evaluate(const std::string& expression) { return evaluate(expression, command_timeout()); }
    // Evaluates every `poll` until the value is truthy (returned); the last value
    // in the error.
    Result<Json> wait_until(const std::string& expression, Millis timeout, Millis poll = Millis{50});
    Result<void> screenshot(const std::filesystem::path& png);

    // A device's viewport in CSS pixels; `touch` also makes the pointer coarse
    // and the page mobile.
    Result<void> emulate_device(int width, int height, double scale, bool touch);
    // The centre of the first element matching a CSS selector, in viewport
    // pixels.
    Result<Point> centre_of(const std::string& selector);

    Result<void> mouse(std::string_view type, Point at, std::string_view button = "left", int click_count = 1, int modifiers = 0);
    Result<void> click(Point at, int modifiers = 0);
    // touchStart/touchMove with the points down, touchEnd with none.
    Result<void> touch(std::string_view type, const std::vector<Point>& points);
    Result<void> tap(Point at);
    // keyDown/keyUp of one key ("Shift", "Enter", "a"), with its code and Windows
    // key code.
    Result<void> key(std::string_view type, std::string_view key, std::string_view code, int key_code, int modifiers = 0);
    // Drags files from outside the page onto a point: enter, over, drop.
    Result<void> drop_files(Point at, const std::vector<std::string>& paths);
    // What the file picker of an <input type=file> would have chosen.
    Result<void> set_file_input(const std::string& selector, const std::vector<std::string>& paths);

    pid_t pid() const;
    const std::filesystem::path& profile_dir() const;
    Millis command_timeout() const;
    // The end of what the browser wrote to its output, for failure messages.
    std::string log_tail() const;

private:
    struct Process;
    Browser(std::unique_ptr<Process> process, std::unique_ptr<Connection> connection, std::string session, Millis timeout);
    // Declared before the connection: the socket closes before the process is
    // killed.
    std::unique_ptr<Process> process_;
    std::unique_ptr<Connection> connection_;
    std::string session_;  // the page's session on the browser's connection
    Millis timeout_;
};

// The decoded bytes of standard base64 text (whitespace ignored); none when
// malformed.
Result<std::string> decode_base64(std::string_view text);

}  // namespace cdp
