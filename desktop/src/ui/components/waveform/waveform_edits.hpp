#pragma once
// What the waveform editor's presses and drags do to the track, as rules: the trims and fades a
// handle dragged to content x gives (start and end at least 10 ms apart, a handle within 4 px of
// its end of the range snapping to it), an envelope point or segment moved by the pointer (a point
// snapping to 0 dB and to its neighbours' levels, the list kept in position order), a point added
// under the pointer, the level label of an envelope drag and the fraction a Ctrl+press seeks to.
// Pure functions over values; the component writes the results to the store.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "engine/tracks/audio_track.hpp"
#include "engine/value_limits.hpp"
#include "ui/components/waveform/waveform_geometry.hpp"
#include "ui/components/waveform/waveform_scene.hpp"

namespace tolvane::ui::components::waveform {

// The start and end that "Set start/end time here" and the trim handles store, 10 ms apart at least.
using engine::limited_end;
using engine::limited_start;

// The value a trim or fade handle dragged to content x writes (the other values as they are).
enum class TrimHandle : std::uint8_t { start, end, fade_in, fade_out };
core::Duration dragged_trim(TrimHandle handle, double content_x, double content_width, core::Duration file_length,
                            const TrackTimes& times);

// An envelope y snapped: to the middle line (0 dB) within 4 px, else to the previous neighbour's
// level, else to the next one's.
float snapped_envelope_y(float y, float height, std::optional<float> previous_db, std::optional<float> next_db);

// "+3.0 dB": the sign always written, one decimal.
std::string level_label(float db);

// Point `index` dragged: its new place and level, the list re-sorted by position (stably), and the
// index the drag follows it to; none when the index has left the list.
struct PointMove {
    std::vector<engine::EnvelopePoint> points;
    std::size_t index = 0;
    float y = 0;  // the snapped y, for the drag label
    float db = 0;
};
std::optional<PointMove> moved_envelope_point(std::span<const engine::EnvelopePoint> points, std::size_t index,
                                              double content_x, double content_width, double file_length_s,
                                              float press_db, double press_page_y, double page_y, float height);

// A segment dragged: each of its points that exists moved by the pointer's travel from its level
// at the press (no snapping, positions kept); none when neither end is in the list.
struct SegmentMove {
    std::vector<engine::EnvelopePoint> points;
    float mean_y = 0;
    float mean_db = 0;
};
struct SegmentPress {
    std::optional<std::size_t> a;
    std::optional<std::size_t> b;
    float a_db = 0;
    float b_db = 0;
    double page_y = 0;
};
std::optional<SegmentMove> moved_envelope_segment(std::span<const engine::EnvelopePoint> points,
                                                  const SegmentPress& press, double page_y, float height);

// The envelope with a point added at file time `seconds` and drawing y `y` (snapped to its
// neighbours), before the first point at or after that time.
std::vector<engine::EnvelopePoint> with_envelope_point(std::span<const engine::EnvelopePoint> points, float seconds,
                                                       float y, float height);

// The fraction of the trimmed region a Ctrl+press at content x seeks to; none outside the region or
// when it is empty.
std::optional<double> seek_fraction(double content_x, double content_width, double file_length_s,
                                    const TrackTimes& times);

}  // namespace tolvane::ui::components::waveform
