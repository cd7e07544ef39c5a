#pragma once
// The one way a secondary window is opened: a window without a menu bar, titled
// "Tolvane - {title}", created hidden (its frame reveals it once the page is styled), with the
// shared style sheets and font in its page head, sized and centred against a reference window.
//
// Each open window is reached through a weak handle in the GlobalStore (the window's
// SecondaryWindowShell, owned by the window's component tree): once the window is gone the handle
// no longer resolves. UI thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"
#include "runtime/task.hpp"
#include "ui/windows/frame/native_window.hpp"
#include "webview_shell/config.hpp"
#include "webview_shell/desktop_context.hpp"

namespace tolvane::ui::windows::frame {

struct WindowRequest {
    std::string title;         // the window's own title, without the product name
    LogicalSize size;          // inner size
    LogicalSize min_size;      // minimum inner size
    std::optional<ScreenPoint> position;  // outer top-left; none: the system places it
    bool focused = true;       // whether the window takes the keyboard focus when shown
    reactive::VNode root;      // the window's root component with its props
};

// The shell configuration of a request (no menu, the native title, hidden, sizes, page head).
// The shell has no outer position attribute: the position is applied once the window exists.
webview_shell::ShellConfig secondary_window_config(const WindowRequest& request);

// A secondary window as the store's handles reach it: closing it asks nothing (its component tree
// is dropped, which runs its teardown), revealing it brings it forward as focus_window does.
class SecondaryWindowShell final : public engine::state::WindowShell {
public:
    void attach(const webview_shell::DesktopHandle& window);
    webview_shell::WindowId window_id() const { return id_; }
    reactive::Document* document() override { return document_.get(); }
    void close() override;
    void reveal() override;

private:
    std::weak_ptr<webview_shell::DesktopService> window_;
    std::shared_ptr<webview_shell::WindowDocument> document_;
    webview_shell::WindowId id_ = 0;
};

// A root context of every secondary window: its shell object (held by the component tree, so the
// store's weak handle lives exactly as long as the window) and whether the window takes the
// keyboard focus when it is shown (its root's reveal reads it).
struct SecondaryWindowContext {
    std::shared_ptr<SecondaryWindowShell> shell;
    bool focused = true;
};

struct OpenedWindow {
    webview_shell::WindowId id = 0;
    engine::state::WindowHandle handle;
};

// The window an opener measures against: the main window, or the window the request runs in.
enum class ReferenceWindow { main, caller };

// The windows as the openers see them (a test double stands in for the shell).
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    virtual std::optional<ClientGeometry> geometry(ReferenceWindow reference) = 0;
    // Asks the shell for the window and waits for it; none when the shell did not create it.
    // With `centre_over`, the new window is centred over that reference once it is first shown,
    // when its frame is known.
    virtual runtime::Task<std::optional<OpenedWindow>> open(WindowRequest request,
                                                           std::optional<ReferenceWindow> centre_over) = 0;
};

// The shell's windows; `main` is the main window's context (held weakly). `on_created`, when
// given, runs each time the shell has created a window, before the opener resumes.
std::shared_ptr<WindowSystem> shell_window_system(const webview_shell::DesktopHandle& main,
                                                  std::function<void()> on_created = {});

}  // namespace tolvane::ui::windows::frame
