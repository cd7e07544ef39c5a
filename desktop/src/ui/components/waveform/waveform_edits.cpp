/*
 * Turns pointer positions into new trims, envelopes and seek fractions, returning fresh values and
 * leaving its inputs alone. Envelope drags start from the level at the press and add the pointer's
 * whole travel, so snapping and clamping do not build up from move to move, and the caller must
 * keep the press values until the drag ends. Snapping and clamping happen in pixels, and the
 * resulting y is then turned back into a level.
 */
#include "ui/components/waveform/waveform_edits.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ui/components/waveform/waveform_envelope.hpp"

namespace tolvane::ui::components::waveform {

namespace {

constexpr float snap_px = 4;
constexpr float edge_px = 7;

// A stored end of zero stands for the end of the file.
core::Duration effective_end(core::Duration end, core::Duration file_length) {
    return end.is_zero() ? file_length : end;
}

// An envelope y within the band the envelope is drawn in.
float in_band(double y, float height) {
    const double top = edge_px;
    // std::clamp needs its lower bound not to exceed the upper. At height 140 the band is 7 to
    // 133; at height 10 the bottom would be 3, so it is raised to 7 and the band shrinks to one
    // line.
    const double bottom = std::max(height - edge_px, edge_px);
    return static_cast<float>(std::clamp(y, top, bottom));
}

}  // namespace

// A zero result is a value to store, not a failure: start of file, end of file or no fade, by
// handle. The file length must be above zero, since the fade cases divide by it.
core::Duration dragged_trim(TrimHandle handle, double cx, double content_width, core::Duration file_length,
                            const TrackTimes& times) {
    const double length_s = file_length.as_secs_f64();
    const core::Duration t = time_at(cx, content_width, length_s);
    const core::Duration e = effective_end(times.end, file_length);
    switch (handle) {
        case TrimHandle::start: return cx <= 4 ? core::Duration{} : limited_start(t, times.end, file_length);
        case TrimHandle::end:
            return cx >= content_width - 4 ? core::Duration{} : limited_end(t, times.start, file_length);
        case TrimHandle::fade_in:
            // Near the start handle the fade vanishes. In a 10 s file drawn 1000 px wide with the
            // start at 2 s, the handle is at x 200: up to 204 gives no fade, and x 350 gives 1.5
            // s. The fade is capped at the length of the trimmed region.
            if (cx <= times.start.as_secs_f64() / length_s * content_width + 4) return {};
            return std::min(t.saturating_sub(times.start), e.saturating_sub(times.start));
        case TrimHandle::fade_out:
            // Mirrors the fade-in from the effective end. With the same file and an end at 8 s, x
            // 796 and beyond gives no fade, and x 650 gives 1.5 s.
            if (cx >= content_width * e.as_secs_f64() / length_s - 4) return {};
            return std::min(e.saturating_sub(t), e.saturating_sub(times.start));
    }
    return {};
}

float snapped_envelope_y(float y, float height, std::optional<float> previous_db, std::optional<float> next_db) {
    const float mid = height / 2;
    if (std::fabs(y - mid) <= snap_px) return mid;
    // The first level within reach wins, not the nearest: a previous neighbour 4 px away beats a
    // next one 1 px away.
    for (const std::optional<float>& neighbour : {previous_db, next_db}) {
        if (!neighbour) continue;
        const float at = envelope_y(*neighbour, height);
        if (std::fabs(y - at) <= snap_px) return at;
    }
    return y;
}

std::string level_label(float db) { return fmt::format("{:+.1f} dB", db); }

std::optional<PointMove> moved_envelope_point(std::span<const engine::EnvelopePoint> points, std::size_t index,
                                              double cx, double content_width, double file_length_s,
                                              float press_db, double press_page_y, double page_y, float height) {
    if (index >= points.size()) return std::nullopt;
    // Vertically the point moves by travel: pressed at y 70 and dragged from page y 300 to 320, it
    // lands at 90.
    const float y = in_band(envelope_y(press_db, height) + (page_y - press_page_y), height);
    const std::optional<float> previous = index > 0 ? std::optional(points[index - 1].db) : std::nullopt;
    const std::optional<float> next = index + 1 < points.size() ? std::optional(points[index + 1].db) : std::nullopt;
    PointMove move;
    move.y = snapped_envelope_y(y, height, previous, next);
    move.db = envelope_level_at_y(move.y, height);
    // Horizontally the point goes straight to the pointer's time, held within the file, whatever
    // its position was at the press.
    const engine::EnvelopePoint written{
        static_cast<float>(std::clamp(cx / content_width * file_length_s, 0.0, file_length_s)), move.db};
    move.points.assign(points.begin(), points.end());
    move.points[index] = written;
    // A point may be dragged past its neighbours. With points at 1, 2 and 3 s, moving index 0 to
    // 2.5 s gives 2, 2.5, 3 and a new index of 1, which the caller must use for the next move.
    std::stable_sort(move.points.begin(), move.points.end(),
                     [](const engine::EnvelopePoint& a, const engine::EnvelopePoint& b) {
                         return a.position < b.position;
                     });
    const auto found = std::find(move.points.begin(), move.points.end(), written);
    move.index = found == move.points.end() ? index : static_cast<std::size_t>(found - move.points.begin());
    return move;
}

std::optional<SegmentMove> moved_envelope_segment(std::span<const engine::EnvelopePoint> points,
                                                  const SegmentPress& press, double page_y, float height) {
    SegmentMove move;
    move.points.assign(points.begin(), points.end());
    float y_sum = 0;
    float db_sum = 0;
    int moved = 0;
    const auto move_end = [&](std::optional<std::size_t> at, float press_db) {
        if (!at || *at >= move.points.size()) return;
        // The two ends are clamped separately, so a sloped segment flattens against the band's
        // edge and regains its slope when dragged back.
        const float y = in_band(envelope_y(press_db, height) + (page_y - press.page_y), height);
        move.points[*at].db = envelope_level_at_y(y, height);
        y_sum += y;
        db_sum += move.points[*at].db;
        ++moved;
    };
    move_end(press.a, press.a_db);
    move_end(press.b, press.b_db);
    if (moved == 0) return std::nullopt;
    // Averages just the ends that moved, so a segment with one end left reports that end's own y
    // and level.
    move.mean_y = y_sum / static_cast<float>(moved);
    move.mean_db = db_sum / static_cast<float>(moved);
    return move;
}

std::vector<engine::EnvelopePoint> with_envelope_point(std::span<const engine::EnvelopePoint> points, float seconds,
                                                       float y, float height) {
    // The list must already be in position order. A point exactly at the new time counts as the
    // previous neighbour here, yet the insertion below puts the new point before it: adding at 2 s
    // to 1, 2, 3 compares with the levels at 2 and 3.
    const auto after = std::find_if(points.begin(), points.end(),
                                    [seconds](const engine::EnvelopePoint& p) { return p.position > seconds; });
    const std::optional<float> previous = after == points.begin() ? std::nullopt : std::optional(std::prev(after)->db);
    const std::optional<float> next = after == points.end() ? std::nullopt : std::optional(after->db);
    const float db = envelope_level_at_y(snapped_envelope_y(y, height, previous, next), height);
    std::vector<engine::EnvelopePoint> out(points.begin(), points.end());
    const auto at = std::find_if(out.begin(), out.end(),
                                 [seconds](const engine::EnvelopePoint& p) { return p.position >= seconds; });
    out.insert(at, engine::EnvelopePoint{seconds, db});
    return out;
}

std::optional<double> seek_fraction(double cx, double content_width, double file_length_s, const TrackTimes& times) {
    const double s = times.start.as_secs_f64();
    const double e = times.end.is_zero() ? file_length_s : times.end.as_secs_f64();
    // Written as a negation so that a NaN length is rejected along with an empty or reversed
    // region.
    if (!(e - s > 0)) return std::nullopt;
    const double t = cx / content_width * file_length_s;
    // Both bounds belong to the region. In a 10 s file 1000 px wide trimmed to 2 to 6 s, x 300 is
    // 3 s and gives 0.25, while x 100 gives none.
    if (t < s || t > e) return std::nullopt;
    return (t - s) / (e - s);
}

}  // namespace tolvane::ui::components::waveform
