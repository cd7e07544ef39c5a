/*
 * Works out where trims, labels and the scrollbar thumb go, as pure functions of times, scroll,
 * zoom and view size. edit_points feeds trim_marks, label_width sizes the three kinds of label
 * box, and the left edge drawing_left gives is what the label functions expect as left. Label
 * positions end as whole pixels through one saturating conversion.
 */
#include "ui/components/waveform/waveform_scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "ui/components/waveform/waveform_geometry.hpp"

namespace tolvane::ui::components::waveform {

namespace {

// Toward zero, saturating at the 32-bit limits; NaN gives 0.
std::int32_t whole(double v) {
    // These tests come before the cast because casting NaN or an out-of-range double to an integer
    // is undefined.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::int32_t drawing_width(std::uint64_t view_width) {
    return whole(static_cast<double>(view_width) + 14);
}

}  // namespace

std::optional<EditPoints> edit_points(const TrackTimes& times, float file_length_s, float content_width,
                                      float height) {
    // Either zero leaves nothing to scale by.
    if (height == 0 || file_length_s == 0) return std::nullopt;
    const auto px = [&](core::Duration t) { return time_to_x(t, file_length_s, content_width); };
    EditPoints p;
    // An end time of zero means no end is set. The end is settled first because the other points
    // are limited by it.
    p.end_x = times.end.is_zero() ? content_width : std::min(px(times.end), content_width);
    p.start_x = std::min(px(times.start), p.end_x);
    // Fades are lengths, measured inward from the trims. At 100 px per second, start 2 s, end 8 s,
    // fade-in 1 s and fade-out 3 s give 200, 800, 300 and 500. Long fades may overlap.
    p.fade_in_end_x = std::min(p.start_x + px(times.fadein), p.end_x);
    p.fade_out_start_x = std::max(p.end_x - px(times.fadeout), p.start_x);
    return p;
}

TrimMarks trim_marks(const EditPoints& p, float content_width) {
    // Offsets of half a pixel or less count as rounding and draw no mark.
    return TrimMarks{p.start_x > 0.5f, content_width - 0.5f > p.end_x, p.fade_in_end_x > p.start_x + 0.5f,
                     p.end_x - 0.5f > p.fade_out_start_x};
}

std::int32_t drawing_left(double scroll) {
    const std::int32_t s = whole(std::trunc(scroll));
    // Subtracting 7 this close to the minimum would overflow.
    return s < std::numeric_limits<std::int32_t>::min() + 7 ? std::numeric_limits<std::int32_t>::min() : s - 7;
}

LabelWidth label_width(std::size_t longest_line_chars) {
    // Ten characters give 82 px and a half of 41.
    const std::int32_t width = whole(7.0 * static_cast<double>(longest_line_chars) + 12);
    return LabelWidth{width, width / 2};
}

HoverBox hover_box(float pointer_x, std::size_t lines, std::size_t longest_line_chars, std::int32_t left,
                   std::uint64_t view_width) {
    const LabelWidth w = label_width(lines == 0 ? 0 : longest_line_chars);
    const std::int32_t ix = whole(pointer_x);
    // 64-bit sums cannot overflow on a saturated left. For left -7, view 800 and ten characters
    // the centre stays within 36 to 764.
    const std::int64_t lo = std::int64_t{left} + w.half + 2;
    const std::int64_t hi = std::int64_t{left} - 2 + drawing_width(view_width) - w.half;
    // In a view too narrow for the box the bounds cross, which std::clamp does not allow, so the
    // pointer's x is used.
    const auto centre = static_cast<std::int32_t>(lo < hi ? std::clamp<std::int64_t>(ix, lo, hi) : ix);
    return HoverBox{ix, centre - w.half, centre, w.width,
                    static_cast<std::int32_t>(18 * std::max<std::size_t>(lines, 1))};
}

std::int32_t marker_label_left(float marker_x, std::int32_t width, std::int32_t left, std::uint64_t view_width) {
    const std::int64_t right = std::int64_t{left} - 2 + drawing_width(view_width) - width;
    const std::int64_t at = std::min<std::int64_t>(whole(static_cast<double>(marker_x) + 5 + 4), right);
    // The left limit is applied last, so a label wider than the view keeps its beginning visible.
    return static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{left} + 2, at));
}

DragBox drag_box(double x, float y, std::size_t text_chars) {
    const LabelWidth w = label_width(text_chars);
    const std::int32_t ix = whole(x);
    // Above the point the 18 px box ends 8 px short of it; under 28 px from the top it goes 8 px
    // below instead.
    const std::int32_t iy = whole(y < 28 ? y + 8 : y - 26);
    return DragBox{ix - w.half, iy, w.width, ix, iy + 13};
}

std::optional<Thumb> scrollbar_thumb(std::uint64_t view_width, double zoom, double scroll) {
    const double w = static_cast<double>(view_width);
    const double content = std::max(w * zoom, 1.0);
    const double largest = std::max(content - w, 0.0);
    // Written negated so that a NaN zoom gives no thumb either.
    if (!(largest > 0)) return std::nullopt;
    // View 800 at zoom 2 gives a 400 px thumb; scroll 400 of 800 puts it at 200.
    const double width = std::max(w / content * w, 20.0);
    return Thumb{(w - width) * scroll / largest, width};
}

std::string root_class(bool playing, bool dragging, std::uint8_t modifier_mode) {
    // Other modes add no class.
    const char* modifier = modifier_mode == 1   ? "wf-mod-ctrl"
                           : modifier_mode == 2 ? "wf-mod-meta"
                           : modifier_mode == 3 ? "wf-mod-alt"
                                                : "";
    return fmt::format("waveform touch-drag {} {} {}", playing ? "playing" : "", dragging ? "waveform-dragging" : "",
                       modifier);
}

}  // namespace tolvane::ui::components::waveform
