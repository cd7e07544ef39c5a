#include "webview_shell/app.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <cstdlib>

#include "core/log.hpp"
#include "reactive/effect.hpp"
#include "reactive/event_converter.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/element.hpp"
#include "webview_shell/protocol.hpp"

namespace webview_shell {
namespace {

constexpr std::string_view app_target = "tarsin_desktop::app";
constexpr std::string_view launch_target = "tarsin_desktop::launch";
constexpr std::string_view webview_target = "tarsin_desktop::webview";
// What the logs call the placeholder a recovering root renders.
constexpr std::string_view empty_node_name = "an empty placeholder";

thread_local bool dispatch_flag = false;

// A waker that asks the loop to poll one window; any thread.
class PollWake final : public runtime::WakeTarget {
public:
    PollWake(WindowingHost& host, WindowId id) : host_(host), id_(id) {}
    void wake(std::uint64_t) override { (void)host_.post(ShellLoopEvent{ShellLoopEvent::Poll{id_}}); }

private:
    WindowingHost& host_;
    WindowId id_;
};

}  // namespace

bool dispatch_in_progress() { return dispatch_flag; }

// One live window: its components, page state and native window. Released in field order.
struct ShellWindow {
    std::unique_ptr<reactive::VirtualDom> dom;
    std::unique_ptr<WebviewEdits> edits;
    DesktopHandle context;
    std::shared_ptr<WebviewHost> webview;
    std::shared_ptr<NavigationPolicy> navigation;
    runtime::Waker waker;
    ShellConfig config;
    bool headless = false;
    // The page has been sent its first batch (after its "initialize", or a recovered page's
    // re-attachment); the operator's input waits in the host until that batch is applied.
    bool first_batch_sent = false;
    bool input_held = false;

    ~ShellWindow() {
        // The native window goes first, so that nothing below reaches its view: the components'
        // drop hooks still evaluate scripts, into a page that is going (or, for a window
        // destroyed from outside, a view already disposed). Then the components (their drop
        // hooks may still use the context), then the edit state, which retires the webview id:
        // the window's socket entry and sender end with it.
        if (webview) webview->close();
        dom.reset();
        edits.reset();
    }
};

namespace {

// Runs a page event in a window: drag events get the desktop drag's paths, "mounted" events an
// element handle. A window that is going away answers false (its context is gone).
bool dispatch_in_window(const std::weak_ptr<ShellWindow>& weak, reactive::PageEvent event) {
    auto w = weak.lock();
    DesktopHandle context = w ? w->context : nullptr;
    if (!context) {
        if (w) TLOG_ERROR(app_target, "Tried to handle event before setting the desktop context on the event handler");
        return false;
    }
    if (event.kind == reactive::EventKind::drag) {
        if (auto* drag = std::any_cast<reactive::DragData>(&event.data))
            for (auto& file : drag->data_transfer.files)
                if (auto path = match_dropped_path(file.path, context->drop_paths().paths())) file.path = *path;
    } else if (event.kind == reactive::EventKind::mounted) {
        auto id = static_cast<std::uint32_t>(event.element);
        event.data = reactive::MountedData{std::make_shared<PageElement>(context, context->query(), id), id};
    }
    const bool outer = std::exchange(dispatch_flag, true);
    const bool prevented = reactive::dispatch_page_event(*w->dom, event);
    dispatch_flag = outer;
    // The desktop drop has been delivered: a later drag inside the page carries no stale files.
    if (event.name == "drop") context->drop_paths().clear();
    return prevented;
}

void respond_file_dialog(WindowingHost& host, const HttpRequest& request, std::unique_ptr<Responder> responder) {
    auto decoded = decode_file_dialog_header(request.header("x-tarsin-data"));
    if (!decoded) {
        TLOG_ERROR(webview_target, "Failed to handle file dialog request: {}", decoded.error());
        return;  // the dropped responder finishes the request with an error
    }
    auto shared_responder = std::shared_ptr<Responder>(std::move(responder));
    auto req = std::make_shared<FileDialogRequest>(std::move(*decoded));
    host.choose_files(*req, [req, shared_responder](std::vector<std::string> chosen) {
        merge_chosen_files(*req, chosen);
        shared_responder->respond({200, {{"Content-Type", "application/json"}}, write_file_dialog_request(*req)});
    });
}

}  // namespace

Shell::Shell(WindowingHost& host, std::shared_ptr<EditSocketServer> edits, runtime::UiExecutor& executor,
             std::unique_ptr<reactive::VirtualDom> first, ShellConfig config)
    : host_(host), edit_server_(std::move(edits)), executor_(executor), shared_(std::make_shared<ShellShared>()),
      first_dom_(std::move(first)) {
    shared_->host = &host;
    shared_->executor = &executor;
    custom_event_handler_ = std::move(config.custom_event_handler);
    exit_on_last_window_close_ = config.exit_on_last_window_close;
    show_windows_on_tray_click_ = config.show_windows_on_tray_click;
    first_config_ = std::move(config);
    // A store written by a task or a timer (a remote command, the end of a wait) queues the
    // effects that read it, but no component need re-render: without a loop turn of their own
    // they would wait for the next page event, and the autosave and the window title with them.
    // Any window's render runs every queued effect; each is asked, as one may be waiting for
    // its page.
    reactive::set_effect_scheduler([this] {
        for (const auto& [id, w] : windows_) (void)host_.post(ShellLoopEvent{ShellLoopEvent::Poll{id}});
    });
}

Shell::~Shell() {
    reactive::set_effect_scheduler(nullptr);
    windows_.clear();
    shared_->pending_windows.clear();
}

void Shell::start() {
    if (!first_config_ || !first_dom_) return;
    ShellConfig config = std::move(*first_config_);
    first_config_.reset();
    is_visible_before_start_ = config.window_attributes.visible;
    config.window_attributes.visible = false;
    insert_window(std::move(first_dom_), std::move(config), true, nullptr);
}

void Shell::insert_window(std::unique_ptr<reactive::VirtualDom> dom, ShellConfig config, bool headless,
                          runtime::oneshot::Sender<DesktopHandle>* completion) {
    auto w = std::make_shared<ShellWindow>();
    std::weak_ptr<ShellWindow> weak = w;
    w->dom = std::move(dom);
    w->edits = std::make_unique<WebviewEdits>(edit_server_);
    w->headless = headless || !config.window_attributes.visible;
    w->navigation = std::make_shared<NavigationPolicy>(config.navigation_handler, [this](std::string_view url) {
        (void)host_.open_external(url);
    });

    PageCallbacks callbacks;
    callbacks.on_navigation = [nav = w->navigation](std::string_view url) { return nav->allow(url); };
    callbacks.on_message = [this, weak](std::string text) {
        auto message = read_ipc_message(text);
        if (!message) return;  // not a page message: dropped without a word
        auto w2 = weak.lock();
        if (!w2 || !w2->webview) return;
        if (message->method == "user_event" && !dispatch_flag) {
            auto event = reactive::read_page_event(message->params);
            if (!event) {
                TLOG_ERROR(app_target, "Failed to parse async user_event: {}", event.error());
                return;
            }
            (void)dispatch_in_window(weak, std::move(*event));
            return;
        }
        (void)host_.post(ShellLoopEvent{ShellLoopEvent::Ipc{w2->webview->id(), std::move(*message)}});
    };
    callbacks.on_scheme_request = [this, weak](HttpRequest request, std::unique_ptr<Responder> responder) {
        std::string path = uri_path(request.uri);
        const Route route = route_of_path(path);
        auto w2 = weak.lock();
        if (!w2) {
            // The window is going away: its events prevent nothing; other requests go unanswered.
            if (route == Route::Events) responder->respond({200, {}, R"({"preventDefault":false})"});
            return;
        }
        switch (route) {
            case Route::Index:
                responder->respond(index_response(w2->config.custom_index, w2->config.custom_head,
                                                  PageBootstrap{w2->config.root_name, w2->headless,
                                                                w2->edits->edit_socket_url(), w2->edits->edit_socket_key()}));
                return;
            case Route::Events:
                responder->respond(handle_event_request(
                    request, [&](const reactive::PageEvent& e) { return dispatch_in_window(weak, e); }));
                return;
            case Route::FileDialog:
                respond_file_dialog(host_, request, std::move(responder));
                return;
            case Route::Asset:
                responder->respond(serve_asset(path));
                return;
        }
    };
    if (!config.disable_file_drop_handler) {
        callbacks.on_drag_enter = [weak](std::vector<std::string> paths) {
            if (auto w2 = weak.lock(); w2 && w2->context) w2->context->drop_paths().set(std::move(paths));
        };
        callbacks.on_drop = callbacks.on_drag_enter;
        callbacks.on_drag_leave = [weak] {
            if (auto w2 = weak.lock(); w2 && w2->context) w2->context->drop_paths().clear();
        };
    }
    w->config = std::move(config);
    w->webview = std::shared_ptr<WebviewHost>(host_.create_window(w->config, w->headless, std::move(callbacks)));
    const WindowId id = w->webview->id();
    // A window can be shown, and typed or clicked into, before its page holds a single element:
    // what the operator does meanwhile is kept and replayed, not dropped (a Ctrl+A lost that way
    // merged the typed name into the old one).
    hold_input(*w, true);
    w->context = std::make_shared<DesktopService>(shared_, w->webview, w->config.close_on_request);
    w->waker = runtime::Waker(std::make_shared<PollWake>(host_, id), 0);
    w->dom->provide_root_context<DesktopHandle>(w->context);
    w->dom->provide_root_context<reactive::DocumentHandle>(std::make_shared<WindowDocument>(w->context));
    w->dom->set_dirty_callback([this, id] { (void)host_.post(ShellLoopEvent{ShellLoopEvent::Poll{id}}); });
    if (completion) {
        if (!completion->send(w->context)) { /* the requester has gone: the handle is released */ }
    }
    windows_.insert_or_assign(id, std::move(w));
}

void Shell::remove_window(WindowId id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    auto w = std::move(it->second);
    windows_.erase(it);
    w.reset();
    if (windows_.empty() && exit_on_last_window_close_) host_.quit(0);
}

DesktopHandle Shell::context(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second->context;
}

std::vector<DesktopHandle> Shell::contexts() const {
    std::vector<DesktopHandle> out;
    out.reserve(windows_.size());
    for (const auto& [id, window] : windows_) out.push_back(window->context);
    return out;
}

reactive::VirtualDom* Shell::dom(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second->dom.get();
}

WebviewEdits* Shell::edits(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second->edits.get();
}

void Shell::handle(const ShellLoopEvent& event) {
    shared_->handlers.dispatch(event);
    if (custom_event_handler_) custom_event_handler_(event);
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ShellLoopEvent::Poll>) {
                render_window(e.window);
            } else if constexpr (std::is_same_v<E, ShellLoopEvent::Ipc>) {
                handle_ipc(e.window, e.message);
            } else if constexpr (std::is_same_v<E, ShellLoopEvent::NativeMenuEvent>) {
                handle_menu(e.id);
            } else if constexpr (std::is_same_v<E, ShellLoopEvent::TrayIconNotice>) {
                if (e.left_click && show_windows_on_tray_click_)
                    for (auto& [id, w] : windows_) {
                        w->webview->set_visible(true);
                        w->webview->present();
                    }
            } else if constexpr (std::is_same_v<E, ShellLoopEvent::NewWindow>) {
                handle_new_windows();
            } else if constexpr (std::is_same_v<E, ShellLoopEvent::CloseWindow> || std::is_same_v<E, ShellLoopEvent::Destroyed>) {
                remove_window(e.window);
            } else if constexpr (std::is_same_v<E, ShellLoopEvent::OsCloseRequested>) {
                handle_close_requested(e.window);
            } else if constexpr (std::is_same_v<E, ShellLoopEvent::WebContentTerminated>) {
                handle_web_content_terminated(e.window);
            } else if constexpr (std::is_same_v<E, ShellLoopEvent::Shutdown>) {
                host_.quit(0);
            }
            // Hot keys: the registry stays empty. Resized: the page fills the window by itself.
        },
        event.value);
}

void Shell::render_window(WindowId id) {
    while (true) {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        ShellWindow& w = *it->second;
        if (w.edits->location_changed(w.waker))
            (void)w.webview->evaluate_script(fmt::format("window.interpreter.waitForRequest(\"{}\", \"{}\");",
                                                         w.edits->edit_socket_url(), w.edits->edit_socket_key()));
        if (!w.edits->applied(w.waker)) return;
        if (w.first_batch_sent) hold_input(w, false);
        if (!w.dom->run_ready_work() || !w.dom->root()) return;
        if (w.context->in_recovery()) {
            reactive::NullEditWriter none;
            w.dom->render_immediate(none);
            continue;
        }
        w.dom->render_immediate(w.edits->writer());
        // A render that changed nothing sends nothing: the page would answer the empty batch, and
        // the next render (often the one an input asked for, a task's step later) would wait for
        // that answer behind the page's frame.
        if (w.edits->writer().empty()) return;
        w.edits->queue_edits();
    }
}

void Shell::hold_input(ShellWindow& w, bool hold) {
    if (w.input_held == hold) return;
    w.input_held = hold;
    w.webview->hold_input(hold);
}

void Shell::handle_ipc(WindowId id, const IpcMessage& message) {
    switch (parse_ipc_method(message.method)) {
        case IpcMethodKind::UserEvent: {
            if (dispatch_flag) return;
            auto it = windows_.find(id);
            if (it == windows_.end()) return;
            auto event = reactive::read_page_event(message.params);
            if (!event) {
                TLOG_ERROR(app_target, "Failed to parse async user_event: {}", event.error());
                return;
            }
            (void)dispatch_in_window(it->second, std::move(*event));
            return;
        }
        case IpcMethodKind::Query: {
            auto reply = read_query_result(message.params);
            if (!reply) return;
            auto it = windows_.find(id);
            if (it == windows_.end() || it->second->context->in_recovery()) return;
            it->second->context->query()->deliver(*reply);
            return;
        }
        case IpcMethodKind::BrowserOpen: {
            auto href = browser_open_href(message.params);
            // Only the links the navigation policy would open outside; never a file or a program.
            if (!href || !is_external_link(*href)) return;
            if (auto opened = host_.open_external(*href); !opened) TLOG_ERROR(app_target, "Failed to open URL: {}", opened.error());
            return;
        }
        case IpcMethodKind::Initialize:
            handle_initialize(id);
            return;
        case IpcMethodKind::Other:
            if (message.method == "js_error")
                TLOG_WARN(launch_target, "javascript error in a window", core::log::kv("error", message.params));
            return;
    }
}

void Shell::handle_initialize(WindowId id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    ShellWindow& w = *it->second;
    if (w.context->in_recovery()) {
        reattach(w);
    } else {
        w.dom->rebuild_into_root(w.edits->writer());
        w.edits->queue_edits();
        w.first_batch_sent = true;
        w.webview->set_visible(is_visible_before_start_);
    }
    (void)host_.post(ShellLoopEvent{ShellLoopEvent::Poll{id}});
}

void Shell::handle_close_requested(WindowId id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    auto context = it->second->context;
    if (const auto& handler = context->close_request_handler(); handler && !handler()) return;
    if (context->close_on_request())
        remove_window(id);
    else
        it->second->webview->set_visible(false);
}

void Shell::handle_new_windows() {
    auto pending = std::move(shared_->pending_windows);
    shared_->pending_windows.clear();
    for (auto& p : pending) {
        insert_window(std::move(p.dom), std::move(p.config), false, &p.completion);
        // The window's first render waits for its page's "initialize".
    }
}

void Shell::handle_menu(const std::string& id) {
    if (id == toggle_devtools_menu_id) {
        const bool was = std::exchange(show_devtools_, !show_devtools_);
        if (!was)
            for (auto& [wid, w] : windows_) w->webview->open_devtools();
    } else if (id == float_top_menu_id) {
        float_all_ = !float_all_;
        for (auto& [wid, w] : windows_) w->webview->set_keep_above(float_all_);
    }
}

void Shell::handle_web_content_terminated(WindowId id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    ShellWindow& w = *it->second;
    const std::string title = w.webview->title();
    if (!w.context->page_generation_used)
        TLOG_WARN(webview_target,
                  "webview recovery: '{}' root never called use_page_generation(); its page JS won't re-run and it may "
                  "not render {} while recovering",
                  title, empty_node_name);
    w.edits->renew_webview_id();
    w.first_batch_sent = false;
    hold_input(w, true);
    if (w.dom->root() && !w.context->recovering_since) {
        w.context->recovering_since = std::chrono::steady_clock::now();
        w.context->generation_signal().write({w.context->page_generation, true});
        w.dom->mark_root_dirty();
        reactive::NullEditWriter none;
        w.dom->render_immediate(none);
    }
    TLOG_INFO(webview_target, "webview recovery: '{}' web content process died, reloading", title);
    // The reload must pass the policy that lets only a page's first load through.
    w.navigation->rearm_internal();
    if (auto loaded = w.webview->load_url(start_url); !loaded)
        TLOG_ERROR(webview_target, "webview recovery: '{}' reload failed: {}", title, loaded.error());
    (void)host_.post(ShellLoopEvent{ShellLoopEvent::Poll{id}});
}

void Shell::reattach(ShellWindow& w) {
    const std::string title = w.webview->title();
    if (!w.dom->root_shows_placeholder()) {
        TLOG_ERROR(webview_target, "webview recovery: '{}' root did not render {} while recovering; window left blank", title,
                   empty_node_name);
        return;
    }
    auto since = *w.context->recovering_since;
    w.context->recovering_since.reset();
    const std::uint32_t generation = ++w.context->page_generation;
    w.context->query()->clear();
    w.context->generation_signal().write({generation, false});
    w.dom->mark_root_dirty();
    auto& writer = w.edits->writer();
    writer.create_placeholder(w.dom->root()->page_id());
    writer.append_children(0, 1);
    w.dom->render_immediate(writer);
    w.edits->queue_edits();
    w.first_batch_sent = true;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
    TLOG_INFO(webview_target, "webview recovery: '{}' re-attached {} ms after the crash (page generation {})", title, ms,
              generation);
}

}  // namespace webview_shell
