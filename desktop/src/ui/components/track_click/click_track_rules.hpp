#pragma once
// What the click track editor (click_track.hpp) shows and stores, as plain functions of a
// `ClickTrack`: the sound texts and shown pitches, the bounds of each number field, the length mode
// with its conversion of a time into whole beats, the options of the end marker, and the volume as
// a gain capped at 0 dB. The level in dB and the fader position are `engine::level_db` and
// `engine::fader_position` (engine/track_levels.hpp). No store, no UI; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "core/duration.hpp"
#include "engine/tracks/track.hpp"

namespace tolvane::ui::components::track_click {

using engine::ClickSound;
using engine::ClickTrack;

// "Beep", "Wood", "Tick", "Full Range"; the empty text for a byte outside 0..3.
std::string_view click_sound_text(ClickSound sound) noexcept;
// The sound of one of those four texts, exactly (case and blanks count); none for any other.
std::optional<ClickSound> click_sound_from_text(std::string_view text) noexcept;

// What the Pitch (or, with `accent`, the Accent Pitch) field shows: the stored pitch when it is
// above 0, else the sound's default (Beep 1000 / 1500 Hz, Wood 1800 / 2400 Hz); none for Tick and
// Full Range, which have no tone to tune. A stored 0, a negative pitch and NaN all show the
// default, which is never written: the track keeps 0 until the operator types a pitch.
std::optional<double> shown_pitch(const ClickTrack& click, bool accent) noexcept;

// The stored form of a typed number: rounded half away from zero, then the lower and then the upper
// bound applied.
double pitch_from_input(double value) noexcept;                 // whole Hz, 100..8000
double bpm_from_input(double value) noexcept;                   // one decimal, 20..400
std::uint32_t beats_per_bar_from_input(double value) noexcept;  // 0..16 (0: no accent); NaN stores 0
std::uint32_t beats_from_input(double value) noexcept;          // 1..4294967295; NaN stores 1

// How the click's length is measured: derived from the track, never stored.
enum class LengthMode { Time, Beats, Marker };
// Marker when `endmarker` is not 0, else Beats when `beats` is not 0, else Time.
LengthMode length_mode(const ClickTrack& click) noexcept;
// "time", "beats" or "marker": the mode dropdown's value texts.
std::string_view length_mode_value(LengthMode mode) noexcept;

// The Length mode dropdown's choice, in one edit of `click`, given its current length (`beats`
// beats at the current tempo, or `length`: engine::track_length). "beats" turns that length into
// whole beats (at least 1) and clears `endmarker`; "marker" sets `endmarker` to `first_marker` (0
// without one) and keeps `beats` and `length`, so a beat count comes back with the mode; any other
// text, "time" included, stores the current length as `length` and clears `beats` and `endmarker`.
void choose_length_mode(ClickTrack& click, std::string_view value, std::int32_t first_marker,
                        core::Duration current_length) noexcept;

// The end-marker options: the markers of every audio track of the cue, tracks in cue order and each
// track's markers in their stored order, repeats kept; value the marker's id in decimal (unsigned),
// label the track's name, " · m" and the id ("Intro · m3").
std::vector<shared_ui::components::DropdownOption> marker_options(std::span<const engine::Track> tracks);

// The gain of a fader position: its square, capped at 1 (a click is never louder than 0 dB); NaN
// gives 0.
double gain_for_fader(double position) noexcept;
// The gain of a level in dB (engine::gain_for_db: 0 at -60 dB or less), capped at 1; NaN gives 0.
double click_gain_for_db(double db) noexcept;

}  // namespace tolvane::ui::components::track_click
