#pragma once
// DesktopService: one window's context as its components see it (provided at the window's root
// scope). Components reach their native window, open and close windows, listen to loop events,
// intercept closing, run scripts in their page and read the page generation that recovery
// advances. UI thread only; page callbacks and element handles hold it weakly.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reactive/signal.hpp"
#include "reactive/virtual_dom.hpp"
#include "runtime/oneshot.hpp"
#include "webview_shell/file_upload.hpp"
#include "webview_shell/host.hpp"
#include "webview_shell/query.hpp"

namespace webview_shell {

class DesktopService;
struct ShellShared;

// What a window root reads on every render: it renders only a placeholder while recovering, and
// puts its page-side script state back when the generation changes.
struct PageGeneration {
    std::uint32_t generation = 0;
    bool recovering = false;
    bool operator==(const PageGeneration&) const = default;
};

// Native-event handlers of all windows: a slot list whose freed indexes are reused, most
// recently freed first.
class WindowEventHandlerTable {
public:
    using Handler = std::function<void(const ShellLoopEvent&)>;
    std::size_t add(WindowId window, Handler handler);
    void remove(std::size_t index);
    // Loop events reach every handler; a native window event only its own window's handlers.
    void dispatch(const ShellLoopEvent& event);

private:
    struct Slot {
        WindowId window = 0;
        Handler handler;
    };
    std::vector<std::optional<Slot>> slots_;
    std::vector<std::size_t> free_;
};

struct PendingWindow {
    std::unique_ptr<reactive::VirtualDom> dom;
    ShellConfig config;
    runtime::oneshot::Sender<std::shared_ptr<DesktopService>> completion;
};

// Application-wide shell state shared by every window's context and the loop.
struct ShellShared {
    WindowingHost* host = nullptr;
    runtime::UiExecutor* executor = nullptr;
    WindowEventHandlerTable handlers;
    std::vector<PendingWindow> pending_windows;
};

class DesktopService final : public QueryPage, public std::enable_shared_from_this<DesktopService> {
public:
    DesktopService(std::shared_ptr<ShellShared> shared, std::shared_ptr<WebviewHost> webview, bool close_on_request);

    WebviewHost& webview() { return *webview_; }
    WindowId window_id() const { return webview_->id(); }
    const std::shared_ptr<PageQueryEngine>& query() const { return query_; }
    FileDropState& drop_paths() { return drop_paths_; }

    // Window commands; none closes anything synchronously.
    runtime::oneshot::Receiver<std::shared_ptr<DesktopService>> open_secondary_window(
        std::unique_ptr<reactive::VirtualDom> dom, ShellConfig config);
    void post_window_close(WindowId window);
    void request_window_close(WindowId window);
    std::size_t add_window_event_handler(WindowEventHandlerTable::Handler handler);
    void remove_window_event_handler(std::size_t index);
    void set_close_request_handler(std::function<bool()> handler) { close_request_handler_ = std::move(handler); }
    const std::function<bool()>& close_request_handler() const { return close_request_handler_; }
    bool close_on_request() const { return close_on_request_; }
    void set_close_on_request(bool close) { close_on_request_ = close; }

    // Script evaluation in this window's page, with `args` (JSON text) as the script's `args`.
    std::shared_ptr<reactive::Evaluator> eval(std::string_view script, std::string_view args = "null");

    // Recovery state.
    std::optional<std::chrono::steady_clock::time_point> recovering_since;
    std::uint32_t page_generation = 0;
    bool page_generation_used = false;
    reactive::Signal<PageGeneration>& generation_signal() { return generation_; }

    // QueryPage
    bool in_recovery() const override { return recovering_since.has_value(); }
    core::expected<void, std::string> evaluate_script(std::string script) override;
    core::expected<void, std::string> call_function(std::string_view body, std::vector<ScriptArgument> arguments) override;

private:
    std::shared_ptr<ShellShared> shared_;
    std::shared_ptr<WebviewHost> webview_;
    std::shared_ptr<PageQueryEngine> query_ = std::make_shared<PageQueryEngine>();
    FileDropState drop_paths_;
    bool close_on_request_;
    std::function<bool()> close_request_handler_;
    reactive::Signal<PageGeneration> generation_{PageGeneration{}};
};

using DesktopHandle = std::shared_ptr<DesktopService>;

// The window's page as the runtime's document interface; holds its window weakly.
class WindowDocument final : public reactive::Document {
public:
    explicit WindowDocument(std::weak_ptr<DesktopService> window) : window_(std::move(window)) {}
    std::shared_ptr<reactive::Evaluator> eval(std::string script) override;
    std::shared_ptr<reactive::Evaluator> eval_with(std::string script, std::string args) override;
    void set_title(std::string title) override;
    // The window's page generation, read like use_page_generation() (it subscribes the reading
    // component and marks the window as following the generation); 0 once the window is gone.
    std::uint32_t page_generation() override;

private:
    std::weak_ptr<DesktopService> window_;
};

// The context of the window whose component is running; stops the process with "Could not
// find context {}" outside a window.
DesktopHandle current_window_context();

// The window root's hook: marks the root as following the recovery contract and subscribes it
// to the page generation and the recovery state.
PageGeneration use_page_generation();

}  // namespace webview_shell
