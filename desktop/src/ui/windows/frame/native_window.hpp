#pragma once
// A secondary window's native side as the openers need it: its client geometry, its outer
// rectangle, its monitor's work area and its menu bar, moving it, when it is framed, and bringing
// it forward. The GTK form is behind the factory; tests use a double.
#include <functional>
#include <memory>
#include <optional>

#include "ui/windows/frame/window_geometry.hpp"
#include "webview_shell/host.hpp"

namespace tolvane::ui::windows::frame {

class NativeWindow {
public:
    virtual ~NativeWindow() = default;
    // None when the windowing system cannot tell (or cannot place windows, as on Wayland).
    virtual std::optional<ClientGeometry> client_geometry() = 0;
    // The window with its frame, physical pixels (before it is framed: its client area); none when
    // unknown.
    virtual std::optional<ScreenRect> outer_rect() = 0;
    // The work area (the monitor less the desktop's panels) of the monitor that holds the window;
    // none when unknown.
    virtual std::optional<ScreenRect> work_area() = 0;
    // The window's menu bar on the screen; none when it has none or it is not shown.
    virtual std::optional<ScreenRect> menu_bar() = 0;
    virtual void move_outer_to(ScreenPoint position) = 0;
    // Runs `then` with this window once a window manager could have framed it: when it is first on
    // the screen (at once when it already is). Until then its frame offset reads 0 whatever frame
    // it will get. Never when the window goes away first.
    virtual void when_framed(std::function<void(NativeWindow&)> then) = 0;
    virtual bool is_visible() = 0;
    virtual bool is_minimised() = 0;
    virtual bool is_foreground() = 0;
    virtual void present() = 0;
};

// The GTK window behind `window` (null when the host has no native window).
std::unique_ptr<NativeWindow> gtk_native_window(webview_shell::WebviewHost& window);

// Raises a window that is visible, not minimised and not already in front; a minimised or hidden
// window stays as it is.
void focus_window(NativeWindow& window);

// Moves `window` so that its client area is centred over `reference`'s, then as far as it must to
// lie in the work area of `main`'s monitor (kept_in). Without a reference the window stays where
// the system put it, moved only as far as it must to lie in that area and clear of `main`'s menu
// bar. A window centred over one placed low on the screen, or put by a window manager over the
// main window's menus, would otherwise open partly off the screen or hide them. Nothing when a
// geometry it needs is unknown.
void place_window(NativeWindow& window, NativeWindow* reference, NativeWindow& main);

// place_window once `window` is framed: a new window is still hidden, and centring it then would
// take its frame for nothing, so that under a window manager its client area would land off
// centre by the frame's size, and its outer size would not be known yet.
void place_once_framed(NativeWindow& window, std::shared_ptr<NativeWindow> reference, std::shared_ptr<NativeWindow> main);

}  // namespace tolvane::ui::windows::frame
