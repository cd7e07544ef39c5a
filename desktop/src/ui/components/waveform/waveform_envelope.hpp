#pragma once
// The waveform editor's volume envelope and markers as drawn: the envelope level scale (+12 dB at
// 7 px below the top, 0 dB at the middle, −30 dB at 7 px above the bottom), the points placed on
// the content, the line through them (level before the first point and after the last), the pieces
// of that line that a press grabs, and the markers' places. Pure functions; x in content px.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/tracks/audio_track.hpp"

namespace tolvane::ui::components::waveform {

// The ends of the envelope's level scale, in dB.
inline constexpr float envelope_top_db = 12;
inline constexpr float envelope_bottom_db = -30;

// The y of a level in dB on a drawing `height` px high; not limited to the scale.
float envelope_y(float level_db, float height);

// The level of a y, limited to −30..+12 dB (+12 or −30 for a drawing of 14 px or less).
float envelope_level_at_y(float y, float height);

struct ScreenPoint {
    float x = 0;
    float y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// One per envelope point, in list order; x limited to the content. Empty while the file has no
// length (not analysed).
std::vector<ScreenPoint> envelope_screen_points(std::span<const engine::EnvelopePoint> points, float file_length_s,
                                                float content_width, float height);

// The `points` text of the envelope line: from 7 px left of the content at the first point's level
// through every point to 7 px right of it at the last one's; empty without points.
std::string envelope_polyline(std::span<const ScreenPoint> points, float content_width);

// A piece of the envelope line: the lead-in before the first point (no `a`), one between each two
// points, the lead-out after the last (no `b`), with the levels of its ends as drawn.
struct EnvelopeSegment {
    std::optional<std::size_t> a;
    std::optional<std::size_t> b;
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
    float level_a = 0;
    float level_b = 0;
    friend bool operator==(const EnvelopeSegment&, const EnvelopeSegment&) = default;
};
std::vector<EnvelopeSegment> envelope_segments(std::span<const ScreenPoint> points, float content_width,
                                               float height);

// A marker as drawn: its place in the track's list, its id (the file's unsigned value) and x, not
// limited to the content.
struct MarkerEntry {
    std::size_t index = 0;
    std::uint32_t id = 0;
    float x = 0;
    friend bool operator==(const MarkerEntry&, const MarkerEntry&) = default;
};
// Empty while the file has no length (not analysed).
std::vector<MarkerEntry> marker_display_list(std::span<const engine::TrackMarker> markers, float file_length_s,
                                             float content_width);

}  // namespace tolvane::ui::components::waveform
