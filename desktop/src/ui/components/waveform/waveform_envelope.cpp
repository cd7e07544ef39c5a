/*
 * Converts envelope levels between dB and drawing height, and turns a track's envelope points and
 * markers into content positions. envelope_screen_points makes the ScreenPoint list that both
 * envelope_polyline and envelope_segments take, so given one list the drawn line and its grab
 * pieces share their vertices. envelope_segments reads levels back from y through
 * envelope_level_at_y, the inverse of envelope_y within the scale. No state is kept between calls.
 */
#include "ui/components/waveform/waveform_envelope.hpp"

#include <algorithm>
#include <bit>

#include "ui/components/waveform/waveform_geometry.hpp"
#include "utility/number_text.hpp"

namespace tolvane::ui::components::waveform {

namespace {

constexpr float top_db = envelope_top_db;
constexpr float bottom_db = envelope_bottom_db;

void put_vertex(std::string& out, float x, float y) {
    if (!out.empty()) out += ' ';
    out += shared_ui::utility::shortest(x);
    out += ',';
    out += shared_ui::utility::shortest(y);
}

}  // namespace

float envelope_y(float level_db, float height) {
    const float mid = height / 2;
    // Half the height less the 7 px margin is the reach of each half of the scale. At height 114,
    // mid is 57 and r is 50: +6 dB lands at 57 - 6/12 * 50 = 32, and -15 dB at 57 + 15/30 * 50 =
    // 82. The two halves have different dB per pixel, hence the split at 0 dB.
    const float r = mid - 7;
    return level_db >= 0 ? mid - level_db / top_db * r : mid - level_db / -bottom_db * r;
}

float envelope_level_at_y(float y, float height) {
    const float mid = height / 2;
    const float r = mid - 7;
    float level = 0;
    // A drawing of 14 px or less leaves r at zero or below, so the end of the scale is returned
    // instead of dividing by r.
    if (y <= mid) level = r <= 0 ? top_db : (mid - y) * top_db / r;
    else level = r <= 0 ? bottom_db : (y - mid) * bottom_db / r;
    return std::clamp(level, bottom_db, top_db);
}

std::vector<ScreenPoint> envelope_screen_points(std::span<const engine::EnvelopePoint> points, float file_length_s,
                                                float content_width, float height) {
    std::vector<ScreenPoint> out;
    // The negated comparison also turns away a NaN length, which `<= 0` would let through to the
    // division.
    if (!(file_length_s > 0)) return out;
    out.reserve(points.size());
    for (const engine::EnvelopePoint& p : points)
        out.push_back(ScreenPoint{std::clamp(p.position / file_length_s * content_width, 0.0f, content_width),
                                  envelope_y(p.db, height)});
    return out;
}

std::string envelope_polyline(std::span<const ScreenPoint> points, float content_width) {
    std::string out;
    if (points.empty()) return out;
    put_vertex(out, -7, points.front().y);
    // With one point the two outer vertices already draw a flat line through it, so the point
    // itself is left out.
    if (points.size() >= 2)
        for (const ScreenPoint& p : points) put_vertex(out, p.x, p.y);
    put_vertex(out, content_width + 7, points.back().y);
    return out;
}

std::vector<EnvelopeSegment> envelope_segments(std::span<const ScreenPoint> points, float content_width,
                                               float height) {
    std::vector<EnvelopeSegment> out;
    if (points.empty()) return out;
    const auto level = [height](float y) { return envelope_level_at_y(y, height); };
    const std::size_t n = points.size();
    out.reserve(n + 1);
    const ScreenPoint& first = points[0];
    // The lead-in has no point at its left end, so level_a is a plain 0 and not a level read from
    // the line; the lead-out does the same with level_b.
    out.push_back(EnvelopeSegment{std::nullopt, 0, -7, first.y, first.x, first.y, 0, level(first.y)});
    for (std::size_t i = 0; i + 1 < n; ++i)
        out.push_back(EnvelopeSegment{i, i + 1, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y,
                                      level(points[i].y), level(points[i + 1].y)});
    const ScreenPoint& last = points[n - 1];
    out.push_back(
        EnvelopeSegment{n - 1, std::nullopt, last.x, last.y, content_width + 7, last.y, level(last.y), 0});
    return out;
}

std::vector<MarkerEntry> marker_display_list(std::span<const engine::TrackMarker> markers, float file_length_s,
                                             float content_width) {
    std::vector<MarkerEntry> out;
    if (!(file_length_s > 0)) return out;
    out.reserve(markers.size());
    for (std::size_t i = 0; i < markers.size(); ++i) {
        // Ids are the file's unsigned values, kept in a signed field.
        const auto id = std::bit_cast<std::uint32_t>(markers[i].id);
        out.push_back(MarkerEntry{i, id, time_to_x(markers[i].position, file_length_s, content_width)});
    }
    return out;
}

}  // namespace tolvane::ui::components::waveform
