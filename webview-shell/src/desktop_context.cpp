/*
 * Connects components to their desktop window: opening and closing windows, running scripts, and
 * listening to loop events. DesktopService posts requests to the shell's event loop through the
 * shared host and keeps handlers in the shared table. WindowDocument reaches its window through a
 * weak reference, so it can outlive the window and then turns into a no-op. The two context
 * functions find the current window's handle from the running reactive scope.
 */
#include "webview_shell/desktop_context.hpp"

#include <cstdlib>

#include "core/log.hpp"
#include "reactive/hooks.hpp"

namespace webview_shell {

// Only these two event kinds name a window here; for others dispatch calls every registered
// handler.
std::optional<WindowId> ShellLoopEvent::native_window() const {
    if (auto* e = std::get_if<Resized>(&value)) return e->window;
    if (auto* e = std::get_if<Destroyed>(&value)) return e->window;
    return std::nullopt;
}

// The returned index is the key for remove. Freed slots are reused, last freed first, and other
// slots never shift, so indices held by callers stay valid.
std::size_t WindowEventHandlerTable::add(WindowId window, Handler handler) {
    Slot slot{window, std::move(handler)};
    if (!free_.empty()) {
        std::size_t index = free_.back();
        free_.pop_back();
        slots_[index] = std::move(slot);
        return index;
    }
    slots_.emplace_back(std::move(slot));
    return slots_.size() - 1;
}

void WindowEventHandlerTable::remove(std::size_t index) {
    // Removing an index twice must do nothing, or it would enter free_ twice and two later
    // handlers would share one slot.
    if (index >= slots_.size() || !slots_[index]) return;
    slots_[index].reset();
    free_.push_back(index);
}

void WindowEventHandlerTable::dispatch(const ShellLoopEvent& event) {
    auto window = event.native_window();
    for (auto& slot : slots_)
        if (slot && (!window || *window == slot->window)) slot->handler(event);
}

DesktopService::DesktopService(std::shared_ptr<ShellShared> shared, std::shared_ptr<WebviewHost> webview,
                               bool close_on_request)
    : shared_(std::move(shared)), webview_(std::move(webview)), close_on_request_(close_on_request) {}

// The receiver yields the new window's handle once it is sent through tx.
runtime::oneshot::Receiver<DesktopHandle> DesktopService::open_secondary_window(std::unique_ptr<reactive::VirtualDom> dom,
                                                                                ShellConfig config) {
    auto [tx, rx] = runtime::oneshot::channel<DesktopHandle>();
    if (!shared_->host->post(ShellLoopEvent{ShellLoopEvent::NewWindow{}})) {
        TLOG_ERROR("tarsin_desktop::app", "Failed to resolve pending desktop context");
        std::abort();
    }
    // The posted event carries no data; the contents, the configuration and the reply sender
    // travel in this list. A refused post aborts before anything is recorded.
    shared_->pending_windows.push_back(PendingWindow{std::move(dom), std::move(config), std::move(tx)});
    return std::move(rx);
}

// The result of the post is dropped, so a close sent to a loop that refuses it is silently
// ignored.
void DesktopService::post_window_close(WindowId window) {
    (void)shared_->host->post(ShellLoopEvent{ShellLoopEvent::CloseWindow{window}});
}

// Posts the event for a close asked for by the system, unlike post_window_close, which posts
// CloseWindow.
void DesktopService::request_window_close(WindowId window) {
    (void)shared_->host->post(ShellLoopEvent{ShellLoopEvent::OsCloseRequested{window}});
}

std::size_t DesktopService::add_window_event_handler(WindowEventHandlerTable::Handler handler) {
    return shared_->handlers.add(window_id(), std::move(handler));
}

void DesktopService::remove_window_event_handler(std::size_t index) { shared_->handlers.remove(index); }

std::shared_ptr<reactive::Evaluator> DesktopService::eval(std::string_view script, std::string_view args) {
    // weak_from_this gives a live reference only while a shared_ptr owns this service.
    return query_->evaluate(weak_from_this(), script, args);
}

core::expected<void, std::string> DesktopService::evaluate_script(std::string script) {
    return webview_->evaluate_script(std::move(script));
}

core::expected<void, std::string> DesktopService::call_function(std::string_view body,
                                                                std::vector<ScriptArgument> arguments) {
    return webview_->call_function(body, std::move(arguments));
}

std::shared_ptr<reactive::Evaluator> WindowDocument::eval(std::string script) { return eval_with(std::move(script), "null"); }

std::shared_ptr<reactive::Evaluator> WindowDocument::eval_with(std::string script, std::string args) {
    // With the window gone, the caller still gets an evaluator, one whose send, recv and join each
    // report an error at once.
    if (auto w = window_.lock()) return w->eval(script, args);
    // A window that has gone evaluates nothing.
    class Finished final : public reactive::Evaluator {
    public:
        core::expected<void, reactive::EvalError> send(std::string) override { return core::unexpected(reactive::EvalError{}); }
        runtime::Task<core::expected<std::string, reactive::EvalError>> recv() override {
            co_return core::unexpected(reactive::EvalError{});
        }
        runtime::Task<core::expected<std::string, reactive::EvalError>> join() override {
            co_return core::unexpected(reactive::EvalError{});
        }
    };
    return std::make_shared<Finished>();
}

void WindowDocument::set_title(std::string title) {
    if (auto w = window_.lock()) w->webview().set_title(std::move(title));
}

// Returns 0 once the window is gone. The flag is set before the read, as in use_page_generation,
// and records that the page generation is in use.
std::uint32_t WindowDocument::page_generation() {
    auto w = window_.lock();
    if (!w) return 0;
    w->page_generation_used = true;
    return w->generation_signal().read().generation;
}

DesktopHandle current_window_context() {
    reactive::Scope* scope = reactive::Scope::current();
    // No running scope, no handle in context and a null handle all end in the abort, so the
    // returned handle is never null.
    DesktopHandle* found = scope ? scope->find_context<DesktopHandle>() : nullptr;
    if (!found || !*found) {
        TLOG_ERROR("tarsin_desktop::app", "{}", reactive::missing_context_message(typeid(DesktopHandle)));
        std::abort();
    }
    return *found;
}

PageGeneration use_page_generation() {
    DesktopHandle& context = reactive::use_context<DesktopHandle>();
    context->page_generation_used = true;
    return context->generation_signal().read();
}

}  // namespace webview_shell
