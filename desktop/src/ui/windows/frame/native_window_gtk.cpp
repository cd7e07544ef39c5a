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

// A null display counts as one that cannot place windows. The type is compared by name, which
// needs no Wayland-specific GDK header.
bool can_place_windows(GdkDisplay* display) {
    return display != nullptr && std::strcmp(G_OBJECT_TYPE_NAME(display), "GdkWaylandDisplay") != 0;
}

// The first menu bar inside `widget`, depth first; null when there is none.
GtkWidget* find_menu_bar(GtkWidget* widget) {
    // Tested before the container check because a menu bar is itself a container and would
    // otherwise be searched for a bar among its items.
    if (GTK_IS_MENU_BAR(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    // GTK hands over the list but not the widgets in it, so only the list is freed and the
    // returned bar stays owned by its parent.
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* c = children; c != nullptr && found == nullptr; c = c->next) found = find_menu_bar(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

// Reads GTK afresh on each call and caches no geometry. It holds a strong reference, so the
// pointer stays valid even after the window is destroyed; the reference does not keep the window
// open. Copying is deleted because a copied pointer would be unreferenced twice.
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
        // GTK reports application pixels: 800 x 600 at scale 2 goes out as 1600 x 1200.
        ClientGeometry g;
        g.width = width * scale;
        g.height = height * scale;
        g.scale = scale;
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
        // The origin is the client area's corner and the extents are the outer window's, so their
        // difference is the frame. An origin of (110, 137) with the frame at (100, 100) and scale
        // 2 gives x 220, y 274, frame_left 20 and frame_top 74.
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
            // frame_left and frame_top keep their default of 0 on this path.
            gtk_window_get_position(window_, &x, &y);
            g.x = x * scale;
            g.y = y * scale;
        }
        return g;
    }

    std::optional<ScreenRect> outer_rect() override {
        if (!can_place_windows(gtk_widget_get_display(GTK_WIDGET(window_)))) return std::nullopt;
        const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
        GdkRectangle r{};
        // The same test as in client_geometry, so both describe the window in the same state: the
        // outer corner equals the client corner less the frame offset.
        if (native != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_))) {
            gdk_window_get_frame_extents(native, &r);
        } else {
            gtk_window_get_position(window_, &r.x, &r.y);
            gtk_window_get_size(window_, &r.width, &r.height);
        }
        return ScreenRect{r.x * scale, r.y * scale, r.width * scale, r.height * scale};
    }

    std::optional<ScreenRect> work_area() override {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
        if (!can_place_windows(display)) return std::nullopt;
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
        // Falls back from the window's own monitor to the primary one, which a display need not
        // have, and then to the one at the screen origin.
        GdkMonitor* monitor = native != nullptr ? gdk_display_get_monitor_at_window(display, native) : nullptr;
        if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
        if (monitor == nullptr) monitor = gdk_display_get_monitor_at_point(display, 0, 0);
        if (monitor == nullptr) return std::nullopt;
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        // An empty area is reported as unknown, so that place_window leaves out kept_in instead of
        // pinning the window to the area's corner.
        if (area.width <= 0 || area.height <= 0) return std::nullopt;
        const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
        return ScreenRect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
    }

    // Does not ask can_place_windows itself: place_window comes here only after work_area has
    // returned an area, which already rules out Wayland.
    std::optional<ScreenRect> menu_bar() override {
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
        GtkWidget* bar = find_menu_bar(GTK_WIDGET(window_));
        if (native == nullptr || bar == nullptr || !gtk_widget_get_mapped(bar)) return std::nullopt;
        gint origin_x = 0, origin_y = 0, x = 0, y = 0;
        gdk_window_get_origin(native, &origin_x, &origin_y);
        // Gives the bar's corner relative to the window, to which the window's screen origin is
        // added below. It fails when the two widgets are not both realized in one tree.
        if (!gtk_widget_translate_coordinates(bar, GTK_WIDGET(window_), 0, 0, &x, &y)) return std::nullopt;
        const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
        return ScreenRect{(origin_x + x) * scale, (origin_y + y) * scale, gtk_widget_get_allocated_width(bar) * scale,
                          gtk_widget_get_allocated_height(bar) * scale};
    }

    void move_outer_to(ScreenPoint position) override {
        // At least 1, so the division below cannot be by zero. Integer division drops the
        // remainder: 301 at scale 2 becomes 150, which is physical pixel 300.
        const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
        gtk_window_move(window_, position.x / scale, position.y / scale);
    }
    void when_framed(std::function<void(NativeWindow&)> then) override {
        // The callback captures the function but not this wrapper, which may be gone when the map
        // event comes. A new wrapper is built around the same window for the call alone, so `then`
        // must not keep the reference it receives.
        when_first_mapped(window_, [then = std::move(then)](GtkWindow* window) {
            GtkNativeWindow framed(window);
            then(framed);
        });
    }
    bool is_visible() override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
    bool is_minimised() override {
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
        // A window without a GdkWindow has not been realized and counts as not minimised.
        return native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    }
    bool is_foreground() override { return gtk_window_is_active(window_); }
    // The time of the event being handled lets the window manager tell a user's action from an
    // unasked focus change; outside an event it is GDK_CURRENT_TIME.
    void present() override { gtk_window_present_with_time(window_, gtk_get_current_event_time()); }

private:
    GtkWindow* window_;
};

}  // namespace

std::unique_ptr<NativeWindow> gtk_native_window(webview_shell::WebviewHost& window) {
    auto* native = static_cast<GtkWidget*>(window.native_window());
    // The type is checked before the wrapper is made, since each of its methods relies on a
    // GtkWindow. Callers must handle the null result.
    if (native == nullptr || !GTK_IS_WINDOW(native)) return nullptr;
    return std::make_unique<GtkNativeWindow>(GTK_WINDOW(native));
}

}  // namespace tolvane::ui::windows::frame
