// Destroying a window's X window from another client, kept apart from the tests: Xlib's macros
// (None, Bool, Status) collide with GoogleTest's names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

// The window may already be gone: Xlib's default handler would end the test program. Xlib's
// handler is the whole program's, so it is put back after the destroy: the desk's own errors
// must still meet GDK's handler.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

// The X window of `toplevel` destroyed by another client, as `xdotool windowclose` or a crashing
// window manager does (xkill instead ends the program's whole X connection); whether it was sent.
bool destroy_from_outside(GtkWidget* toplevel) {
    GdkWindow* gdk = toplevel != nullptr ? gtk_widget_get_window(toplevel) : nullptr;
    if (gdk == nullptr) return false;
    const Window window = gdk_x11_window_get_xid(gdk);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const auto previous = XSetErrorHandler(ignore_x_error);
    XDestroyWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    XSetErrorHandler(previous);
    return true;
}
