#pragma once
// When a GTK toplevel is first on the screen, for the GTK forms of window placement. Under a window
// manager a window's frame (title bar, borders) exists only from then on: before it, the frame
// offset reads 0 and the outer size is the client size. Without a window manager the X server maps
// the window itself and the frame stays 0. UI thread only.
#include <gtk/gtk.h>

#include <functional>
#include <utility>

namespace tolvane::ui::windows::frame {

// Runs `then` with `window` once: at once when the X server has already mapped it, otherwise on its
// first map event. Never when the window is destroyed first (its handlers go with it).
inline void when_first_mapped(GtkWindow* window, std::function<void(GtkWindow*)> then) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    // GDK clears "withdrawn" on the X server's map notification, not when GTK asks for the map.
    if (native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_WITHDRAWN) == 0) {
        then(window);
        return;
    }
    using Pending = std::function<void(GtkWindow*)>;
    auto on_map = +[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
        // Taken out first: disconnecting frees the pending callback.
        Pending run = std::move(*static_cast<Pending*>(data));
        g_signal_handlers_disconnect_by_data(widget, data);
        run(GTK_WINDOW(widget));
        return FALSE;
    };
    auto free_pending = +[](gpointer data, GClosure*) { delete static_cast<Pending*>(data); };
    g_signal_connect_data(window, "map-event", G_CALLBACK(on_map), new Pending(std::move(then)), free_pending,
                          GConnectFlags{});
}

}  // namespace tolvane::ui::windows::frame
