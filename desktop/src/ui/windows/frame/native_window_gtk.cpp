// Secondary windows on GTK 3. GDK works in application pixels; the geometry is handed out in
// physical pixels (times the scale factor) and moves divide again, so the arithmetic matches
// windows on scaled monitors too. A Wayland compositor places windows itself: no geometry there,
// and so no positioning.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/windows/frame/first_map_gtk.hpp"
#include "ui/windows/frame/native_window.hpp"

namespace tolvane::ui::windows::frame {
namespace {

bool can_place_windows(GdkDisplay* display) {
    return display != nullptr && std::strcmp(G_OBJECT_TYPE_NAME(display), "GdkWaylandDisplay") != 0;
}

class GtkNativeWindow final : public NativeWindow {
public:
    explicit GtkNativeWindow(GtkWindow* window) : window_(window) { g_object_ref(window_); }
    ~GtkNativeWindow() override { g_object_unref(window_); }
    GtkNativeWindow(const GtkNativeWindow&) = delete;
    GtkNativeWindow& operator=(const GtkNativeWindow&) = delete;

    std::optional<ClientGeometry> client_geometry() override {
        if (!can_place_windows(gtk_widget_get_display(GTK_WIDGET(window_)))) return std::nullopt;
        const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
        gint width = 0, height = 0;
        gtk_window_get_size(window_, &width, &height);
        ClientGeometry g;
        g.width = width * scale;
        g.height = height * scale;
        g.scale = scale;
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
        if (native != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_))) {
            gint x = 0, y = 0;
            gdk_window_get_origin(native, &x, &y);
            GdkRectangle frame{};
            gdk_window_get_frame_extents(native, &frame);
            g.x = x * scale;
            g.y = y * scale;
            g.frame_left = (x - frame.x) * scale;
            g.frame_top = (y - frame.y) * scale;
        } else {
            // Not shown yet: no frame exists, the requested position is all there is.
            gint x = 0, y = 0;
            gtk_window_get_position(window_, &x, &y);
            g.x = x * scale;
            g.y = y * scale;
        }
        return g;
    }

    void move_outer_to(ScreenPoint position) override {
        const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
        gtk_window_move(window_, position.x / scale, position.y / scale);
    }
    void when_framed(std::function<void(NativeWindow&)> then) override {
        when_first_mapped(window_, [then = std::move(then)](GtkWindow* window) {
            GtkNativeWindow framed(window);
            then(framed);
        });
    }
    bool is_visible() override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
    bool is_minimised() override {
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
        return native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    }
    bool is_foreground() override { return gtk_window_is_active(window_); }
    void present() override { gtk_window_present_with_time(window_, gtk_get_current_event_time()); }

private:
    GtkWindow* window_;
};

}  // namespace

std::unique_ptr<NativeWindow> gtk_native_window(webview_shell::WebviewHost& window) {
    auto* native = static_cast<GtkWidget*>(window.native_window());
    if (native == nullptr || !GTK_IS_WINDOW(native)) return nullptr;
    return std::make_unique<GtkNativeWindow>(GTK_WINDOW(native));
}

}  // namespace tolvane::ui::windows::frame
