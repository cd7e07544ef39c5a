// Kept apart from the rest of the window code: Xlib's macros (None, Bool, Status, DestroyNotify)
// collide with names used there.
#include "x11_gone_windows.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// XESetWireToError and the wire form of an error.
#include <X11/Xlibint.h>

#include <chrono>
#include <string_view>

#include "core/log.hpp"
#include "core/log_limit.hpp"

namespace webview_shell {
namespace {

constexpr std::string_view x11_log_target = "tarsin_desktop::webview";
// The RENDER extension's BadPicture is its first error plus one.
constexpr int render_bad_picture_offset = 1;

int render_bad_picture = -1;  // set once, before the first window; read on the UI thread

// The errors a window gone from under the desk leaves behind: requests that name it, or a pixmap,
// a picture or a graphics context that was made from it (or failed to be, as it had gone).
const char* gone_resource_error(int code) {
    switch (code) {
        case BadWindow: return "BadWindow";
        case BadDrawable: return "BadDrawable";
        case BadPixmap: return "BadPixmap";
        case BadGC: return "BadGC";
        default: return code == render_bad_picture ? "RenderBadPicture" : nullptr;
    }
}

// Xlib asks before it hands an error to the error handler: false keeps it from the handler. Runs
// inside Xlib with the display locked, so it makes no X request.
Bool report_unless_gone(Display*, XErrorEvent* error, xError*) {
    const char* name = gone_resource_error(error->error_code);
    if (name == nullptr) return True;
    TLOG_DEBUG_LIMITED_EVERY(x11_log_target, 1, std::chrono::seconds(1),
                            "x11: {} on {:#x} (request {}.{}) ignored: it went with a window destroyed from outside",
                            name, error->resourceid, static_cast<int>(error->request_code),
                            static_cast<int>(error->minor_code));
    return False;
}

// Before GDK reads a DestroyNotify: a toplevel of ours that GDK still counts as there was
// destroyed from outside. Its widget goes now, while its GDK window (and that window's frame
// clock) still stands; GDK then finds the window destroyed and only forgets it.
GdkFilterReturn destroy_before_gdk(GdkXEvent* native, GdkEvent*, gpointer data) {
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type != DestroyNotify) return GDK_FILTER_CONTINUE;
    const Window xid = event->xdestroywindow.window;
    GdkWindow* window = gdk_x11_window_lookup_for_display(static_cast<GdkDisplay*>(data), xid);
    // Destroyed by the desk itself: GDK marked it before it asked the X server.
    if (window == nullptr || gdk_window_is_destroyed(window)) return GDK_FILTER_CONTINUE;
    gpointer owner = nullptr;
    gdk_window_get_user_data(window, &owner);
    if (owner == nullptr || !GTK_IS_WIDGET(owner) || !gtk_widget_is_toplevel(GTK_WIDGET(owner)))
        return GDK_FILTER_CONTINUE;
    TLOG_INFO(x11_log_target, "x11: window {:#x} was destroyed from outside: it is closed", xid);
    gtk_widget_destroy(GTK_WIDGET(owner));
    return GDK_FILTER_CONTINUE;
}

}  // namespace

void survive_windows_destroyed_from_outside(GdkDisplay* display) {
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    Display* x = gdk_x11_display_get_xdisplay(display);
    int opcode = 0, first_event = 0, first_error = 0;
    if (XQueryExtension(x, "RENDER", &opcode, &first_event, &first_error))
        render_bad_picture = first_error + render_bad_picture_offset;
    for (int code : {BadWindow, BadDrawable, BadPixmap, BadGC, render_bad_picture})
        if (code > 0) (void)XESetWireToError(x, code, &report_unless_gone);
    gdk_window_add_filter(nullptr, &destroy_before_gdk, display);
}

}  // namespace webview_shell
