#pragma once
// The shell's loop state: the map of windows and what each loop event does to them (render,
// page messages, close paths with the exit rule, menus, secondary windows, recovery of a page
// whose web process died). It runs on the UI thread, one event at a time, on any WindowingHost.
#include <map>
#include <memory>
#include <vector>

#include "reactive/virtual_dom.hpp"
#include "webview_shell/desktop_context.hpp"
#include "webview_shell/edits.hpp"
#include "webview_shell/host.hpp"

namespace webview_shell {

struct ShellWindow;

class Shell {
public:
    // `first` and `config` make the first window, built (hidden) by start().
    Shell(WindowingHost& host, std::shared_ptr<EditSocketServer> edits, runtime::UiExecutor& executor,
          std::unique_ptr<reactive::VirtualDom> first, ShellConfig config);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // The loop has started: builds the first window.
    void start();
    // One loop event, in this order: registered native-event handlers, the custom handler, the
    // shell's own action.
    void handle(const ShellLoopEvent& event);

    std::size_t window_count() const { return windows_.size(); }
    DesktopHandle context(WindowId id) const;
    // Every window's context, in the order the windows were made.
    std::vector<DesktopHandle> contexts() const;
    reactive::VirtualDom* dom(WindowId id) const;
    WebviewEdits* edits(WindowId id) const;
    const std::shared_ptr<ShellShared>& shared() const { return shared_; }

private:
    void insert_window(std::unique_ptr<reactive::VirtualDom> dom, ShellConfig config, bool headless,
                       runtime::oneshot::Sender<DesktopHandle>* completion);
    void remove_window(WindowId id);
    void render_window(WindowId id);
    void handle_ipc(WindowId id, const IpcMessage& message);
    void handle_initialize(WindowId id);
    void handle_close_requested(WindowId id);
    void handle_new_windows();
    void handle_menu(const std::string& id);
    void handle_web_content_terminated(WindowId id);
    void reattach(ShellWindow& w);
    void hold_input(ShellWindow& w, bool hold);

    WindowingHost& host_;
    std::shared_ptr<EditSocketServer> edit_server_;
    runtime::UiExecutor& executor_;
    std::shared_ptr<ShellShared> shared_;
    std::map<WindowId, std::shared_ptr<ShellWindow>> windows_;
    std::unique_ptr<reactive::VirtualDom> first_dom_;
    std::optional<ShellConfig> first_config_;
    std::function<void(const ShellLoopEvent&)> custom_event_handler_;
    bool is_visible_before_start_ = true;
    bool exit_on_last_window_close_ = true;
    bool show_windows_on_tray_click_ = true;
    bool float_all_ = false;
    bool show_devtools_ = false;
};

// Whether a page event is being dispatched on this thread right now.
bool dispatch_in_progress();

}  // namespace webview_shell
