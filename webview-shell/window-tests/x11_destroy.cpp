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

// X errors of the desk's own, made on its own display (GDK's connection) and waited for: what
// went wrong names a resource that went with no window destroyed from outside. Each returns the
// resource the error names; 0 when the request could not be made.
//   A pixmap made on `toplevel`'s window and freed twice: BadPixmap, request 54 (FreePixmap).
unsigned long free_a_pixmap_twice(GtkWidget* toplevel) {
    GdkWindow* gdk = toplevel != nullptr ? gtk_widget_get_window(toplevel) : nullptr;
    if (gdk == nullptr) return 0;
    Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk));
    const Pixmap pixmap = XCreatePixmap(display, gdk_x11_window_get_xid(gdk), 1, 1,
                                        static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
    XFreePixmap(display, pixmap);
    XFreePixmap(display, pixmap);
    XSync(display, False);
    return pixmap;
}
//   A window id the desk's connection never made, mapped: BadWindow, request 8 (MapWindow).
unsigned long map_a_window_never_made(GtkWidget* toplevel) {
    GdkWindow* gdk = toplevel != nullptr ? gtk_widget_get_window(toplevel) : nullptr;
    if (gdk == nullptr) return 0;
    Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk));
    const XID never_made = XAllocID(display);
    XMapWindow(display, never_made);
    XSync(display, False);
    return never_made;
}
