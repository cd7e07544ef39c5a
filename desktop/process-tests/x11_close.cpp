// Asking a window to close as a window manager does, and finding a program's windows on the
// display, kept apart from the tests: Xlib's macros (None, Bool, Status) collide with
// GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace {

// A window listed a moment ago may be gone by the time it is asked about (a menu or dialog that
// closes): Xlib's default handler would end the test program, so such errors only fail the call.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

Display* open_display() {
    XSetErrorHandler(ignore_x_error);
    return XOpenDisplay(nullptr);
}

}  // namespace

bool request_window_close(unsigned long window) {
    Display* display = open_display();
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XCloseDisplay(display);
    return sent;
}

// The shown top-level windows of process `pid` (by _NET_WM_PID), popups such as open menus left
// out (they are override-redirect). Without a window manager top-levels are the root's children.
std::vector<unsigned long> shown_windows_of(int pid) {
    std::vector<unsigned long> found;
    Display* display = open_display();
    if (display == nullptr) return found;
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, children[i], &attributes) == 0) continue;
            if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &left,
                                   &data) == Success &&
                data != nullptr) {
                if (format == 32 && items == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid))
                    found.push_back(children[i]);
                XFree(data);
            }
        }
        if (children != nullptr) XFree(children);
    }
    XCloseDisplay(display);
    return found;
}
