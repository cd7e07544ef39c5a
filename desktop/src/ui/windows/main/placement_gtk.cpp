// The first-show placement on GTK 3. Coordinates stay in GDK's application pixels throughout
// (monitor geometry, window size and gtk_window_move all use them), so a scaled monitor centres
// the same way as an unscaled one.
#include <gtk/gtk.h>

#include <cstring>

#include "ui/windows/frame/first_map_gtk.hpp"
#include "ui/windows/main/placement.hpp"

namespace tolvane::ui::windows::main {
namespace {

// A Wayland compositor places windows itself; GTK cannot move a toplevel there.
bool can_place_windows(GdkDisplay* display) {
    return display != nullptr && std::strcmp(G_OBJECT_TYPE_NAME(display), "GdkWaylandDisplay") != 0;
}

class GtkPlacementWindow final : public PlacementWindow {
public:
    explicit GtkPlacementWindow(GtkWindow* window) : window_(window) {}

    std::optional<ScreenRect> primary_monitor() override {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
        if (!can_place_windows(display)) return std::nullopt;
        // The primary monitor, else the one holding the desktop's origin (an X screen without a
        // primary output set).
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (monitor == nullptr) monitor = gdk_display_get_monitor_at_point(display, 0, 0);
        if (monitor == nullptr) return std::nullopt;
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        return ScreenRect{area.x, area.y, area.width, area.height};
    }

    std::optional<ScreenRect> outer_rect() override {
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
        if (native != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_))) {
            GdkRectangle frame{};
            gdk_window_get_frame_extents(native, &frame);
            return ScreenRect{frame.x, frame.y, frame.width, frame.height};
        }
        // Not shown yet: no frame exists, the window's own size is all there is.
        gint x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(window_, &x, &y);
        gtk_window_get_size(window_, &width, &height);
        return ScreenRect{x, y, width, height};
    }

    void move_outer_to(ScreenPoint position) override { gtk_window_move(window_, position.x, position.y); }
    void when_framed(std::function<void(PlacementWindow&)> then) override {
        frame::when_first_mapped(window_, [then = std::move(then)](GtkWindow* window) {
            GtkPlacementWindow framed(window);
            then(framed);
        });
    }

private:
    GtkWindow* window_;
};

}  // namespace

std::unique_ptr<PlacementWindow> gtk_placement_window(webview_shell::WebviewHost& window) {
    auto* native = static_cast<GtkWidget*>(window.native_window());
    if (native == nullptr || !GTK_IS_WINDOW(native)) return nullptr;
    return std::make_unique<GtkPlacementWindow>(GTK_WINDOW(native));
}

}  // namespace tolvane::ui::windows::main
