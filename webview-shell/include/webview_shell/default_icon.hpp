#pragma once
// The built-in window icon: the desk's artwork, 460 x 460 pixels of 8-bit red, green, blue and
// alpha, embedded as a PNG (webview-shell/assets/tolvane-icon.png, drawn by scripts/draw-icon).
// Every window the shell builds shows it; the desk also installs it for its desktop entry.
// Plain data, any thread.
#include <string_view>

namespace webview_shell {

inline constexpr int default_icon_size = 460;

std::string_view default_icon_png() noexcept;

}  // namespace webview_shell
