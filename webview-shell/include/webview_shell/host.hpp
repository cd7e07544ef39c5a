#pragma once
// The platform under the shell: the event loop with its thread-safe proxy, native windows each
// with one webview page. The GTK + WebKitGTK implementation is in src/gtk/; tests use a double.
// Everything here runs on the UI thread except WindowingHost::post.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/expected.hpp"
#include "webview_shell/config.hpp"
#include "webview_shell/file_upload.hpp"
#include "webview_shell/http.hpp"
#include "webview_shell/ipc.hpp"
#include "webview_shell/script_function.hpp"

namespace webview_shell {

using WindowId = std::uint64_t;

// The events of the shell's loop, posted from any thread and handled on the UI thread in order.
struct ShellLoopEvent {
    struct Poll { WindowId window; };
    struct Ipc { WindowId window; IpcMessage message; };
    struct NativeMenuEvent { std::string id; };
    struct HotKeyNotice { std::uint32_t id; bool pressed; };
    struct TrayIconNotice { bool left_click; };
    struct NewWindow {};
    struct CloseWindow { WindowId window; };
    struct OsCloseRequested { WindowId window; };
    struct WebContentTerminated { WindowId window; };
    struct Resized { WindowId window; int width; int height; };
    struct Destroyed { WindowId window; };
    struct Shutdown {};
    std::variant<Poll, Ipc, NativeMenuEvent, HotKeyNotice, TrayIconNotice, NewWindow, CloseWindow, OsCloseRequested,
                 WebContentTerminated, Resized, Destroyed, Shutdown>
        value;

    // The window it concerns when it is a native window event (Resized, Destroyed, the close
    // button); loop events of the shell are not window events.
    std::optional<WindowId> native_window() const;
};

// Answers one request of the custom scheme once. A responder dropped unanswered finishes its
// request with an error, so no page request ever hangs.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void respond(HttpResponse response) = 0;
};

// What a window's page tells the shell. Set by the shell when it asks for the window.
struct PageCallbacks {
    std::function<void(std::string message)> on_message;
    std::function<bool(std::string_view url)> on_navigation;
    std::function<void(HttpRequest request, std::unique_ptr<Responder> responder)> on_scheme_request;
    // Desktop drags over the page: paths on enter and drop; nothing else is forwarded (WebKit
    // pages see drops themselves).
    std::function<void(std::vector<std::string> paths)> on_drag_enter;
    std::function<void()> on_drag_leave;
    std::function<void(std::vector<std::string> paths)> on_drop;
};

class WebviewHost {
public:
    virtual ~WebviewHost() = default;
    virtual WindowId id() const = 0;
    virtual core::expected<void, std::string> evaluate_script(std::string script) = 0;
    // Runs `body` as an async function of the named arguments; by default as the text of
    // function_call_script.
    virtual core::expected<void, std::string> call_function(std::string_view body, std::vector<ScriptArgument> arguments) {
        return evaluate_script(function_call_script(body, arguments));
    }
    virtual core::expected<void, std::string> load_url(std::string_view url) = 0;
    virtual void set_visible(bool visible) = 0;
    virtual void present() = 0;
    virtual std::string title() const = 0;
    virtual void set_title(std::string title) = 0;
    virtual void set_keep_above(bool above) = 0;
    virtual void open_devtools() = 0;
    // Replaces the items of the menu bar's submenu item `id` and enables or disables it. Windows
    // without that submenu ignore it.
    virtual void set_submenu(std::string_view id, std::vector<MenuItem> items, bool enabled) {
        (void)id, (void)items, (void)enabled;
    }
    // The frame's preferred theme; the toolkit repaints the frame when it changes.
    virtual void set_dark_frame(bool dark) { (void)dark; }
    // While held, the operator's keys, clicks, pointer moves and wheel turns on the page are kept
    // instead of reaching a page that cannot take them yet (its elements not built); released,
    // the kept input goes to the page in the order it came, before anything newer. The shell
    // holds a window's input from its creation (and a recovering page's) until its page has
    // applied the first batch. Hosts without native input ignore it.
    virtual void hold_input(bool hold) { (void)hold; }
    // The toolkit's window object (a GtkWindow* in the GTK host), for code that needs the native
    // window beyond this interface (placement, focus); null for hosts without one, and once the
    // window has gone.
    virtual void* native_window() { return nullptr; }
    // The shell is removing the window: it leaves the screen now, and from here on every call
    // above does nothing (a component's teardown, or a task that still holds the window, may
    // still make one). A window destroyed from outside goes the same way by itself and tells the
    // loop with a Destroyed event.
    virtual void close() {}
};

class WindowingHost {
public:
    virtual ~WindowingHost() = default;
    // Builds a native window with its page, which starts loading `start_url`.
    virtual std::unique_ptr<WebviewHost> create_window(const ShellConfig& config, bool headless,
                                                       PageCallbacks callbacks) = 0;
    // Any thread. False when the loop has ended.
    virtual bool post(ShellLoopEvent event) = 0;
    // The system's URL handler.
    virtual core::expected<void, std::string> open_external(std::string_view url) = 0;
    // Ends the loop after the current event with this code.
    virtual void quit(int code) = 0;
    // The native open dialog for a file input (its filter from the accept attribute); `done`
    // gets the chosen paths, empty when cancelled. Never blocks the loop.
    virtual void choose_files(const FileDialogRequest& request, std::function<void(std::vector<std::string>)> done) = 0;
};

}  // namespace webview_shell
