// The main window's foreground and native events on GTK 3: gtk_window_present raises it (the
// window manager decides whether it may take the focus; there is no refusal to retry on), the
// window's "is-active" property gives the native focus, and logind's PrepareForSleep on the
// system bus gives suspend (true) and resume (false). Without a system bus there is simply no
// suspend or resume event.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include "core/log.hpp"
#include "ui/windows/main/focus.hpp"
#include "ui/windows/main/log_target.hpp"

namespace tolvane::ui::windows::main {
namespace {

class GtkMainWindowNative final : public MainWindowNative {
public:
    explicit GtkMainWindowNative(GtkWindow* window) : window_(GTK_WINDOW(g_object_ref(window))) {}
    ~GtkMainWindowNative() override { g_object_unref(window_); }
    GtkMainWindowNative(const GtkMainWindowNative&) = delete;
    GtkMainWindowNative& operator=(const GtkMainWindowNative&) = delete;

    bool is_visible() override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
    bool is_minimised() override {
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
        return native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    }
    void restore() override { gtk_window_deiconify(window_); }
    bool is_foreground() override { return gtk_window_is_active(window_); }
    void present() override { gtk_window_present(window_); }

private:
    GtkWindow* window_;
};

// One subscription; GLib calls back into it on the UI thread's main context.
struct NativeEventWatch {
    std::function<void(const NativeWindowEvent&)> handler;
    GtkWindow* window = nullptr;
    gulong focus_signal = 0;
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* system_bus = nullptr;
    guint sleep_subscription = 0;

    ~NativeEventWatch() {
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        if (system_bus) {
            if (sleep_subscription != 0) g_dbus_connection_signal_unsubscribe(system_bus, sleep_subscription);
            g_object_unref(system_bus);
        }
        if (window) {
            if (focus_signal != 0) g_signal_handler_disconnect(window, focus_signal);
            g_object_unref(window);
        }
    }
};

void on_active_changed(GObject* object, GParamSpec*, gpointer data) {
    auto* watch = static_cast<NativeEventWatch*>(data);
    watch->handler(NativeFocusChanged{gtk_window_is_active(GTK_WINDOW(object)) != FALSE});
}

void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                          gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean sleeping = FALSE;
    g_variant_get(parameters, "(b)", &sleeping);
    auto* watch = static_cast<NativeEventWatch*>(data);
    if (sleeping)
        watch->handler(AppSuspended{});
    else
        watch->handler(AppResumed{});
}

void on_system_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (bus == nullptr) {
        // Cancelled (the watch is gone: `data` must not be touched) or no system bus.
        if (error && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            TLOG_DEBUG(log_target, "no system bus, no suspend events: {}", error->message);
        }
        if (error) g_error_free(error);
        return;
    }
    auto* watch = static_cast<NativeEventWatch*>(data);
    watch->system_bus = bus;
    watch->sleep_subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "/org/freedesktop/login1",
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &on_prepare_for_sleep, watch, nullptr);
}

}  // namespace

std::shared_ptr<MainWindowNative> gtk_main_window_native(webview_shell::WebviewHost& window) {
    auto* native = static_cast<GtkWidget*>(window.native_window());
    if (native == nullptr || !GTK_IS_WINDOW(native)) return nullptr;
    return std::make_shared<GtkMainWindowNative>(GTK_WINDOW(native));
}

std::shared_ptr<void> watch_native_window_events(webview_shell::WebviewHost& window,
                                                 std::function<void(const NativeWindowEvent&)> handler) {
    auto watch = std::make_shared<NativeEventWatch>();
    watch->handler = std::move(handler);
    auto* native = static_cast<GtkWidget*>(window.native_window());
    if (native != nullptr && GTK_IS_WINDOW(native)) {
        watch->window = GTK_WINDOW(g_object_ref(native));
        watch->focus_signal = g_signal_connect(native, "notify::is-active", G_CALLBACK(&on_active_changed), watch.get());
    }
    g_bus_get(G_BUS_TYPE_SYSTEM, watch->cancellable, &on_system_bus, watch.get());
    return watch;
}

}  // namespace tolvane::ui::windows::main
