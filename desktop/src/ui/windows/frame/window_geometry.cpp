/*
 * Computes sizes and positions from plain numbers, without calling the windowing system. Both
 * centring functions go through one formula, and kept_in then corrects an outer rectangle against
 * a work area and a menu bar. Intermediate values are doubles or 64-bit integers, so sums near the
 * 32-bit limits do not overflow before they are narrowed. No state is kept between calls.
 */
#include "ui/windows/frame/window_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvane::ui::windows::frame {
namespace {

// Rounded half away from zero into the 32-bit signed range; a value that is not a number is 0.
std::int32_t to_int32(double value) {
    // Tested first because clamping lets NaN through, and converting it to an integer is
    // undefined.
    if (std::isnan(value)) return 0;
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // Clamped while still a double, since an out-of-range conversion is undefined: 2.5 gives 3,
    // -2.5 gives -3 and 3e9 gives 2147483647.
    return static_cast<std::int32_t>(std::clamp(std::round(value), low, high));
}

// Zero, negative, infinite and NaN scales become 1, so callers can divide by the result.
double usable_scale(double scale) { return scale > 0 && std::isfinite(scale) ? scale : 1.0; }

std::uint32_t at_least(std::uint32_t wanted, double logical_extent) {
    // For an extent of 1000 the share is 800: a wanted 600 grows to 800, a wanted 900 stays. The
    // 64-bit type holds both the unsigned and the signed operand.
    const std::int64_t share = to_int32(logical_extent * 0.8);
    return static_cast<std::uint32_t>(std::max<std::int64_t>(wanted, share));
}

ScreenPoint centre(const ClientGeometry& reference, double width, double height, std::int32_t frame_left,
                   std::int32_t frame_top) {
    // Subtracting the frame turns a client corner into an outer one. Reference x 100 and width
    // 1000, window width 600 and frame_left 10 give 290, so the client area starts at 300.
    return ScreenPoint{to_int32(reference.x + reference.width / 2.0 - width / 2.0 - frame_left),
                       to_int32(reference.y + reference.height / 2.0 - height / 2.0 - frame_top)};
}

// Along one axis: the start that keeps [start, start + extent) inside [low, low + room), or
// `low` when it is larger.
std::int32_t kept_between(std::int64_t start, std::int64_t extent, std::int64_t low, std::int64_t room) {
    // With low 0, room 1080 and extent 400 the last start is 680, so 900 becomes 680. An extent of
    // 1200 makes it -120, below low, and the result is 0.
    const std::int64_t high = low + room - extent;
    return static_cast<std::int32_t>(high < low ? low : std::clamp(start, low, high));
}

ScreenRect moved_to(const ScreenRect& r, ScreenPoint at) { return ScreenRect{at.x, at.y, r.width, r.height}; }

bool overlap(const ScreenRect& a, const ScreenRect& b) {
    // Strict comparisons: rectangles that only touch do not overlap, so a window directly below
    // the menu bar is clear of it.
    return std::int64_t{a.x} < std::int64_t{b.x} + b.width && std::int64_t{b.x} < std::int64_t{a.x} + a.width &&
           std::int64_t{a.y} < std::int64_t{b.y} + b.height && std::int64_t{b.y} < std::int64_t{a.y} + a.height;
}

bool inside(const ScreenRect& r, const ScreenRect& area) {
    // The far edges may coincide, so a window flush with the area's border still fits.
    return r.x >= area.x && r.y >= area.y && std::int64_t{r.x} + r.width <= std::int64_t{area.x} + area.width &&
           std::int64_t{r.y} + r.height <= std::int64_t{area.y} + area.height;
}

}  // namespace

LogicalSize size_from_reference(const ClientGeometry& reference, LogicalSize wanted) {
    const double scale = usable_scale(reference.scale);
    return LogicalSize{at_least(wanted.width, reference.width / scale), at_least(wanted.height, reference.height / scale)};
}

ScreenPoint position_centred_on(const ClientGeometry& reference, LogicalSize size) {
    const double scale = usable_scale(reference.scale);
    // At least one physical pixel, even for a logical size of 0.
    const double width = std::max(1.0, std::round(size.width * scale));
    const double height = std::max(1.0, std::round(size.height * scale));
    return centre(reference, width, height, reference.frame_left, reference.frame_top);
}

ScreenPoint centred_over(const ClientGeometry& reference, const ClientGeometry& window) {
    return centre(reference, window.width, window.height, window.frame_left, window.frame_top);
}

ScreenPoint kept_in(const ScreenRect& area, const ScreenRect& window, const std::optional<ScreenRect>& keep_clear) {
    const ScreenPoint in_area{kept_between(window.x, window.width, area.x, area.width),
                              kept_between(window.y, window.height, area.y, area.height)};
    if (!keep_clear || !overlap(moved_to(window, in_area), *keep_clear)) return in_area;
    // Only y changes. With a bar at y 30 and 25 high, a window put at y 40 moves to 55; the place
    // above is tried only when the one below does not fit the area.
    const ScreenPoint below{in_area.x, static_cast<std::int32_t>(std::int64_t{keep_clear->y} + keep_clear->height)};
    const ScreenPoint above{in_area.x, static_cast<std::int32_t>(std::int64_t{keep_clear->y} - window.height)};
    for (const ScreenPoint& at : {below, above})
        if (inside(moved_to(window, at), area)) return at;
    return in_area;
}

}  // namespace tolvane::ui::windows::frame
