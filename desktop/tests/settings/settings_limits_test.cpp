// Values a settings file can hold that the engine cannot use are limited when the file is read,
// and said once.
#include <gtest/gtest.h>

#include <string>

#include "engine/settings/settings.hpp"
#include "engine/settings/settings_limits.hpp"

using namespace tolvane::engine::settings;

namespace {

// The limited entries of a file holding one field, as "key used (was stored)"; "" when it is
// used as stored.
std::string limited_text(const std::string& field) {
    // Settings the field leaves out keep their defaults, so an entry for some other key would show
    // up in the result as well.
    auto read = settings_from_text("(" + field + ")");
    if (!read) return "unreadable: " + read.error();
    // limit_to_usable_ranges changes the record in place, so this copy is what reveals a value
    // altered without an entry. Without it, such a silent change would pass as "used as stored".
    const Settings before = *read;
    const auto limited = limit_to_usable_ranges(*read);
    if (limited.empty()) return *read == before ? "" : "changed without an entry";
    std::string text;
    for (const auto& entry : limited) {
        if (!text.empty()) text += "; ";
        // The key's number indexes the name table, so the names must stand in the order of the
        // enum. A stored buffer_size of 1 reads here as "buffer_size 16 (was 1)".
        text += std::string(settings_key_names[static_cast<std::size_t>(entry.key)]) + " " + entry.used + " (was " +
                entry.stored + ")";
    }
    return text;
}

TEST(SettingsLimits, EachNumericSettingIsLimitedToItsUsableRange) {
    struct Case {
        const char* field;
        const char* expected;
    };
    // A value past either end goes to the nearer end: buffer_size 1 becomes 16 and 1000000 becomes
    // 8192. NaN has no nearer end and falls back to the default, -23.0 for target_loudness and
    // -60.0 for silence_threshold_db. Zero depends on the key: buffer_size keeps it, while
    // server_port goes to 80. The stored value is told in full, down to one nanosecond as
    // 0.000000001 s.
    const Case cases[] = {
        {"buffer_size: 1000000", "buffer_size 8192 (was 1000000)"},
        {"buffer_size: 100000000", "buffer_size 8192 (was 100000000)"},
        {"buffer_size: 1", "buffer_size 16 (was 1)"},
        {"buffer_size: 0", ""},  // the device's own size; a refusal is told at open
        {"buffer_size: 2048", ""},
        {"stop_fade_out_time: (secs: 18446744073709551615, nanos: 999999999)",
         "stop_fade_out_time 600 s (was 18446744073709551615.999999999 s)"},
        {"stop_fade_out_time: (secs: 0, nanos: 0)", ""},
        {"decode_ahead_time: (secs: 0, nanos: 1)", "decode_ahead_time 0.6 s (was 0.000000001 s)"},
        {"decode_ahead_time: (secs: 3600, nanos: 0)", "decode_ahead_time 30 s (was 3600 s)"},
        {"decode_ahead_time: (secs: 10, nanos: 0)", ""},
        {"device_open_timeout: (secs: 0, nanos: 0)", "device_open_timeout 0.1 s (was 0 s)"},
        {"device_open_timeout: (secs: 4000000000, nanos: 0)", "device_open_timeout 15 s (was 4000000000 s)"},
        {"preferred_samplerate: 0", "preferred_samplerate 8000 (was 0)"},
        {"preferred_samplerate: 4294967295", "preferred_samplerate 384000 (was 4294967295)"},
        {"preferred_samplerate: 44100", ""},
        {"play_cue_min_interval_ms: 18446744073709551615", "play_cue_min_interval_ms 60000 (was 18446744073709551615)"},
        {"play_cue_min_interval_ms: 0", ""},
        {"timecode_seek_frames: -9223372036854775808", "timecode_seek_frames 0 (was -9223372036854775808)"},
        {"timecode_seek_frames: 9223372036854775807", "timecode_seek_frames 108000 (was 9223372036854775807)"},
        {"target_loudness: -100.0", "target_loudness -36.0 (was -100.0)"},
        {"target_loudness: inf", "target_loudness -6.0 (was inf)"},
        {"target_loudness: NaN", "target_loudness -23.0 (was NaN)"},
        {"target_loudness: -14.5", ""},
        {"silence_threshold_db: -inf", "silence_threshold_db -90.0 (was -inf)"},
        {"silence_threshold_db: 0.5", "silence_threshold_db -20.0 (was 0.5)"},
        {"silence_threshold_db: NaN", "silence_threshold_db -60.0 (was NaN)"},
        {"server_port: 0", "server_port 80 (was 0)"},
        {"server_port: 65535", ""},
        {"osc_port: 0", "osc_port 8000 (was 0)"},
        {"analysis_cache_mb: 18446744073709551615", "analysis_cache_mb 1048576 (was 18446744073709551615)"},
        {"analysis_cache_mb: 0", ""},  // the cache off
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the field text tells which row
    // failed.
    for (const auto& c : cases) EXPECT_EQ(limited_text(c.field), c.expected) << c.field;
}

TEST(SettingsLimits, DefaultsAreUsableAndSeveralLimitsMakeOneNotice) {
    Settings defaults;
    // A default outside its range would also add its own entry to the rows above that set a
    // different key.
    EXPECT_TRUE(limit_to_usable_ranges(defaults).empty());

    auto read = settings_from_text("(buffer_size: 1000000, osc_port: 0)");
    ASSERT_TRUE(read) << read.error();
    const auto limited = limit_to_usable_ranges(*read);
    // The record itself must hold the limited values, not just the entries that describe them.
    EXPECT_EQ(read->buffer_size, 8192u);
    EXPECT_EQ(read->osc_port, 8000u);
    // One sentence covers both changes, joined by a comma in the order of the entries.
    EXPECT_EQ(limited_settings_notice(limited),
              "Some settings were out of range and are used as: buffer_size 8192 (was 1000000), osc_port 8000 (was 0)");
}

}  // namespace
