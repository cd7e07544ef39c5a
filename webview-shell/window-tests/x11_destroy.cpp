// Destroying a window's X window from another client, kept apart from the tests: Xlib's macros
// (None, Bool, Status) collide with GoogleTest's names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

// The window may already be gone: Xlib's default handler would end the test program.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

// The X window of `toplevel` destroyed by another client, as xkill, `xdotool windowclose` or a
// crashing window manager does; whether it was sent.
bool destroy_from_outside(GtkWidget* toplevel) {
    GdkWindow* gdk = toplevel != nullptr ? gtk_widget_get_window(toplevel) : nullptr;
    if (gdk == nullptr) return false;
    const Window window = gdk_x11_window_get_xid(gdk);
    XSetErrorHandler(ignore_x_error);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XDestroyWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
