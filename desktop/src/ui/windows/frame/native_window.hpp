#pragma once
// A secondary window's native side as the openers need it: its client geometry, moving it, when
// it is framed, and bringing it forward. The GTK form is behind the factory; tests use a double.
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

// Moves `window` so that its client area is centred over `reference`'s; nothing when either
// geometry is unknown.
void centre_over_window(NativeWindow& window, NativeWindow& reference);

// centre_over_window once `window` is framed: a new window is still hidden, and centring it then
// would take its frame for nothing, so that under a window manager its client area would land off
// centre by the frame's size.
void centre_once_framed(NativeWindow& window, std::shared_ptr<NativeWindow> reference);

}  // namespace tolvane::ui::windows::frame
