#pragma once
// What the audio track's form shows and what its edits store, as rules over values: the level
// controls under the true-peak ceiling, the start, end and fade limits, the "Normalize" hint, the
// lines of the file's analysis, the "Track EQ" look and where "Open file" starts. Pure functions;
// the form reads the track, calls these and writes the result back.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "engine/tracks/audio_track.hpp"

namespace tolvane::ui::components::track_audio {

// Where a form's level may go: the ceiling of the track's measured true peak (1.0 without one).
double track_ceiling(const engine::AudioTrack& audio) noexcept;
// The fader position at which the true peak reaches -1 dBTP (the square root of the ceiling).
double fader_limit(const engine::AudioTrack& audio) noexcept;
// The loudness at which the track plays with its volume; none while the stepper stays blank
// (no analysis, or a file measured at -70 LUFS or lower or not a number).
std::optional<double> shown_loudness(const engine::AudioTrack& audio) noexcept;

// The volume each level control stores, capped under the ceiling; none: the control changes
// nothing (the Loudness stepper without an analysis).
std::optional<double> volume_for_loudness(const engine::AudioTrack& audio, double lufs) noexcept;
double volume_for_normalize(const engine::AudioTrack& audio, double target_lufs) noexcept;
double volume_for_fader(const engine::AudioTrack& audio, double position) noexcept;
double volume_for_level(const engine::AudioTrack& audio, double db) noexcept;

// The times the time fields store: start at least 10 ms before the effective end, end at least
// 10 ms after the start (zero, to the end of the file, at or past the file's length), a fade no
// longer than the room between start and the effective end.
core::Duration start_for_input(const engine::AudioTrack& audio, core::Duration start) noexcept;
core::Duration end_for_input(const engine::AudioTrack& audio, core::Duration end) noexcept;
core::Duration fade_for_input(const engine::AudioTrack& audio, core::Duration fade) noexcept;

// "Normalize to -14 LUFS": the target in its shortest form.
std::string normalize_hint(double target_lufs);
// "1023 B", "1.5 KB", "1024.0 KB", "1.00 GB".
std::string file_size_text(std::uint64_t bytes);
// The analysis as shown below the form: 13 label and value pairs, in order.
std::vector<std::pair<std::string, std::string>> source_info_lines(const engine::SourceInfo& info);

// The EQ button is toggled while the equaliser is in use.
using engine::eq_in_use;

// The folder "Open file" starts in: an existing file's folder, an existing folder itself; none
// for a path that names neither (blocking: it asks the file system).
std::optional<std::filesystem::path> open_file_start_folder(const std::string& path);

}  // namespace tolvane::ui::components::track_audio
