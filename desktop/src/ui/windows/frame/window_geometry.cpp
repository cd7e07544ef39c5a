#include "ui/windows/frame/window_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvane::ui::windows::frame {
namespace {

// Rounded half away from zero into the 32-bit signed range; a value that is not a number is 0.
std::int32_t to_int32(double value) {
    if (std::isnan(value)) return 0;
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::round(value), low, high));
}

double usable_scale(double scale) { return scale > 0 && std::isfinite(scale) ? scale : 1.0; }

std::uint32_t at_least(std::uint32_t wanted, double logical_extent) {
    const std::int64_t share = to_int32(logical_extent * 0.8);
    return static_cast<std::uint32_t>(std::max<std::int64_t>(wanted, share));
}

ScreenPoint centre(const ClientGeometry& reference, double width, double height, std::int32_t frame_left,
                   std::int32_t frame_top) {
    return ScreenPoint{to_int32(reference.x + reference.width / 2.0 - width / 2.0 - frame_left),
                       to_int32(reference.y + reference.height / 2.0 - height / 2.0 - frame_top)};
}

}  // namespace

LogicalSize size_from_reference(const ClientGeometry& reference, LogicalSize wanted) {
    const double scale = usable_scale(reference.scale);
    return LogicalSize{at_least(wanted.width, reference.width / scale), at_least(wanted.height, reference.height / scale)};
}

ScreenPoint position_centred_on(const ClientGeometry& reference, LogicalSize size) {
    const double scale = usable_scale(reference.scale);
    const double width = std::max(1.0, std::round(size.width * scale));
    const double height = std::max(1.0, std::round(size.height * scale));
    return centre(reference, width, height, reference.frame_left, reference.frame_top);
}

ScreenPoint centred_over(const ClientGeometry& reference, const ClientGeometry& window) {
    return centre(reference, window.width, window.height, window.frame_left, window.frame_top);
}

}  // namespace tolvane::ui::windows::frame
