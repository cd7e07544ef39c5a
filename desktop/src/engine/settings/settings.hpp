#pragma once
// The application's per-user preferences record and its text in "settings.ron".
#include <array>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/duration.hpp"
#include "core/expected.hpp"
#include "engine/fade_curve.hpp"

namespace tolvane::engine::settings {

enum class UiSize : std::uint8_t { Tiny, Small, Normal };
enum class CueTextVisibility : std::uint8_t { Show, Hide, Dynamic };
enum class BackupMode : std::uint8_t { Auto, Redundant };

// The keys by their fixed position: the order of the fields in the file and the index by which
// the application store addresses a field.
enum class SettingsKey : std::uint8_t {
    dark_mode, select_next_cue_on_play, multiplay, play_cue_min_interval_ms, timecode_seek_frames,
    target_loudness, normalize_loudness_on_import, trim_silence_on_import, silence_threshold_db,
    stop_fade_out_time, stop_fade_curve, crossfade_curve, buffer_size, cue_text_visibility,
    preferred_samplerate, decode_ahead_time, device_open_timeout, backup_mode, server_enabled,
    server_port, remote_password, dezuvodo_dir, broadcast_discovery, osc_enabled, osc_port,
    recent_projects, last_project, pad_view, show_clock, show_pinned, autoplay_enabled,
    control_devices_enabled, ui_size, analysis_cache_mb,
};
inline constexpr std::size_t settings_key_count = 34;
extern const std::array<std::string_view, settings_key_count> settings_key_names;

// A field of a key this version does not know (a newer version's, or one added by hand), kept as
// it stands in the file so that a save writes it back: after the known key it followed. Comments
// between fields are kept the same way, with no name.
struct UnknownSetting {
    std::optional<SettingsKey> after;  // none: before every known key
    std::string name;   // empty: a comment
    std::string value;  // the value's text as written, comments inside it too; a comment's lines
    friend bool operator==(const UnknownSetting&, const UnknownSetting&) = default;
};

// A default-constructed record holds every default; a key missing from the file gets the same.
struct Settings {
    bool dark_mode = false;
    bool select_next_cue_on_play = true;
    bool multiplay = true;
    std::uint64_t play_cue_min_interval_ms = 250;
    std::int64_t timecode_seek_frames = 3;
    double target_loudness = -23.0;  // LUFS
    bool normalize_loudness_on_import = true;
    bool trim_silence_on_import = true;
    double silence_threshold_db = -60.0;
    core::Duration stop_fade_out_time = core::Duration::from_secs(1);
    FadeCurve stop_fade_curve = FadeCurve::EqualPower;
    FadeCurve crossfade_curve = FadeCurve::EqualPower;
    std::uint32_t buffer_size = 512;  // sample frames
    CueTextVisibility cue_text_visibility = CueTextVisibility::Dynamic;
    std::uint32_t preferred_samplerate = 48000;
    core::Duration decode_ahead_time = core::Duration::from_secs(3);
    core::Duration device_open_timeout = core::Duration::from_secs(1);
    BackupMode backup_mode = BackupMode::Auto;
    bool server_enabled = true;
    std::uint16_t server_port = 80;
    // Shown again on the settings page, so it is kept as typed; the file is private to the user
    // and the value never goes to a log.
    std::string remote_password;
    std::filesystem::path dezuvodo_dir;
    bool broadcast_discovery = true;
    bool osc_enabled = false;
    std::uint16_t osc_port = 8000;
    std::vector<std::filesystem::path> recent_projects;  // newest first
    std::optional<std::filesystem::path> last_project;
    bool pad_view = false;
    bool show_clock = false;
    bool show_pinned = true;
    bool autoplay_enabled = true;
    bool control_devices_enabled = true;
    UiSize ui_size = UiSize::Normal;
    std::uint64_t analysis_cache_mb = 256;
    // By the known key they follow, in the order the file has them after the same key: the order
    // a save writes them in.
    std::vector<UnknownSetting> unknown;

    friend bool operator==(const Settings&, const Settings&) = default;
};


// Variant names as written in the file, in declaration order.
extern const std::array<std::string_view, 3> ui_size_names;
extern const std::array<std::string_view, 3> cue_text_visibility_names;
extern const std::array<std::string_view, 2> backup_mode_names;
extern const std::array<std::string_view, 4> fade_curve_names;

// The multi-line file text; fails with "path contains invalid UTF-8 characters" when a path is
// not valid Unicode.
core::expected<std::string, std::string> settings_to_text(const Settings& settings);

// A place where a settings text could not be used.
struct SettingsFault {
    // The setting whose value stands there; none where the text holds no setting (text that is no
    // field, a field of no known key, a missing ',' between two values that were read, the end).
    std::optional<SettingsKey> key;
    std::size_t line = 1;
    // A key given twice: the line of the later value, which is the one in use.
    std::optional<std::size_t> repeated_on;
    // The reader's message with its place ("line 3, column 17: expected a string"); never quotes
    // the text, so a password does not reach a log through it.
    std::string detail;
    friend bool operator==(const SettingsFault&, const SettingsFault&) = default;
};

struct SettingsRead {
    Settings settings;
    std::vector<SettingsFault> faults;     // in the order they were found; none: the text read whole
    std::bitset<settings_key_count> read;  // the keys whose value in `settings` came from the text
};

// A settings text, whole or damaged, to a complete record: every value that reads is kept (of a
// key given twice, the last value that reads), keys missing from the text or whose value does not
// read take their defaults. A field of an unknown key whose value reads (as any value of the
// notation) is kept in `unknown`, one that does not is a fault. A leading UTF-8 byte-order mark is
// allowed.
// Past a value that does not read, reading goes on at the next field (field_scan.hpp).
SettingsRead read_settings_text(std::string_view text);
// The same for a text that must read whole: any fault rejects it, and the error names the first.
core::expected<Settings, std::string> settings_from_text(std::string_view text);

}  // namespace tolvane::engine::settings
