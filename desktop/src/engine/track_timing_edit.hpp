#pragma once
// Store-free rules of the Edit Cue window's track timing form: the option lists
// its dropdowns offer (trigger modes, markers of the audio tracks above, click
// tracks above, the track's own markers), what choosing a trigger writes into
// the track, and how the form's typed numbers and chosen list values become
// field values. Pure functions; the form reads the store, calls these and
// writes the result back.
//
// Marker ids are stored as signed 32-bit bit-casts of the file's unsigned
// values: every text here shows and parses them as unsigned.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tracks/track.hpp"

namespace tolvane::engine {

// One entry of a dropdown: the value reported when it is chosen and the label
// shown.
struct TimingOption {
    std::string value;
    std::string label;
    friend bool operator==(const TimingOption&, const TimingOption&) = default;
};

// A trigger label ("After previous", ..., "Sync to click") back to its mode;
// exact and case-sensitive, none for any other text.
std::optional<Trigger> parse_trigger_mode_label(std::string_view label) noexcept;
// What the trigger list shows: the mode's label, with "At marker" for End at
// marker too (that mode is reached through the marker row's "End" button).
std::string_view shown_trigger_label(Trigger trigger) noexcept;

// The modes a track may choose, value = label, in mode order: never "End at
// marker", and "Sync to click" only for an audio track.
std::vector<TimingOption> track_trigger_options(bool audio_track);

// "m{id} · {what}" (middle dot), the id unsigned.
std::string marker_option_label(std::int32_t marker_id, std::string_view what);

// Every marker of every audio track above `selected` (the first `selected`
// tracks), in track order then stored order: value = the id in decimal, label =
// "m{id} · {track name}".
std::vector<TimingOption> markers_above_options(std::span<const Track> tracks, std::uint64_t selected);
// "" / "None" first, then each click track above `selected` in list order:
// value = its id, label = its name.
std::vector<TimingOption> sync_click_options(std::span<const Track> tracks, std::uint64_t selected);
// The audio track's own markers in stored order: value = the id in decimal,
// label = "m{id} · {hh:mm:ss of the whole seconds of its position}".
std::vector<TimingOption> own_marker_options(const AudioTrack& audio);

// Choosing `label` in the trigger list of `track`, whose tracks above are
// `above` (top first): writes the mode, fills an audio track's empty sync click
// (the nearest click track above) and zero sync marker (its first marker) when
// the mode is Sync to click, and clears its sync click for any other mode.
// Choosing a marker mode while one is set keeps it (so "At marker" keeps End at
// marker). False when the track is left unchanged, also for a text that is no
// label.
bool choose_trigger(Track& track, std::span<const Track> above, std::string_view label);
// The marker row's "End" button: End at marker becomes At marker, any other
// mode End at marker.
Trigger toggle_end_at_marker(Trigger trigger) noexcept;

// The beats stepper: rounded half away from zero, clamped to 0..4294967295; NaN
// stores 0.
std::uint32_t sync_beats_from_input(double value) noexcept;
// The offset stepper, in milliseconds: rounded half away from zero, clamped to
// -5000..5000; NaN stores 0.
std::int32_t sync_offset_from_input(double value) noexcept;
inline constexpr std::int32_t max_sync_offset_ms = 5000;

// A chosen marker value: decimal digits with one optional leading "+", fitting
// 32 bits unsigned; none for anything else (blanks, a sign "-", no digits,
// overflow). The result is the stored (bit-cast) form.
std::optional<std::int32_t> parse_marker_value(std::string_view text) noexcept;
// The value a marker field shows in its list: the id in decimal, unsigned.
std::string marker_value_text(std::int32_t marker_id);

}  // namespace tolvane::engine
