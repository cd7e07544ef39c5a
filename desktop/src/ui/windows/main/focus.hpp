#pragma once
// The main window's place on the desktop and its keyboard focus:
//   - bring_main_window_to_front: launches a second copy hands over (instance.hpp) restore and
//     raise the main window and open the project they carry;
//   - track_webview_focus: keeps the store's `main_window_focused` equal to whether the page has
//     the keyboard focus (the page reports focus, blur, and once after 2 s document.hasFocus());
//   - handle_window_focus: logs native focus changes and the system's suspend and resume, and
//     opens files the system asks to open.
// All on the UI thread, for as long as the main window lives. On Linux the window is raised with
// gtk_window_present; suspend and resume come from logind's PrepareForSleep on the system bus
// when there is one. No GTK type appears here: the GTK forms are behind the factories below.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/mounted_element.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/task.hpp"
#include "webview_shell/host.hpp"

namespace tolvane::ui::windows::main {

// The native window as raising it needs it.
class MainWindowNative {
public:
    virtual ~MainWindowNative() = default;
    virtual bool is_visible() = 0;
    virtual bool is_minimised() = 0;
    virtual void restore() = 0;
    virtual bool is_foreground() = 0;
    virtual void present() = 0;
};
// The GTK window behind `window` (null when the host has no native window).
std::shared_ptr<MainWindowNative> gtk_main_window_native(webview_shell::WebviewHost& window);

// Restores a minimised window and raises it unless it already is the foreground window; a hidden
// window is left alone.
void focus_main_window(MainWindowNative& window);

// Opens a project handed over from outside once no alert is open (project_ops::request_open_project).
using OpenProjectPath = std::function<void(std::filesystem::path)>;

// Each hand-over in order: the window comes forward, then its path (if any) starts an open.
runtime::Task<void> bring_main_window_to_front(runtime::mpsc::Receiver<std::optional<std::string>> launches,
                                               std::shared_ptr<MainWindowNative> window, OpenProjectPath open);

// The script the page runs: focus and blur listeners and one document.hasFocus() after 2000 ms,
// each sending a boolean back.
extern const std::string_view webview_focus_script;
// Logs "main window: webview focus" (field `focused`) and writes `main_window_focused` for each
// value; ends when the page goes away or sends something that is not a boolean.
runtime::Task<void> track_webview_focus(engine::state::AppStore& store, std::shared_ptr<reactive::Evaluator> page);

// The native events the main window handles.
struct NativeFocusChanged {
    bool focused = false;
};
struct AppSuspended {};
struct AppResumed {};
struct OpenUrlsRequested {
    std::vector<std::string> urls;
};
using NativeWindowEvent = std::variant<NativeFocusChanged, AppSuspended, AppResumed, OpenUrlsRequested>;

// "main window: native focus" (field `focused`), "app suspended (background or locked)",
// "app resumed" at INFO; each file URL of an open request starts an open, other URLs are skipped.
void handle_window_focus(const NativeWindowEvent& event, const OpenProjectPath& open);

// Feeds `handler` with the GTK window's focus changes and, when a system bus answers, logind's
// suspend and resume. The subscription lasts as long as the returned handle.
std::shared_ptr<void> watch_native_window_events(webview_shell::WebviewHost& window,
                                                 std::function<void(const NativeWindowEvent&)> handler);

}  // namespace tolvane::ui::windows::main
