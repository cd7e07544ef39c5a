/*
 * Maps between page x, content x and file time, and works out zoom, scroll and scrollbar values
 * for the waveform view. A page x goes through content_x and then time_at to become a time, while
 * time_to_x goes the other way for drawing. Zoom changes take two routes: wheel_turn anchors the
 * content under the pointer and returns the new zoom as last_zoom too, while view_scroll and
 * keep_scroll_in_range re-centre when zoom and last_zoom differ. The functions hold no state, so
 * callers store the results.
 */
#include "ui/components/waveform/waveform_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "engine/analytics/waveform.hpp"

namespace tolvane::ui::components::waveform {

namespace {

double re_centred(double scroll, double width, double zoom, double last_zoom) {
    // Scales the content x at the middle of the view, then steps back half a view. With width 100,
    // scroll 100 and zoom going from 2 to 4, (100 + 50) * 4 / 2 - 50 = 250, inside the largest
    // offset of 300.
    const double centred = std::max((scroll + 0.5 * width) * zoom / last_zoom - 0.5 * width, 0.0);
    return std::min(centred, std::max(zoom * width - width, 0.0));
}

bool zoom_changed(double zoom, double last_zoom) { return std::fabs(zoom - last_zoom) > 1e-10; }

}  // namespace

std::optional<MeasuredView> measured_view(double x, double y, double width, double height) {
    if (!(width > 0) || !(height > 0)) return std::nullopt;
    // At least 1 px is kept, so an element narrower than the two 7 px margins still gives a usable
    // width.
    const std::uint64_t area = engine::analytics::to_unsigned_saturating(std::max(width - 14, 1.0));
    return MeasuredView{area, static_cast<float>(height), x + 7, y};
}

double content_width(std::uint64_t view_width, double zoom) {
    return std::max(static_cast<double>(view_width) * zoom, 1.0);
}

double largest_scroll(std::uint64_t view_width, double zoom) {
    const double w = static_cast<double>(view_width);
    return std::max(zoom * w - w, 0.0);
}

double view_scroll(double scroll, std::uint64_t view_width, double zoom, double last_zoom) {
    if (!zoom_changed(zoom, last_zoom)) return scroll;
    return re_centred(scroll, static_cast<double>(view_width), zoom, last_zoom);
}

ScrollStore keep_scroll_in_range(double scroll, std::uint64_t view_width, double zoom, double last_zoom) {
    if (zoom_changed(zoom, last_zoom))
        return ScrollStore{re_centred(scroll, static_cast<double>(view_width), zoom, last_zoom), zoom};
    // A width of 0 means nothing has been measured yet; without this check the largest offset
    // would be 0 and a stored scroll would be lost.
    if (view_width != 0 && scroll > largest_scroll(view_width, zoom))
        return ScrollStore{largest_scroll(view_width, zoom), std::nullopt};
    return {};
}

double wheel_pixels(double delta, WheelUnit unit, std::uint64_t view_width) {
    switch (unit) {
        case WheelUnit::lines: return delta * 20;
        case WheelUnit::pages: return delta * static_cast<double>(view_width);
        case WheelUnit::pixels: break;
    }
    return delta;
}

ViewWrite wheel_turn(double dx_px, double dy_px, bool zoom_modifier, double client_x, double view_left,
                     std::uint64_t view_width, double zoom, double scroll) {
    const double w = static_cast<double>(view_width);
    if (zoom_modifier) {
        // The exponential makes equal turns multiply the zoom by equal factors: -100 px gives a
        // factor of about 1.65, and +100 px undoes it unless a limit was met.
        const double next = std::min(max_zoom, std::max(min_zoom, zoom * std::exp(-0.005 * dy_px)));
        if (std::fabs(next - zoom) < 1e-10) return {};
        const double p = std::min(w, std::max(client_x - view_left, 0.0));
        // Keeps the content under the pointer in place: from zoom 1 to 2 with scroll 0 and p 30,
        // (0 + 30) * 2 / 1 - 30 = 30, so content x 60 is then drawn at 30.
        const double anchored = std::max((scroll + p) * next / zoom - p, 0.0);
        return ViewWrite{next, next, std::min(std::max(next * w - w, 0.0), anchored)};
    }
    return ViewWrite{std::nullopt, std::nullopt,
                     std::min(largest_scroll(view_width, zoom), std::max(scroll + dx_px + dy_px, 0.0))};
}

std::optional<double> scrollbar_track_scroll(double x, std::uint64_t view_width, double zoom) {
    const double w = static_cast<double>(view_width);
    const double content = std::max(w * zoom, 1.0);
    const double overflow = std::max(content - w, 0.0);
    if (!(overflow > 0)) return std::nullopt;
    // The thumb is the view's share of the content, but at least 20 px. For width 400 at zoom 4 it
    // is 100, travel is 300 and overflow 1200, so a press at x 200 gives (200 - 50) / 300 * 1200 =
    // 600.
    const double thumb = std::max(w / content * w, 20.0);
    const double travel = w - thumb;
    if (!(travel > 0)) return std::nullopt;
    return std::min(overflow, std::max(0.0, (x - thumb / 2) / travel * overflow));
}

float seconds_f32(core::Duration t) {
    return static_cast<float>(t.secs) + static_cast<float>(t.nanos) / 1000000000.0f;
}

float time_to_x(core::Duration t, float length_s, float content_width) {
    if (length_s == 0) return 0;
    return seconds_f32(t) / length_s * content_width;
}

double content_x(double page_x, double view_left, double scroll, double content_width) {
    return std::clamp(page_x - view_left + scroll, 0.0, content_width);
}

core::Duration time_at(double cx, double content_width, double file_length_s) {
    // The clamp comes before the conversion, so rounding at the right edge can't give a time past
    // the file's length.
    return core::Duration::from_secs_f64(std::clamp(cx / content_width * file_length_s, 0.0, file_length_s));
}

core::Duration page_x_to_time(double page_x, double view_left, double scroll, double content_width,
                              core::Duration length) {
    return time_at(content_x(page_x, view_left, scroll, content_width), content_width, length.as_secs_f64());
}

PlayedPart played_part(std::optional<Segment> segment, std::optional<TrimmedRange> trimmed, float content_width) {
    if (segment)
        return PlayedPart{segment->start * content_width,
                          std::max((segment->end - segment->start) * content_width, 0.0f)};
    if (trimmed) return PlayedPart{trimmed->start_x, trimmed->end_x - trimmed->start_x};
    return PlayedPart{0, content_width};
}

}  // namespace tolvane::ui::components::waveform
