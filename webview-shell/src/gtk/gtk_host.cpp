#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "runtime/glib_source.hpp"
#include "webview_shell/compositing.hpp"
#include "webview_shell/default_icon.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/input_gate.hpp"
#include "webview_shell/page_scripts.hpp"
#include "webview_shell/protocol.hpp"
#include "x11_gone_windows.hpp"

namespace webview_shell {
namespace {

constexpr std::string_view gtk_host_log_target = "tarsin_desktop::webview";
// A window's page is busiest while it opens, which is when kept input is released.
constexpr guint unseen_button_deadline_ms = 5000;

class GtkHost;

// Answers a scheme request once; unanswered, it finishes the request with an error.
class SchemeResponder final : public Responder {
public:
    explicit SchemeResponder(WebKitURISchemeRequest* request) : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
    ~SchemeResponder() override {
        if (!request_) return;
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "no answer");
        webkit_uri_scheme_request_finish_error(request_, error);
        g_error_free(error);
        g_object_unref(request_);
    }
    void respond(HttpResponse r) override {
        if (!request_) return;
        auto* body = new std::string(std::move(r.body));
        GInputStream* stream = g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(body->size()),
                                                                   [](gpointer) {});
        g_object_set_data_full(G_OBJECT(stream), "body", body, [](gpointer p) { delete static_cast<std::string*>(p); });
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
        webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : r.headers) {
            if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
                webkit_uri_scheme_response_set_content_type(response, value.c_str());
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        }
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
        webkit_uri_scheme_request_finish_with_response(request_, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_object_unref(request_);
        request_ = nullptr;
    }

private:
    WebKitURISchemeRequest* request_;
};

// One window and its view. The window and the view are referenced for as long as this object
// lives, but once the window begins to go (closed by the shell, or destroyed from outside: a
// window manager's kill, `xdotool windowclose`, a crashing window manager) nothing here calls GTK
// or WebKit on them again: a component's teardown or a task that still holds the window
// evaluates into nothing instead of into a disposed view.
class GtkWebview final : public WebviewHost {
public:
    GtkWebview(GtkHost& host, WindowId id, GtkWidget* window, WebKitWebView* view, PageCallbacks callbacks)
        : host_(host), id_(id), window_(GTK_WIDGET(g_object_ref(window))), view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
          callbacks_(std::move(callbacks)) {
        if (const char* title = gtk_window_get_title(GTK_WINDOW(window_))) title_ = title;
    }
    ~GtkWebview() override;

    WindowId id() const override { return id_; }
    core::expected<void, std::string> evaluate_script(std::string script) override {
        if (gone_) return core::unexpected(std::string(gone_text));
        webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
        return {};
    }
    core::expected<void, std::string> call_function(std::string_view body, std::vector<ScriptArgument> arguments) override {
        if (gone_) return core::unexpected(std::string(gone_text));
        // A GVariant string is UTF-8 and ends at its first zero byte; a value that is not, or
        // holds one, goes whole as the text form, its bytes escaped.
        for (const auto& argument : arguments)
            if (!core::is_valid_utf8(argument.value) || argument.value.find('\0') != std::string::npos)
                return evaluate_script(function_call_script(body, arguments));
        GVariantBuilder values;
        g_variant_builder_init(&values, G_VARIANT_TYPE("a{sv}"));
        for (const auto& argument : arguments)
            g_variant_builder_add(&values, "{sv}", std::string(argument.name).c_str(),
                                  g_variant_new_string(argument.value.c_str()));
        // Held by a reference of our own, whether WebKit sinks a floating one or refs its own.
        GVariant* held = g_variant_ref_sink(g_variant_builder_end(&values));
        webkit_web_view_call_async_javascript_function(view_, body.data(), static_cast<gssize>(body.size()), held,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr);
        g_variant_unref(held);
        return {};
    }
    core::expected<void, std::string> load_url(std::string_view url) override {
        if (gone_) return core::unexpected(std::string(gone_text));
        webkit_web_view_load_uri(view_, std::string(url).c_str());
        return {};
    }
    void set_visible(bool visible) override {
        if (gone_) return;
        if (visible)
            gtk_widget_show_all(window_);
        else
            gtk_widget_hide(window_);
    }
    void present() override {
        if (!gone_) gtk_window_present(GTK_WINDOW(window_));
    }
    std::string title() const override { return title_; }
    void set_title(std::string title) override {
        if (gone_) return;
        gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
        title_ = std::move(title);
    }
    void set_keep_above(bool above) override {
        if (!gone_) gtk_window_set_keep_above(GTK_WINDOW(window_), above);
    }
    void open_devtools() override {
        if (!gone_) webkit_web_inspector_show(webkit_web_view_get_inspector(view_));
    }
    void set_submenu(std::string_view id, std::vector<MenuItem> items, bool enabled) override;
    void set_dark_frame(bool dark) override {
        if (gone_) return;
        GtkSettings* settings = gtk_widget_get_settings(window_);
        gboolean current = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
        if (static_cast<bool>(current) != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    }

    void* native_window() override { return gone_ ? nullptr : window_; }

    void hold_input(bool hold) override {
        if (gone_) return;
        gate_.hold(hold);
        release_kept();
    }

    // The shell removes the window: it goes from the screen now, whoever still holds this object.
    void close() override {
        if (gone_) return;
        go();
        gtk_widget_destroy(window_);
    }

    // The toolkit destroys the window (from outside, or through close()): from here on nothing
    // touches it, and the shell is told so that it drops the window as if it had been closed.
    void native_window_destroyed() {
        if (gone_) return;
        go();
        (void)host_post(ShellLoopEvent{ShellLoopEvent::Destroyed{id_}});
    }

    bool gone() const { return gone_; }

    // Whether an event of the window (keys) or of the view (pointer input) is kept for later
    // (true: nobody sees it now). Keys are taken at the window: the view may not have the focus
    // yet (a kept click gives it), and a key the window had no focused widget for would be lost.
    // Live input is paced like kept input: a window shown once its page is built is clicked and
    // typed into while that page is still busy, and a key would overtake the click before it.
    bool take_event(const GdkEvent* event, bool at_window) {
        const auto kind = input_kind(event->type);
        if (replaying_ || !kind || (*kind == InputKind::Key) != at_window) return false;
        // A key the page left unhandled comes back through the window on its way to the
        // accelerators. The page had it in its turn: kept now, it would go to the view again.
        if (*kind == InputKind::Key && returning_key(event->key)) return false;
        if (gate_.must_wait(*kind)) {
            gate_.keep(*kind, KeptEvent(gdk_event_copy(event)));
            return true;
        }
        gate_.passed(*kind);
        went_on(*kind, event);
        return false;
    }

    // The page has seen a press or release of a button.
    void page_saw_button() {
        gate_.page_saw_button();
        release_kept();
    }

    PageCallbacks& callbacks() { return callbacks_; }
    GtkWidget* window() const { return window_; }
    WebKitWebView* view() const { return view_; }

private:
    static constexpr std::string_view gone_text = "the window has gone";

    // Stops every signal of the window and the view reaching this object, and every later call
    // reaching them. Kept input is dropped: it was meant for a page that is going.
    void go() {
        gone_ = true;
        if (button_deadline_ != 0) g_source_remove(button_deadline_);
        button_deadline_ = 0;
        g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
        g_signal_handlers_disconnect_matched(webkit_web_view_get_user_content_manager(view_), G_SIGNAL_MATCH_DATA, 0, 0,
                                             nullptr, nullptr, this);
        g_signal_handlers_disconnect_matched(window_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
        gate_.hold(true);
    }
    bool host_post(ShellLoopEvent event);

    GtkHost& host_;
    WindowId id_;
    GtkWidget* window_;
    WebKitWebView* view_;
    PageCallbacks callbacks_;
    std::string title_;
    bool gone_ = false;
    struct FreeEvent {
        void operator()(GdkEvent* e) const { gdk_event_free(e); }
    };
    using KeptEvent = std::unique_ptr<GdkEvent, FreeEvent>;
    InputGate<KeptEvent> gate_;
    bool replaying_ = false;
    guint button_deadline_ = 0;
    // The keys that went on to the view, newest last, to tell one the view sends back. A key the
    // page handled never comes back, so only the latest few are kept.
    struct SentKey {
        GdkEventType type;
        guint32 time;
        guint16 keycode;
        guint state;
        bool operator==(const SentKey&) const = default;
    };
    static constexpr std::size_t sent_keys_kept = 32;
    std::deque<SentKey> sent_keys_;

    static SentKey sent_key(const GdkEventKey& key) {
        return {key.type, key.time, key.hardware_keycode, key.state};
    }
    bool returning_key(const GdkEventKey& key) {
        const auto it = std::find(sent_keys_.begin(), sent_keys_.end(), sent_key(key));
        if (it == sent_keys_.end()) return false;
        sent_keys_.erase(it);
        return true;
    }
    // An event went on to the view, live or replayed.
    void went_on(InputKind kind, const GdkEvent* event) {
        if (kind == InputKind::Button) arm_button_deadline();
        if (kind != InputKind::Key) return;
        sent_keys_.push_back(sent_key(event->key));
        if (sent_keys_.size() > sent_keys_kept) sent_keys_.pop_front();
    }

    // Pointer moves are kept with the presses so a drag replays as it was made; crossing and
    // focus events are not input and pass. Only single presses count as buttons the page reports:
    // the toolkit's double and triple presses come beside them.
    static std::optional<InputKind> input_kind(GdkEventType type) {
        switch (type) {
            case GDK_KEY_PRESS:
            case GDK_KEY_RELEASE:
                return InputKind::Key;
            case GDK_BUTTON_PRESS:
            case GDK_BUTTON_RELEASE:
                return InputKind::Button;
            case GDK_2BUTTON_PRESS:
            case GDK_3BUTTON_PRESS:
            case GDK_MOTION_NOTIFY:
            case GDK_SCROLL:
            case GDK_TOUCH_BEGIN:
            case GDK_TOUCH_UPDATE:
            case GDK_TOUCH_END:
            case GDK_TOUCH_CANCEL:
                return InputKind::Pointer;
            default:
                return std::nullopt;
        }
    }

    // Kept input goes through the toolkit's whole path again, as it first came (a view given an
    // event directly skips the toolkit's capture phase, and a press then never reached the page).
    // A released button must be seen by the page before the keys behind it go: the view sends
    // keys and buttons apart, and a key would overtake the click that focuses its field.
    void release_kept() {
        while (auto next = gate_.next()) {
            replaying_ = true;
            gtk_main_do_event(next->second.get());
            replaying_ = false;
            went_on(next->first, next->second.get());
        }
    }

    // A button the page never reports (a page that went away or hangs; presses on scroll bars
    // are reported like any other) holds the keys behind it for this long at most.
    void arm_button_deadline() {
        if (button_deadline_ != 0) g_source_remove(button_deadline_);
        button_deadline_ = g_timeout_add(unseen_button_deadline_ms, [](gpointer data) -> gboolean {
            auto* self = static_cast<GtkWebview*>(data);
            self->button_deadline_ = 0;
            self->gate_.forget_unseen_buttons();
            self->release_kept();
            return G_SOURCE_REMOVE;
        }, this);
    }
};

std::vector<std::string> uri_list_paths(GtkSelectionData* data) {
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** u = uris; u && *u; ++u) {
        if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    return paths;
}

class GtkHost final : public GtkWindowingHost {
public:
    explicit GtkHost(const std::optional<std::filesystem::path>& data_directory) {
        if (data_directory) {
            // The page's storage (cache, local storage, cookies) lives in the desk's own folder.
            const std::string data = data_directory->string();
            const std::string cache = (*data_directory / "cache").string();
            WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
                "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
            context_ = webkit_web_context_new_with_website_data_manager(manager);
            g_object_unref(manager);
        } else {
            context_ = webkit_web_context_new();
        }
        webkit_web_context_register_uri_scheme(context_, std::string(scheme_name).c_str(), &GtkHost::on_scheme, this, nullptr);
        // The page's synchronous requests to its own scheme carry a custom header.
        webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context_),
                                                                     std::string(scheme_name).c_str());
        state_ = std::make_shared<LoopState>();
        loop_ = g_main_loop_new(nullptr, FALSE);
        const Compositing choice = choose_compositing(compositing_facts());
        compositing_off_ = choice == Compositing::Off;
        TLOG_INFO(gtk_host_log_target, "webview: compositing {}", compositing_text(choice));
    }
    ~GtkHost() override {
        {
            std::lock_guard lock(state_->mutex);
            state_->ended = true;
        }
        views_.clear();
        g_main_loop_unref(loop_);
        g_object_unref(context_);
    }

    void set_event_handler(std::function<void(const ShellLoopEvent&)> handler) override { handler_ = std::move(handler); }

    int run() override {
        g_main_loop_run(loop_);
        std::lock_guard lock(state_->mutex);
        state_->ended = true;
        return exit_code_;
    }

    bool post(ShellLoopEvent event) override {
        auto state = state_;
        std::lock_guard lock(state->mutex);
        if (state->ended) return false;
        state->queue.push_back(std::move(event));
        if (!state->scheduled) {
            state->scheduled = true;
            // g_idle_add is safe from any thread; the drain runs on the main loop.
            g_idle_add(&GtkHost::drain, this);
        }
        return true;
    }

    core::expected<void, std::string> open_external(std::string_view url) override {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, &error)) {
            std::string text = error ? error->message : "unknown error";
            if (error) g_error_free(error);
            return core::unexpected(text);
        }
        return {};
    }

    void quit(int code) override {
        exit_code_ = code;
        quitting_ = true;
        g_main_loop_quit(loop_);
    }

    void choose_files(const FileDialogRequest& request, std::function<void(std::vector<std::string>)> done) override {
        GtkFileChooserAction action = request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
        // Titled as the application's windows are: its name, then what the dialog does.
        const char* application = g_get_application_name();
        const std::string title = std::string(application != nullptr ? application : "") +
                                  (request.directory ? " - Select Folder" : " - Open");
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), nullptr, action, nullptr, nullptr);
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), request.multiple);
        if (!request.directory) {
            DialogFilter f = dialog_filter(request.accept);
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, f.name.c_str());
            for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
        }
        auto* callback = new std::function<void(std::vector<std::string>)>(std::move(done));
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                             auto* cb = static_cast<std::function<void(std::vector<std::string>)>*>(data);
                             std::vector<std::string> paths;
                             if (response == GTK_RESPONSE_ACCEPT) {
                                 GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                                 for (GSList* f = files; f; f = f->next) {
                                     paths.emplace_back(static_cast<char*>(f->data));
                                     g_free(f->data);
                                 }
                                 g_slist_free(files);
                             }
                             (*cb)(std::move(paths));
                             delete cb;
                             g_object_unref(d);
                         }),
                         callback);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    }

    std::unique_ptr<WebviewHost> create_window(const ShellConfig& config, bool headless, PageCallbacks callbacks) override;

    std::optional<Pixel> window_pixel(WindowId window, int x, int y) override {
        auto it = views_.find(window);
        if (it == views_.end() || it->second->gone()) return std::nullopt;
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(it->second->view()));
        if (!gdk) return std::nullopt;
        GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk, x, y, 1, 1);
        if (!pixbuf) return std::nullopt;
        const guchar* p = gdk_pixbuf_get_pixels(pixbuf);
        Pixel out{p[0], p[1], p[2]};
        g_object_unref(pixbuf);
        return out;
    }

    void forget(WindowId id) { views_.erase(id); }
    GtkWebview* find_view(WebKitWebView* view) {
        for (auto& [id, w] : views_)
            if (w->view() == view && !w->gone()) return w;
        return nullptr;
    }
    // A view whose web process a new window's page may join: any window that has not gone.
    WebKitWebView* live_view() const {
        for (const auto& [id, w] : views_)
            if (!w->gone()) return w->view();
        return nullptr;
    }

private:
    struct LoopState {
        std::mutex mutex;
        std::deque<ShellLoopEvent> queue;
        bool scheduled = false;
        bool ended = false;
    };

    static gboolean drain(gpointer data) {
        auto* self = static_cast<GtkHost*>(data);
        while (!self->quitting_) {
            std::optional<ShellLoopEvent> next;
            {
                std::lock_guard lock(self->state_->mutex);
                if (self->state_->queue.empty()) {
                    self->state_->scheduled = false;
                    break;
                }
                next.emplace(std::move(self->state_->queue.front()));
                self->state_->queue.pop_front();
            }
            if (self->handler_) self->handler_(*next);
        }
        return G_SOURCE_REMOVE;
    }

    static void on_scheme(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<GtkHost*>(data);
        auto responder = std::make_unique<SchemeResponder>(request);
        GtkWebview* w = self->find_view(webkit_uri_scheme_request_get_web_view(request));
        if (!w || !w->callbacks().on_scheme_request) return;  // finished with an error
        HttpRequest r;
        if (const char* m = webkit_uri_scheme_request_get_http_method(request)) r.method = m;
        r.uri = webkit_uri_scheme_request_get_uri(request);
        if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
            soup_message_headers_foreach(
                h, [](const char* name, const char* value, gpointer list) {
                    static_cast<HeaderList*>(list)->emplace_back(name, value);
                },
                &r.headers);
        }
        w->callbacks().on_scheme_request(std::move(r), std::move(responder));
    }

    WebKitWebContext* context_;
    bool compositing_off_ = false;
    GMainLoop* loop_;
    std::shared_ptr<LoopState> state_;
    std::function<void(const ShellLoopEvent&)> handler_;
    std::map<WindowId, GtkWebview*> views_;
    WindowId next_id_ = 1;
    int exit_code_ = 0;
    bool quitting_ = false;

    friend class GtkWebview;
};

GtkWebview::~GtkWebview() {
    host_.forget(id_);
    close();
    g_object_unref(view_);
    g_object_unref(window_);
}

bool GtkWebview::host_post(ShellLoopEvent event) { return host_.post(std::move(event)); }

// "Ctrl+Shift+S" as GTK's "<Control><Shift>s".
std::string gtk_accelerator(const std::string& text) {
    std::string out;
    std::string_view rest = text;
    for (;;) {
        const auto plus = rest.find('+');
        if (plus == std::string_view::npos) break;
        const std::string_view modifier = rest.substr(0, plus);
        if (modifier == "Ctrl") out += "<Control>";
        else if (modifier == "Shift") out += "<Shift>";
        else if (modifier == "Alt") out += "<Alt>";
        rest.remove_prefix(plus + 1);
    }
    for (char c : rest) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A chosen item: the toolkit's window actions and the page's editing commands run here, and
// every selection also reaches the loop. An item built without its data is refused: its
// command is lost, but the desk goes on.
void activate_menu_item(GtkMenuItem* item, gpointer host) {
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tarsin-id"));
    auto* view = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(item), "tarsin-view"));
    auto* window = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(item), "tarsin-window"));
    if (id == nullptr || view == nullptr || window == nullptr || host == nullptr) {
        const char* label = gtk_menu_item_get_label(item);
        TLOG_ERROR(gtk_host_log_target, "menu item '{}' carries no command; ignored", label ? label : "");
        return;
    }
    const std::string_view command = id;
    if (command == "window.fullscreen") gtk_window_fullscreen(window);
    else if (command == "window.hide") gtk_widget_hide(GTK_WIDGET(window));
    else if (command == "window.maximize") gtk_window_maximize(window);
    else if (command == "window.minimize") gtk_window_iconify(window);
    else if (command == "window.close") gtk_window_close(window);
    else if (command == "edit.undo") webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO);
    else if (command == "edit.redo") webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO);
    else if (command == "edit.cut") webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
    else if (command == "edit.copy") webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
    else if (command == "edit.paste") webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
    else if (command == "edit.select-all") webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
    (void)static_cast<GtkHost*>(host)->post(ShellLoopEvent{ShellLoopEvent::NativeMenuEvent{std::string(command)}});
}

void append_menu_items(GtkWidget* shell, const std::vector<MenuItem>& list, WebKitWebView* view, GtkWidget* window) {
    auto* accelerators = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(window), "tarsin-accelerators"));
    for (const auto& item : list) {
        GtkWidget* entry = item.id.empty() && !item.submenu ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.label.c_str());
        gtk_widget_set_sensitive(entry, item.enabled);
        if (item.submenu) {
            GtkWidget* inner = gtk_menu_new();
            append_menu_items(inner, *item.submenu, view, window);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), inner);
            if (!item.id.empty()) g_object_set_data(G_OBJECT(window), ("tarsin-submenu:" + item.id).c_str(), entry);
        } else if (!item.id.empty()) {
            if (!item.accelerator.empty() && accelerators) {
                guint key = 0;
                GdkModifierType modifiers{};
                gtk_accelerator_parse(gtk_accelerator(item.accelerator).c_str(), &key, &modifiers);
                if (key != 0) gtk_widget_add_accelerator(entry, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
            }
            // The item owns its copy of the id; the window holds the menu bar and the view, so
            // both outlive the item.
            g_object_set_data_full(G_OBJECT(entry), "tarsin-id", g_strdup(item.id.c_str()), g_free);
            g_object_set_data(G_OBJECT(entry), "tarsin-view", view);
            g_object_set_data(G_OBJECT(entry), "tarsin-window", window);
            g_signal_connect(entry, "activate", G_CALLBACK(activate_menu_item), g_object_get_data(G_OBJECT(window), "tarsin-host"));
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), entry);
    }
}

GtkWidget* build_menu_bar(const Menu& menu, WebKitWebView* view, GtkWidget* window) {
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window), accelerators);
    g_object_set_data_full(G_OBJECT(window), "tarsin-accelerators", accelerators, g_object_unref);
    GtkWidget* bar = gtk_menu_bar_new();
    for (const auto& sub : menu.submenus) {
        GtkWidget* top = gtk_menu_item_new_with_label(sub.label.c_str());
        GtkWidget* items = gtk_menu_new();
        append_menu_items(items, sub.items, view, window);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    return bar;
}

void GtkWebview::set_submenu(std::string_view id, std::vector<MenuItem> items, bool enabled) {
    if (gone_) return;
    auto* entry = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window_), ("tarsin-submenu:" + std::string(id)).c_str()));
    if (entry == nullptr) return;
    GtkWidget* inner = gtk_menu_new();
    append_menu_items(inner, items, view_, window_);
    gtk_widget_show_all(inner);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), inner);  // the old submenu goes with its items
    gtk_widget_set_sensitive(entry, enabled);
}

namespace {

// The built-in icon as a pixbuf, decoded once; none when it cannot be (the window then has no
// icon, and nothing is said).
GdkPixbuf* default_icon_pixbuf() {
    static GdkPixbuf* const pixbuf = [] () -> GdkPixbuf* {
        const std::string_view png = default_icon_png();
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        if (loader == nullptr) return nullptr;
        const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
        const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
        GdkPixbuf* decoded = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
        if (decoded != nullptr) g_object_ref(decoded);
        g_object_unref(loader);
        return decoded;
    }();
    return pixbuf;
}

}  // namespace

std::unique_ptr<WebviewHost> GtkHost::create_window(const ShellConfig& config, bool, PageCallbacks callbacks) {
    const auto& a = config.window_attributes;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_set_data(G_OBJECT(window), "tarsin-host", this);
    gtk_window_set_title(GTK_WINDOW(window), a.title.c_str());
    auto size = a.inner_size.value_or(std::pair{800, 600});
    gtk_window_set_default_size(GTK_WINDOW(window), size.first, size.second);
    if (a.min_inner_size) gtk_widget_set_size_request(window, a.min_inner_size->first, a.min_inner_size->second);
    gtk_window_set_decorated(GTK_WINDOW(window), a.decorations);
    gtk_window_set_resizable(GTK_WINDOW(window), a.resizable);
    gtk_window_set_keep_above(GTK_WINDOW(window), a.always_on_top);
    // The native class name has no GTK 3 counterpart that is not deprecated; the window's role
    // carries it for window managers that match on it.
    gtk_window_set_role(GTK_WINDOW(window), a.class_name.c_str());
    if (GdkPixbuf* icon = default_icon_pixbuf()) gtk_window_set_icon(GTK_WINDOW(window), icon);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "ipc");
    WebKitUserScript* shim = webkit_user_script_new(std::string(ipc_shim_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, shim);
    webkit_user_script_unref(shim);
    WebKitUserScript* buttons = webkit_user_script_new(std::string(button_report_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, buttons);
    webkit_user_script_unref(buttons);
    if (config.disable_context_menu) {
        WebKitUserScript* menu = webkit_user_script_new(std::string(context_menu_script()).c_str(),
                                                        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, menu);
        webkit_user_script_unref(menu);
    }
    // The view is built with its settings in place. A setting changed once the view exists
    // reaches a page that is already there when the view joins a running web process (every
    // window after the first): turning compositing off that way crashed the shared web process a
    // few tens of milliseconds later, every window's page with it, each time a window opened.
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, !config.disable_context_menu);
    // Autoplay is allowed: the one browser argument that has a meaning here.
    webkit_settings_set_media_playback_requires_user_gesture(settings, false);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, false);
    if (compositing_off_) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // A later window's page joins the web process of a window already open. A web process of its
    // own took most of a second to start and then had to load the page's script, style sheets
    // and font cold; the shared one has them in its memory cache, so a secondary window shows in
    // a few frames. The price: a crash or a hang of that process takes every page with it; each
    // window then recovers by itself (web-process-terminated below). The view keeps its own
    // content manager and settings, so messages still name their window.
    WebKitWebView* related = live_view();
    auto* view = WEBKIT_WEB_VIEW(
        related != nullptr
            ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content, "settings",
                           settings, nullptr)
            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, "settings",
                           settings, nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    if (config.background_color) {
        GdkRGBA c{config.background_color->r / 255.0, config.background_color->g / 255.0, config.background_color->b / 255.0,
                  config.background_color->a / 255.0};
        webkit_web_view_set_background_color(view, &c);
    }

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    const Menu* menu = config.menu_setting.kind == MenuSetting::Kind::Default ? default_menu_bar().get()
                                                                               : config.menu_setting.menu.get();
    if (menu) gtk_box_pack_start(GTK_BOX(box), build_menu_bar(*menu, view, window), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);

    const WindowId id = next_id_++;
    auto webview = std::make_unique<GtkWebview>(*this, id, window, view, std::move(callbacks));
    GtkWebview* w = webview.get();
    views_[id] = w;

    // Page messages arrive on the content manager.
    g_signal_connect(webkit_web_view_get_user_content_manager(view), "script-message-received::ipc",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer data) {
                         auto* self = static_cast<GtkWebview*>(data);
                         JSCValue* value = webkit_javascript_result_get_js_value(r);
                         if (!jsc_value_is_string(value)) return;
                         gchar* text = jsc_value_to_string(value);
                         std::string message(text);
                         g_free(text);
                         if (message == button_seen_message()) {
                             self->page_saw_button();
                             return;
                         }
                         if (self->callbacks().on_message) self->callbacks().on_message(std::move(message));
                     }),
                     w);
    // Every event of the window and of the view passes here before their own handlers.
    g_signal_connect(window, "event", G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer data) -> gboolean {
                         return static_cast<GtkWebview*>(data)->take_event(event, true) ? TRUE : FALSE;
                     }),
                     w);
    g_signal_connect(view, "event", G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer data) -> gboolean {
                         return static_cast<GtkWebview*>(data)->take_event(event, false) ? TRUE : FALSE;
                     }),
                     w);
    g_signal_connect(view, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) -> gboolean {
                         if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
                             return FALSE;
                         auto* self = static_cast<GtkWebview*>(data);
                         WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                         const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                         bool allow = uri && self->callbacks().on_navigation && self->callbacks().on_navigation(uri);
                         if (allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
                             webkit_policy_decision_use(decision);
                         else
                             webkit_policy_decision_ignore(decision);
                         return TRUE;
                     }),
                     w);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                         auto* self = static_cast<GtkWebview*>(data);
                         auto* host = static_cast<GtkHost*>(g_object_get_data(G_OBJECT(self->window()), "tarsin-host"));
                         (void)host->post(ShellLoopEvent{ShellLoopEvent::WebContentTerminated{self->id()}});
                     }),
                     w);
    // Destroyed by the toolkit: from outside (the X window went: its widget is destroyed as the
    // DestroyNotify arrives, x11_gone_windows.hpp), or by close() itself, whose handlers are
    // disconnected by then.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         static_cast<GtkWebview*>(data)->native_window_destroyed();
                     }),
                     w);
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         auto* self = static_cast<GtkWebview*>(data);
                         auto* host = static_cast<GtkHost*>(g_object_get_data(G_OBJECT(self->window()), "tarsin-host"));
                         (void)host->post(ShellLoopEvent{ShellLoopEvent::OsCloseRequested{self->id()}});
                         return TRUE;  // the shell decides
                     }),
                     w);
    if (w->callbacks().on_drop) {
        g_signal_connect(view, "drag-data-received", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer self) {
                             auto paths = uri_list_paths(data);
                             if (!paths.empty()) static_cast<GtkWebview*>(self)->callbacks().on_drop(std::move(paths));
                         }),
                         w);
    }
    webkit_web_view_load_uri(view, std::string(start_url).c_str());
    gtk_widget_show_all(box);
    gtk_widget_realize(window);
    if (a.visible) gtk_widget_show_all(window);
    return webview;
}

}  // namespace

std::unique_ptr<GtkWindowingHost> make_gtk_windowing_host(const std::optional<std::filesystem::path>& data_directory) {
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    survive_windows_destroyed_from_outside(gdk_display_get_default());
    return std::make_unique<GtkHost>(data_directory);
}

int run_shell(runtime::UiExecutor& executor, reactive::VNode root, ShellConfig config,
              const std::function<void(Shell&, GtkWindowingHost&)>& started) {
    // One web context serves every window, so the first window's folder is everyone's.
    auto host = make_gtk_windowing_host(config.data_directory ? config.data_directory : default_user_data_folder());
    if (!host) {
        TLOG_ERROR(gtk_host_log_target, "cannot open a display");
        std::abort();
    }
    runtime::GlibExecutorSource source(executor);
    auto server = EditSocketServer::start();
    if (!server) {
        TLOG_ERROR(gtk_host_log_target, "{}", server.error());
        std::abort();
    }
    auto dom = std::make_unique<reactive::VirtualDom>(executor, std::move(root));
    Shell shell(*host, *server, executor, std::move(dom), std::move(config));
    host->set_event_handler([&shell](const ShellLoopEvent& e) { shell.handle(e); });
    shell.start();
    if (started) started(shell, *host);
    return host->run();
}

}  // namespace webview_shell
