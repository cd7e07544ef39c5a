#pragma once
// Windows destroyed from outside on X11: a window manager's kill, `xdotool windowclose`, a window
// manager that crashes and takes its clients' windows with it. The X server destroys the window
// at once; the desk learns of it only when it reads the DestroyNotify, and until then it may
// still draw into it or set its properties. Each such request fails with an error (BadWindow,
// BadDrawable, ...), and GDK's own error handler ends the process on any error it did not trap,
// the show with it. And GTK, left to itself, tears down a toplevel whose GDK window it has already
// marked destroyed, which reaches for a frame clock that has gone (two GLib criticals per window).
//
// So on an X11 display the desk:
//   - takes a window's DestroyNotify before GDK does, and destroys the window's widget while its
//     GDK window still stands, as closing it would: "destroy" reaches its owner as for any close,
//     and the log says it in one line;
//   - ignores the errors that name a resource which went with such a window (the window, a pixmap
//     or picture drawn from it, a GC made on it), in one debug line a second at most: an error
//     that names the window, or one whose request the X server read after it destroyed the window
//     and the desk sent before it had torn the window down (a pixmap that failed to be made on it
//     has an id no event names);
//   - logs as an error, with its request's codes, an error of those same kinds (BadWindow,
//     BadDrawable, BadPixmap, BadGC, BadPicture) that went with no such window: the desk's own
//     fault on a resource it still holds, which ends nothing. Every other X error (a bad value, a
//     bad match, an allocation that failed) still ends the process as GDK decides: it says the
//     program itself asked for something wrong.
// Ignored errors never reach GDK's traps either: a trapped request on a gone window reads as done.
// Xlib reads them before any handler, on the display of GDK, so an error that arrives while GDK
// has a trap of its own pushed is caught too.
//
// UI thread only; once, after GTK is started. Does nothing on another backend.
#include <gdk/gdk.h>

namespace webview_shell {

void survive_windows_destroyed_from_outside(GdkDisplay* display);

}  // namespace webview_shell
