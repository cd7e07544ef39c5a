/*
 * Replaces numeric settings that the engine cannot use as stored and records each change as text.
 * The entry point passes the fields one after another through a small helper, which compares the
 * stored value with the usable one, writes both down and only then overwrites the field. The
 * resulting entries can then be joined into one line for the user. No state outlives a call.
 */
#include "engine/settings/settings_limits.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace tolvane::engine::settings {
namespace {

std::string number_text(std::uint64_t value) { return std::to_string(value); }
std::string number_text(std::int64_t value) { return std::to_string(value); }
std::string number_text(std::uint32_t value) { return std::to_string(value); }
std::string number_text(std::uint16_t value) { return std::to_string(value); }

std::string number_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string text = fmt::format("{}", value);
    // A whole double is printed without a point, so -36.0 arrives as "-36" and becomes "-36.0";
    // "1e+20" already has its exponent and stays.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Exact seconds: "600 s", "0.6 s".
std::string number_text(core::Duration value) {
    if (value.nanos == 0) return fmt::format("{} s", value.secs);
    // Padding to nine digits keeps the zeros after the point: 50 ms is "050000000", trimmed to
    // "05", giving "0.05 s". The trimming ends because nanos is not 0 here.
    std::string fraction = fmt::format("{:09}", value.nanos);
    while (fraction.back() == '0') fraction.pop_back();
    return fmt::format("{}.{} s", value.secs, fraction);
}

class Limiter {
public:
    explicit Limiter(std::vector<SettingLimited>& out) : out_(out) {}

    // T is deduced from all three values, so they must have exactly the same type; hence the
    // explicit std::uint64_t{0} in the calls.
    template <class T>
    void clamp(SettingsKey key, T& value, T low, T high) {
        replace(key, value, std::clamp(value, low, high));
    }
    // NaN compares with nothing, so it would pass any clamp unchanged.
    void clamp(SettingsKey key, double& value, double low, double high, double fallback) {
        replace(key, value, std::isnan(value) ? fallback : std::clamp(value, low, high));
    }
    template <class T>
    void replace(SettingsKey key, T& value, T used) {
        // A NaN equals nothing, so it gets past this test and is recorded and replaced too.
        if (used == value) return;
        // Both texts are made before the assignment, while the stored value still exists.
        out_.push_back({key, number_text(value), number_text(used)});
        value = used;
    }

private:
    std::vector<SettingLimited>& out_;
};

}  // namespace

// The order of the calls is the order of the entries, and so of the notice.
std::vector<SettingLimited> limit_to_usable_ranges(Settings& s) {
    using K = SettingsKey;
    const Settings defaults;
    std::vector<SettingLimited> limited;
    Limiter l(limited);
    l.clamp(K::play_cue_min_interval_ms, s.play_cue_min_interval_ms, std::uint64_t{0}, max_play_cue_min_interval_ms);
    l.clamp(K::timecode_seek_frames, s.timecode_seek_frames, std::int64_t{0}, max_timecode_seek_frames);
    l.clamp(K::target_loudness, s.target_loudness, min_target_loudness, max_target_loudness, defaults.target_loudness);
    l.clamp(K::silence_threshold_db, s.silence_threshold_db, min_silence_threshold_db, max_silence_threshold_db,
            defaults.silence_threshold_db);
    l.clamp(K::stop_fade_out_time, s.stop_fade_out_time, core::Duration{}, max_stop_fade_out_time);
    // Clamping would turn 0 into min_buffer_size, so 0 is passed over and not reported.
    if (s.buffer_size != 0) l.clamp(K::buffer_size, s.buffer_size, min_buffer_size, max_buffer_size);
    l.clamp(K::preferred_samplerate, s.preferred_samplerate, min_preferred_samplerate, max_preferred_samplerate);
    l.clamp(K::decode_ahead_time, s.decode_ahead_time, min_decode_ahead_time, max_decode_ahead_time);
    l.clamp(K::device_open_timeout, s.device_open_timeout, min_device_open_timeout, max_device_open_timeout);
    // Port 0 would make the system pick a port nobody knows.
    if (s.server_port == 0) l.replace(K::server_port, s.server_port, defaults.server_port);
    if (s.osc_port == 0) l.replace(K::osc_port, s.osc_port, defaults.osc_port);
    l.clamp(K::analysis_cache_mb, s.analysis_cache_mb, std::uint64_t{0}, max_analysis_cache_mb);
    return limited;
}

// An empty list still gives the opening words, so callers should have at least one entry. A rate
// stored as 4000 reads "preferred_samplerate 8000 (was 4000)".
std::string limited_settings_notice(const std::vector<SettingLimited>& limited) {
    std::string text = "Some settings were out of range and are used as: ";
    for (std::size_t i = 0; i < limited.size(); ++i) {
        if (i > 0) text += ", ";
        text += fmt::format("{} {} (was {})", settings_key_names[static_cast<std::size_t>(limited[i].key)],
                            limited[i].used, limited[i].stored);
    }
    return text;
}

}  // namespace tolvane::engine::settings
