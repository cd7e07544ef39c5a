#pragma once
// The waveform editor's view geometry: the drawing area measured from its content element, the
// zoomed content's width, the one mapping between file time and horizontal position, the scroll
// offset kept in range and re-centred on a zoom change, and where the played part of the file is.
//
// Content x is in CSS pixels of the zoomed content: 0 at the start of the file, the content width
// at its end. The view shows content x from the scroll offset to the offset plus the view width.
// Pure functions; the component keeps the values in its state cells.
#include <cstdint>
#include <optional>

#include "core/duration.hpp"

namespace tolvane::ui::components::waveform {

// The zoom factor's range: 1 shows the whole file across the view.
inline constexpr double min_zoom = 1;
inline constexpr double max_zoom = 32;

// The drawing area: the content element less 7 px on each side (the drawing shows 7 px of content
// beyond each edge of the view).
struct MeasuredView {
    std::uint64_t width = 0;  // px, at least 1
    float height = 0;
    double left = 0;  // page x of the area's left edge
    double top = 0;   // page y of the content element
    friend bool operator==(const MeasuredView&, const MeasuredView&) = default;
};

// From the content element's page rectangle; none while it is hidden or collapsed.
std::optional<MeasuredView> measured_view(double x, double y, double width, double height);

// max(view width × zoom, 1).
double content_width(std::uint64_t view_width, double zoom);

// max(zoom × view width − view width, 0).
double largest_scroll(std::uint64_t view_width, double zoom);

// The scroll offset to draw with: after a zoom change (from `last_zoom`) the offset that keeps the
// content at the centre of the view there, within range; otherwise `scroll` as it is.
double view_scroll(double scroll, std::uint64_t view_width, double zoom, double last_zoom);

// What the effect after a render stores: the re-centred offset and the new zoom after a zoom
// change, the largest offset when the scroll has gone past it, else nothing.
struct ScrollStore {
    std::optional<double> scroll;
    std::optional<double> last_zoom;
    friend bool operator==(const ScrollStore&, const ScrollStore&) = default;
};
ScrollStore keep_scroll_in_range(double scroll, std::uint64_t view_width, double zoom, double last_zoom);

// A wheel event's delta in px: lines are 20 px, pages the view's width.
enum class WheelUnit : std::uint8_t { pixels = 0, lines = 1, pages = 2 };
double wheel_pixels(double delta, WheelUnit unit, std::uint64_t view_width);

// What a wheel turn over the content writes. With Ctrl or Meta it zooms about the pointer (the
// content under it stays there unless the offset meets an end) and also stores the new zoom as the
// one the scroll was adjusted for; at the ends of the zoom range it writes nothing. Otherwise both
// axes scroll the view, within range, written on every event.
struct ViewWrite {
    std::optional<double> zoom;
    std::optional<double> last_zoom;
    std::optional<double> scroll;
    friend bool operator==(const ViewWrite&, const ViewWrite&) = default;
};
ViewWrite wheel_turn(double dx_px, double dy_px, bool zoom_modifier, double client_x, double view_left,
                     std::uint64_t view_width, double zoom, double scroll);

// A press at `x` along the scrollbar's track: the scroll that centres the thumb there, within the
// track's ends; none when the content is not scrollable.
std::optional<double> scrollbar_track_scroll(double x, std::uint64_t view_width, double zoom);

// A duration in seconds as the drawing uses it: whole seconds plus nanoseconds, in single precision.
float seconds_f32(core::Duration t);

// t / length × content width, in single precision as the drawing uses it; 0 for a zero length.
float time_to_x(core::Duration t, float length_s, float content_width);

// The content x of a page x, within the content.
double content_x(double page_x, double view_left, double scroll, double content_width);

// The file time at content x (within [0, length], to the nearest nanosecond).
core::Duration time_at(double content_x, double content_width, double file_length_s);

// The file time under a page x: time_at of its content x.
core::Duration page_x_to_time(double page_x, double view_left, double scroll, double content_width,
                              core::Duration length);

// Where the played part's clip starts and how wide it is when the whole of it has been heard.
struct PlayedPart {
    float x = 0;
    float width = 0;
    friend bool operator==(const PlayedPart&, const PlayedPart&) = default;
};
struct Segment {
    float start = 0;  // fractions of the file
    float end = 1;
    friend bool operator==(const Segment&, const Segment&) = default;
};
struct TrimmedRange {
    float start_x = 0;
    float end_x = 0;
};
// The live segment while the track plays; else the trimmed range where the edit points exist;
// else the whole content.
PlayedPart played_part(std::optional<Segment> segment, std::optional<TrimmedRange> trimmed, float content_width);

}  // namespace tolvane::ui::components::waveform
