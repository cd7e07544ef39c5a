/*
 * Centres the main window on the primary monitor and finishes the steps due before it is first
 * shown. The position is worked out by a pure function, while the window is reached through an
 * interface that may have no size or monitor to report; it then stays where it is.
 */
#include "ui/windows/main/placement.hpp"

#include "process/menu.hpp"
#include "process/startup.hpp"

namespace tolvane::ui::windows::main {

std::optional<ScreenPoint> centred_position(const std::optional<ScreenRect>& monitor, std::int32_t window_width,
                                            std::int32_t window_height) {
    if (!monitor || monitor->width <= 0 || monitor->height <= 0) return std::nullopt;
    // 64-bit in between: a huge window beside a huge monitor must not overflow before the halving.
    auto axis = [](std::int32_t origin, std::int32_t space, std::int32_t size) {
        // On a monitor at 1920 that is 1920 wide, a 1280 window gets offset 320 and lands at 2240.
        // A window larger than the monitor gets a negative offset and sticks out on both sides.
        const std::int64_t offset = (static_cast<std::int64_t>(space) - size) / 2;  // truncates toward zero
        return static_cast<std::int32_t>(origin + offset);
    };
    return ScreenPoint{axis(monitor->x, monitor->width, window_width), axis(monitor->y, monitor->height, window_height)};
}

void place_on_primary_monitor(PlacementWindow& window) {
    const auto outer = window.outer_rect();
    if (!outer) return;
    if (auto position = centred_position(window.primary_monitor(), outer->width, outer->height)) {
        window.move_outer_to(*position);
    }
}

void place_for_first_show(PlacementWindow& window) {
    place_on_primary_monitor(window);
    // Centred again once framed, as the outer size may have grown by the frame. The callback uses
    // the window it is handed and captures nothing, since the caller's placement object may be
    // gone by then.
    window.when_framed([](PlacementWindow& framed) { place_on_primary_monitor(framed); });
}

void prepare_first_show(webview_shell::WebviewHost& window, const std::vector<std::filesystem::path>& recent_projects) {
    if (auto placement = gtk_placement_window(window)) place_for_first_show(*placement);
    menu::rebuild_recent_menu(window, recent_projects);
    // Set last, so whoever sees the flag finds the placement and the recent menu already done.
    startup::main_window_built.exchange(true);
}

}  // namespace tolvane::ui::windows::main
