// Kept apart from the rest of the window code: Xlib's macros (None, Bool, Status, DestroyNotify)
// collide with names used there.
#include "x11_gone_windows.hpp"

#include <chrono>
#include <cstddef>
#include <deque>
#include <string_view>

#include "core/log.hpp"
#include "core/log_limit.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// XESetWireToError and the wire form of an error. It defines min and max as macros, which would
// rewrite the standard library's own min and max in any header that comes after it.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace webview_shell {
namespace {

constexpr std::string_view x11_log_target = "tarsin_desktop::webview";
// The RENDER extension's BadPicture is its first error plus one.
constexpr int render_bad_picture_offset = 1;
// The windows destroyed from outside that are remembered; the oldest is forgotten first. A
// window manager that kills a window a second for a whole show stays within a few kilobytes.
constexpr std::size_t gone_windows_kept = 256;

int render_bad_picture = -1;  // set once, before the first window; read on the UI thread

// A window of ours destroyed from outside, and the requests that may fail because of it: those
// the X server read after it destroyed the window (`destroyed_after`, the last request it had
// read then) up to the last one the desk made while it tore the window down (`torn_down_by`; 0
// while the desk has not yet read the DestroyNotify). A pixmap, picture or graphics context that
// failed to be made on the window has an id no event names; such a request lies in that span.
struct GoneWindow {
    unsigned long xid = 0;
    unsigned long destroyed_after = 0;
    unsigned long torn_down_by = 0;
};
std::deque<GoneWindow> gone_windows;  // UI thread only: the filter and Xlib's hook run there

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

// Whether GDK holds `xid` as a window of ours that the desk itself has not destroyed.
bool standing_window_of_ours(GdkDisplay* display, unsigned long xid) {
    GdkWindow* window = gdk_x11_window_lookup_for_display(display, xid);
    return window != nullptr && !gdk_window_is_destroyed(window);
}

bool in_span(unsigned long serial, unsigned long after, unsigned long until) {
    return serial > after && (until == 0 || serial <= until);
}

// Whether `error` went with a window destroyed from outside: it names such a window, or its
// request came in the span that window's end left. A DestroyNotify that Xlib has queued but GDK
// not yet read counts as well: errors and events arrive in order, so the error of a request made
// after the window had gone comes after its DestroyNotify. Reads Xlib's queue without a request.
bool went_with_gone_window(Display* x, const XErrorEvent& error) {
    // A BadDrawable may name a pixmap that failed to be made, as the others may; a BadWindow
    // names a window, which the DestroyNotify names too.
    const bool names_a_window = error.error_code == BadWindow;
    for (const GoneWindow& gone : gone_windows) {
        if (error.resourceid == gone.xid) return true;
        if (!names_a_window && in_span(error.serial, gone.destroyed_after, gone.torn_down_by)) return true;
    }
    GdkDisplay* display = gdk_x11_lookup_xdisplay(x);
    if (display == nullptr) return false;
    for (const _XQEvent* queued = x->head; queued != nullptr; queued = queued->next) {
        const XEvent& event = queued->event;
        if (event.type != DestroyNotify || !standing_window_of_ours(display, event.xdestroywindow.window)) continue;
        if (error.resourceid == event.xdestroywindow.window) return true;
        if (!names_a_window && in_span(error.serial, event.xany.serial, 0)) return true;
    }
    return false;
}

// Xlib asks before it hands an error to the error handler: false keeps it from the handler. Runs
// inside Xlib with the display locked, so it makes no X request. An error of these kinds that
// went with no window destroyed from outside is the desk's own fault on a resource it still
// holds: it is logged as an error with its request, and the desk goes on.
Bool report_unless_gone(Display* x, XErrorEvent* error, xError*) {
    const char* name = gone_resource_error(error->error_code);
    if (name == nullptr) return True;
    if (went_with_gone_window(x, *error)) {
        TLOG_DEBUG_LIMITED_EVERY(x11_log_target, 1, std::chrono::seconds(1),
                                 "x11: {} on {:#x} (request {}.{}) ignored: it went with a window destroyed from outside",
                                 name, error->resourceid, static_cast<int>(error->request_code),
                                 static_cast<int>(error->minor_code));
    } else {
        TLOG_ERROR_LIMITED(x11_log_target, "x11: {} on {:#x} (request {}.{}), which went with no window destroyed from outside",
                           name, error->resourceid, static_cast<int>(error->request_code),
                           static_cast<int>(error->minor_code));
    }
    return False;
}

void remember_gone(unsigned long xid, unsigned long destroyed_after, unsigned long torn_down_by) {
    if (gone_windows.size() == gone_windows_kept) gone_windows.pop_front();
    gone_windows.push_back({xid, destroyed_after, torn_down_by});
}

// Before GDK reads a DestroyNotify: a window of ours that GDK still counts as there was destroyed
// from outside, and is remembered with the span of requests that may fail for it. A toplevel's
// widget goes now, while its GDK window (and that window's frame clock) still stands; GDK then
// finds the window destroyed and only forgets it.
GdkFilterReturn destroy_before_gdk(GdkXEvent* native, GdkEvent*, gpointer data) {
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type != DestroyNotify) return GDK_FILTER_CONTINUE;
    auto* display = static_cast<GdkDisplay*>(data);
    const Window xid = event->xdestroywindow.window;
    // Destroyed by the desk itself: GDK marked it before it asked the X server.
    if (!standing_window_of_ours(display, xid)) return GDK_FILTER_CONTINUE;
    GdkWindow* window = gdk_x11_window_lookup_for_display(display, xid);
    gpointer owner = nullptr;
    gdk_window_get_user_data(window, &owner);
    Display* x = gdk_x11_display_get_xdisplay(display);
    if (owner != nullptr && GTK_IS_WIDGET(owner) && gtk_widget_is_toplevel(GTK_WIDGET(owner))) {
        TLOG_INFO(x11_log_target, "x11: window {:#x} was destroyed from outside: it is closed", xid);
        gtk_widget_destroy(GTK_WIDGET(owner));
    }
    remember_gone(xid, event->xany.serial, NextRequest(x) - 1);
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
