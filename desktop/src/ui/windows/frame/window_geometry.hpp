#pragma once
// Where a secondary window goes and how large it is, as pure arithmetic over a reference
// window's client area (the main window, or the window that asked): at least 80 % of that area,
// centred over it. Coordinates are physical screen pixels; sizes of new windows are logical.
#include <cstdint>
#include <optional>

#include "ui/windows/main/placement.hpp"

namespace tolvane::ui::windows::frame {

using main::ScreenPoint;
using main::ScreenRect;

struct LogicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// A window's client area on the screen: its top-left and size in physical pixels, its scale
// factor, and the offset of the client origin from the outer window's top-left (the frame).
struct ClientGeometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double scale = 1.0;
    std::int32_t frame_left = 0;
    std::int32_t frame_top = 0;
    friend bool operator==(const ClientGeometry&, const ClientGeometry&) = default;
};

// Per dimension the larger of `wanted` and 80 % (rounded half away from zero) of the reference's
// client area in logical pixels.
LogicalSize size_from_reference(const ClientGeometry& reference, LogicalSize wanted);

// The outer top-left that centres a new window of logical size `size` over the reference's
// client area (the new window's frame is not known yet, so the reference's stands in).
ScreenPoint position_centred_on(const ClientGeometry& reference, LogicalSize size);

// The outer top-left that centres an existing window (its real client size and frame) over the
// reference's client area.
ScreenPoint centred_over(const ClientGeometry& reference, const ClientGeometry& window);

// Where a window whose outer rectangle is `window` goes so that it lies inside `area` (the work
// area of the main window's monitor): moved in only as far as it must, and a window larger than
// the area keeps its top-left corner inside it (its title bar stays reachable). When it would
// cover `keep_clear` (the main window's menu bar) it goes below that rectangle, or else above
// it, where the window still fits the area; where neither fits it stays where it was put.
ScreenPoint kept_in(const ScreenRect& area, const ScreenRect& window, const std::optional<ScreenRect>& keep_clear);

}  // namespace tolvane::ui::windows::frame
