#pragma once
// The main window's first show: centred on the primary monitor (outer rectangle, physical
// pixels), the Open Recent submenu filled from the settings, and the start-up code told that the
// main window exists (files the system asks to open then go to the window, not the pending list).
// Runs once, on the root's first render, on the UI thread.
//
// A monitor whose rectangle is unknown or empty leaves the window where it is: centring on
// (0, 0, 0, 0) would put it half off the screen. On Wayland a window cannot place itself, so the
// GTK form never moves it there.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webview_shell/host.hpp"

namespace tolvane::ui::windows::main {

struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};
struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// monitor origin + (monitor size - window size) / 2 on each axis, 32-bit, truncating toward zero;
// none when the monitor is unknown or has no area.
std::optional<ScreenPoint> centred_position(const std::optional<ScreenRect>& monitor, std::int32_t window_width,
                                            std::int32_t window_height);

class PlacementWindow {
public:
    virtual ~PlacementWindow() = default;
    // None when the windowing system gives no primary monitor (or cannot place windows).
    virtual std::optional<ScreenRect> primary_monitor() = 0;
    virtual std::optional<ScreenRect> outer_rect() = 0;
    virtual void move_outer_to(ScreenPoint position) = 0;
    // Runs `then` with this window once a window manager could have framed it: when it is first on
    // the screen (at once when it already is). Until then the outer rectangle is the client area.
    virtual void when_framed(std::function<void(PlacementWindow&)> then) = 0;
};
// The GTK window behind `window` (null when the host has no native window).
std::unique_ptr<PlacementWindow> gtk_placement_window(webview_shell::WebviewHost& window);

// One attempt, no message: moves the window when both rectangles are known.
void place_on_primary_monitor(PlacementWindow& window);

// The first-show placement of a window that is still hidden: placed now, with its client size
// standing in for the outer one, and again once it is framed, with the outer size a window
// manager gave it (without one the second placement finds the window where the first put it).
void place_for_first_show(PlacementWindow& window);

// The fourth hook of the root's first render: placement, Open Recent, the built flag.
void prepare_first_show(webview_shell::WebviewHost& window, const std::vector<std::filesystem::path>& recent_projects);

}  // namespace tolvane::ui::windows::main
