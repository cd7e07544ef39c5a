#pragma once
// The ranges within which the engine can use each numeric setting, and the step that brings a
// record read from the settings file into them. The file may hold any value its notation can
// write (a hand edit, another tool, an older desk); a value outside the range is used as the
// nearest one inside it, and the user is told once per start. The file itself is left as it is
// until the settings are next saved, which writes the used value in the same field.
//
// Pure functions; any thread.
#include <string>
#include <vector>

#include "engine/settings/settings.hpp"

namespace tolvane::engine::settings {

// The limits, for code that offers or checks these values.
inline constexpr std::uint64_t max_play_cue_min_interval_ms = 60'000;
inline constexpr std::int64_t max_timecode_seek_frames = 108'000;  // an hour at 30 frames a second
inline constexpr double min_target_loudness = -36.0;
inline constexpr double max_target_loudness = -6.0;
inline constexpr double min_silence_threshold_db = -90.0;
inline constexpr double max_silence_threshold_db = -20.0;
inline constexpr core::Duration max_stop_fade_out_time = core::Duration::from_secs(600);
// 0 asks the device for its own size (a device that refuses it is told so at open).
inline constexpr std::uint32_t min_buffer_size = 16;
inline constexpr std::uint32_t max_buffer_size = 8192;
inline constexpr std::uint32_t min_preferred_samplerate = 8'000;
inline constexpr std::uint32_t max_preferred_samplerate = 384'000;
inline constexpr core::Duration min_decode_ahead_time = core::Duration::from_millis(600);
inline constexpr core::Duration max_decode_ahead_time = core::Duration::from_secs(30);
inline constexpr core::Duration min_device_open_timeout = core::Duration::from_millis(100);
inline constexpr core::Duration max_device_open_timeout = core::Duration::from_secs(15);
inline constexpr std::uint64_t max_analysis_cache_mb = 1'048'576;  // 1 TiB

// One setting that was not usable as stored: its key, the stored value and the value used, as
// the settings file writes them ("1000000", "-inf", durations in seconds: "18446744073709551615 s").
struct SettingLimited {
    SettingsKey key;
    std::string stored;
    std::string used;
    friend bool operator==(const SettingLimited&, const SettingLimited&) = default;
};

// Brings every numeric value of `settings` into its range, in key order; one entry per changed
// key. A number that is not a number (NaN) and a port 0 take the default.
std::vector<SettingLimited> limit_to_usable_ranges(Settings& settings);

// The one notice for the user: "Some settings were out of range and are used as: buffer_size
// 8192 (was 1000000), ...".
std::string limited_settings_notice(const std::vector<SettingLimited>& limited);

}  // namespace tolvane::engine::settings
