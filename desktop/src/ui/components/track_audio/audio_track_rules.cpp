/*
 * Converts between what the audio form's controls show and the gain and times the track stores.
 * Each newly computed gain passes through `capped`, which applies the ceiling derived from the
 * file's measured true peak. Time edits are held against the track's other end and the file's
 * length, with zero standing for a length or an end that is not set. Results are returned, not
 * stored, so the caller has to write them into the track. Only the start folder rule looks beyond
 * its arguments, at the file system.
 */
#include "ui/components/track_audio/audio_track_rules.hpp"

#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "core/duration_text.hpp"
#include "engine/cue_timing.hpp"
#include "engine/track_levels.hpp"
#include "ui/components/waveform/waveform_edits.hpp"
#include "utility/number_text.hpp"

namespace tolvane::ui::components::track_audio {
namespace {

using core::Duration;
using engine::AudioTrack;

// Quieter than this the file is silence: no loudness to show or to normalise from.
constexpr double silent_loudness_lufs = -70.0;

// Zero doubles as "not known", so callers have to test for it before using it as a limit.
Duration file_length(const AudioTrack& audio) noexcept {
    return engine::audio_source_length(audio).value_or(Duration{});
}

// The end, else the file's length, else no limit at all (a file not yet measured).
Duration effective_end(const AudioTrack& audio) noexcept {
    if (!audio.end.is_zero()) return audio.end;
    const Duration length = file_length(audio);
    // An unmeasured file must not read as zero long, or every fade on it would be cut to nothing.
    return length.is_zero() ? Duration::max_value() : length;
}

double capped(const AudioTrack& audio, double wanted) noexcept {
    return engine::capped_gain(wanted, track_ceiling(audio));
}

std::string one_decimal(double v) { return fmt::format("{:.1f}", v); }

}  // namespace

double track_ceiling(const AudioTrack& audio) noexcept {
    // A track without analysis and an analysis without a true peak both arrive here as an empty
    // optional.
    return engine::true_peak_ceiling(audio.sourceinfo ? audio.sourceinfo->truepeakdb : std::nullopt);
}

// Inverts the squaring in `volume_for_fader`: a ceiling of 0.25 puts the limit at position 0.5.
double fader_limit(const AudioTrack& audio) noexcept { return std::sqrt(track_ceiling(audio)); }

std::optional<double> shown_loudness(const AudioTrack& audio) noexcept {
    // The negated comparison also catches NaN, which `<=` would let through; exactly -70 counts as
    // silence too.
    if (!audio.sourceinfo || !(audio.sourceinfo->loudness > silent_loudness_lufs)) return std::nullopt;
    // A file at -20 LUFS played at -6 dB shows -26.
    return audio.sourceinfo->loudness + engine::level_db(audio.volume);
}

std::optional<double> volume_for_loudness(const AudioTrack& audio, double lufs) noexcept {
    if (!audio.sourceinfo) return std::nullopt;
    // The gain is worked out from the file's own loudness and replaces the stored volume: -14
    // wanted from a file at -20 is +6 dB before the cap.
    return capped(audio, engine::gain_for_db(lufs - audio.sourceinfo->loudness));
}

double volume_for_normalize(const AudioTrack& audio, double target_lufs) noexcept {
    // Without a usable loudness the stored volume comes back as it is, not even capped, so writing
    // it changes nothing.
    if (!audio.sourceinfo || !(audio.sourceinfo->loudness > silent_loudness_lufs)) return audio.volume;
    return capped(audio, engine::gain_for_db(target_lufs - audio.sourceinfo->loudness));
}

double volume_for_fader(const AudioTrack& audio, double position) noexcept {
    // Squaring gives finer steps at the quiet end: position 0.5 is a gain of 0.25.
    return capped(audio, position * position);
}

double volume_for_level(const AudioTrack& audio, double db) noexcept { return capped(audio, engine::gain_for_db(db)); }

Duration start_for_input(const AudioTrack& audio, Duration start) noexcept {
    return waveform::limited_start(start, audio.end, file_length(audio));
}

Duration end_for_input(const AudioTrack& audio, Duration end) noexcept {
    // Zero means "to the end of the file", so it is stored as entered and never treated as a time
    // to limit.
    if (end.is_zero()) return {};
    return waveform::limited_end(end, audio.start, file_length(audio));
}

Duration fade_for_input(const AudioTrack& audio, Duration fade) noexcept {
    // With start at 2 s and end at 10 s, a 12 s fade becomes 8 s. The saturating subtraction
    // leaves no room, rather than a wrapped value, when the start is at or past the end.
    return std::min(fade, effective_end(audio).saturating_sub(audio.start));
}

std::string normalize_hint(double target_lufs) {
    return fmt::format("Normalize to {} LUFS", shared_ui::utility::shortest(target_lufs));
}

std::string file_size_text(std::uint64_t bytes) {
    constexpr std::uint64_t kb = 1024, mb = kb * 1024, gb = mb * 1024;
    const auto size = static_cast<double>(bytes);
    // Units are chosen from the exact byte count and rounding comes after, so one byte short of a
    // megabyte still reads "1024.0 KB".
    if (bytes < kb) return fmt::format("{} B", bytes);
    if (bytes < mb) return fmt::format("{:.1f} KB", size / static_cast<double>(kb));
    if (bytes < gb) return fmt::format("{:.1f} MB", size / static_cast<double>(mb));
    return fmt::format("{:.2f} GB", size / static_cast<double>(gb));
}

std::vector<std::pair<std::string, std::string>> source_info_lines(const engine::SourceInfo& info) {
    // Stands in for the true peak, tempo and key, which an analysis may lack.
    constexpr const char* none = "\u2014";
    return {
        {"Loudness", one_decimal(info.loudness) + " LUFS"},
        {"True Peak", info.truepeakdb ? one_decimal(*info.truepeakdb) + " dBTP" : none},
        {"Extension", info.extension},
        {"Codec", info.codec},
        {"File Size", file_size_text(info.filesize)},
        {"Channels", std::to_string(info.channels)},
        {"Sample Rate", fmt::format("{} Hz", info.samplerate)},
        {"Bit Depth", fmt::format("{} bit", info.bitdepth)},
        {"Length", core::format_compact_duration(engine::audio_frames_duration(info.frames, info.samplerate))},
        {"Suggested Start", core::format_compact_duration(info.soundstart)},
        {"Suggested End", core::format_compact_duration(info.soundend)},
        {"Tempo", info.bpm ? one_decimal(*info.bpm) + " BPM" : none},
        {"Key", info.key ? *info.key : none},
    };
}

std::optional<std::filesystem::path> open_file_start_folder(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const std::filesystem::path p(path);
    std::error_code ec;
    // The overload with an error code reports failures such as denied access without throwing; a
    // path that does not exist ends as none either way.
    const auto status = std::filesystem::status(p, ec);
    if (ec) return std::nullopt;
    // Folders are tested first because they also pass the existence test below, which would open
    // their parent instead.
    if (std::filesystem::is_directory(status)) return p;
    if (std::filesystem::exists(status)) return p.parent_path();
    return std::nullopt;
}

}  // namespace tolvane::ui::components::track_audio
