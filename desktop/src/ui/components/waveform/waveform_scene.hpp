#pragma once
// Where the waveform editor's scene puts its pieces, apart from the waveform shape: the track's
// edit points (start, end, fade ends) and which of their shadings, triangles and lines show, the
// part of the content the drawing shows, the three text labels' boxes, the scrollbar's thumb and
// the root's class. Label sizes come from character counts (7 px a character plus 12, 18 px a
// line); no text is measured in the page. Pure functions.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/duration.hpp"

namespace tolvane::ui::components::waveform {

// x of the track's edit points in content px: start ≤ fade-in end ≤ end and start ≤ fade-out
// start ≤ end (the two fades are not limited by each other).
struct EditPoints {
    float start_x = 0;
    float end_x = 0;
    float fade_in_end_x = 0;
    float fade_out_start_x = 0;
    friend bool operator==(const EditPoints&, const EditPoints&) = default;
};

struct TrackTimes {
    core::Duration start;
    core::Duration end;  // zero: the end of the file
    core::Duration fadein;
    core::Duration fadeout;
};

// None (nothing of the trims drawn) while the drawing has no height or the file no length (not
// analysed). `content_width` as the drawing uses it, in single precision.
std::optional<EditPoints> edit_points(const TrackTimes& times, float file_length_s, float content_width,
                                      float height);

// Which trim and fade marks show: the shadings and boundary lines where there is something to
// shade (more than half a pixel), the triangles where a fade is that long.
struct TrimMarks {
    bool start = false;
    bool end = false;
    bool fade_in = false;
    bool fade_out = false;
    friend bool operator==(const TrimMarks&, const TrimMarks&) = default;
};
TrimMarks trim_marks(const EditPoints& points, float content_width);

// The content x at the drawing's left edge: the scroll offset truncated, less the 7 px margin.
std::int32_t drawing_left(double scroll);

// A label box: its width from the longest line's character count (12 px for no line) and half
// of it, truncated.
struct LabelWidth {
    std::int32_t width = 12;
    std::int32_t half = 6;
};
LabelWidth label_width(std::size_t longest_line_chars);

// The hover readout: a line at the pointer and a box above, kept 2 px inside the view (centred on
// the pointer when the box is wider than the view).
struct HoverBox {
    std::int32_t line_x = 0;
    std::int32_t box_x = 0;
    std::int32_t centre = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const HoverBox&, const HoverBox&) = default;
};
HoverBox hover_box(float pointer_x, std::size_t lines, std::size_t longest_line_chars, std::int32_t left,
                   std::uint64_t view_width);

// The left edge of a marker's time label: 9 px right of the marker line, kept 2 px inside the
// view, its left edge 2 px inside when it is wider than the view.
std::int32_t marker_label_left(float marker_x, std::int32_t width, std::int32_t left, std::uint64_t view_width);

// The drag label: below the pointer near the top edge, above it elsewhere; not kept in the view.
struct DragBox {
    std::int32_t x = 0;  // the box's left edge
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t text_x = 0;
    std::int32_t text_y = 0;
    friend bool operator==(const DragBox&, const DragBox&) = default;
};
DragBox drag_box(double x, float y, std::size_t text_chars);

// The scrollbar's thumb; none while the content is not wider than the view.
struct Thumb {
    double left = 0;
    double width = 0;
    friend bool operator==(const Thumb&, const Thumb&) = default;
};
std::optional<Thumb> scrollbar_thumb(std::uint64_t view_width, double zoom, double scroll);

// "waveform touch-drag {playing} {dragging} {modifier}": the modifier word gives the cursor for
// Ctrl (1), Alt (2) and Alt with Shift (3).
std::string root_class(bool playing, bool dragging, std::uint8_t modifier_mode);

}  // namespace tolvane::ui::components::waveform
