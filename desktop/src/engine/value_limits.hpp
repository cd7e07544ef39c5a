#pragma once
// The bounds of a show's values that the engine plays and the controls set, in one place: the
// forms and the batch edit store values within them, and the project reader brings a stored value
// outside them back within (saying so), so that no value a file holds plays louder, longer or
// never, where no control could have put it. Pure functions; any thread.
//
// The time bounds are the time and clock fields' own (core/duration.hpp), which the shared
// controls of the web remote use too.
#include "core/duration.hpp"

namespace tolvane::engine {

// The loudest an audio track plays: +30 dB, as far as a quiet file's true-peak ceiling lets its
// level controls go (track_levels.hpp).
inline constexpr double loudest_track_db = 30.0;
// A click track is never louder than 0 dB, and an output's fader ends at unity.
inline constexpr double loudest_click_gain = 1.0;
inline constexpr double loudest_output_gain = 1.0;

// The shortest stretch of a file an audio track plays: its start and end are at least this far
// apart.
inline constexpr core::Duration least_track_span = core::Duration::from_millis(10);

// A start no later than 10 ms before the effective end (the track's end, else the file's, else no
// limit): "Set start time here", the start handle and the Start field.
core::Duration limited_start(core::Duration at, core::Duration end, core::Duration file_length);
// An end no earlier than 10 ms after the start, zero (to the end of the file) at or past the file's
// end: "Set end time here", the end handle and the End field.
core::Duration limited_end(core::Duration at, core::Duration start, core::Duration file_length);

// A stored level within its bounds: a volume that is not a number (NaN or infinite) is the
// record's default (1.0 for a track and an output, 0.5 for a click), one at or below 0 is silence,
// and one above the loudest is the loudest.
double limited_track_volume(double volume) noexcept;
double limited_click_volume(double volume) noexcept;
double limited_output_volume(double volume) noexcept;
// A delay, fade, override, crossfade or trim no longer than the time fields take (99 hours).
core::Duration limited_time(core::Duration time) noexcept;
// A time of day past the day's last minute (an autostart window's start or end of 24:00 or
// later) at that last minute, 23:59, as the clock field limits what is typed into it.
core::Duration limited_time_of_day(core::Duration time) noexcept;

}  // namespace tolvane::engine
