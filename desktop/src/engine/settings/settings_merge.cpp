/*
 * Merges the desk's settings with a settings file that was edited meanwhile, key by key, against
 * the base both sides started from. One switch maps a key to its field, and the comparing, copying
 * and quoting of single values all go through it. The merge sorts the file's edits into those kept
 * and those the desk's own change replaced; the replaced ones carry their texts, from which the
 * notice is built. Everything works on the records passed in and keeps no state.
 */
#include "engine/settings/settings_merge.hpp"

namespace tolvane::engine::settings {

namespace {

// Calls `f` with the member pointer of the key's field.
template <class F>
void with_member(SettingsKey key, F&& f) {
    using K = SettingsKey;
    using S = Settings;
    // There is no default case: a key without a line here would never be copied, and same_value
    // would report it as different every time. A new key needs its case, and its field must be
    // copyable and comparable with ==.
    switch (key) {
        case K::dark_mode: return f(&S::dark_mode);
        case K::select_next_cue_on_play: return f(&S::select_next_cue_on_play);
        case K::multiplay: return f(&S::multiplay);
        case K::play_cue_min_interval_ms: return f(&S::play_cue_min_interval_ms);
        case K::timecode_seek_frames: return f(&S::timecode_seek_frames);
        case K::target_loudness: return f(&S::target_loudness);
        case K::normalize_loudness_on_import: return f(&S::normalize_loudness_on_import);
        case K::trim_silence_on_import: return f(&S::trim_silence_on_import);
        case K::silence_threshold_db: return f(&S::silence_threshold_db);
        case K::stop_fade_out_time: return f(&S::stop_fade_out_time);
        case K::stop_fade_curve: return f(&S::stop_fade_curve);
        case K::crossfade_curve: return f(&S::crossfade_curve);
        case K::buffer_size: return f(&S::buffer_size);
        case K::cue_text_visibility: return f(&S::cue_text_visibility);
        case K::preferred_samplerate: return f(&S::preferred_samplerate);
        case K::decode_ahead_time: return f(&S::decode_ahead_time);
        case K::device_open_timeout: return f(&S::device_open_timeout);
        case K::backup_mode: return f(&S::backup_mode);
        case K::server_enabled: return f(&S::server_enabled);
        case K::server_port: return f(&S::server_port);
        case K::remote_password: return f(&S::remote_password);
        case K::dezuvodo_dir: return f(&S::dezuvodo_dir);
        case K::broadcast_discovery: return f(&S::broadcast_discovery);
        case K::osc_enabled: return f(&S::osc_enabled);
        case K::osc_port: return f(&S::osc_port);
        case K::recent_projects: return f(&S::recent_projects);
        case K::last_project: return f(&S::last_project);
        case K::pad_view: return f(&S::pad_view);
        case K::show_clock: return f(&S::show_clock);
        case K::show_pinned: return f(&S::show_pinned);
        case K::autoplay_enabled: return f(&S::autoplay_enabled);
        case K::control_devices_enabled: return f(&S::control_devices_enabled);
        case K::ui_size: return f(&S::ui_size);
        case K::analysis_cache_mb: return f(&S::analysis_cache_mb);
    }
}

void copy_value(Settings& to, const Settings& from, SettingsKey key) {
    with_member(key, [&](auto member) { to.*member = from.*member; });
}

// The key's value as the file writes it, when it fits on one line; else empty (a list of
// recent shows is named, not quoted). The password is never quoted: the notice reaches the log.
std::string value_text(const Settings& s, SettingsKey key) {
    // Returning before the record is turned into text keeps both the old and the new password out
    // of the result.
    if (key == SettingsKey::remote_password) return {};
    // Only this key is copied into a record of defaults, so the whole record can be written by the
    // normal writer and the one line picked out.
    Settings alone;
    copy_value(alone, s, key);
    const auto text = settings_to_text(alone);
    if (!text) return {};
    // The line break and the exact indent tie the match to the start of a line, so a longer name
    // that ends in this one is not found. From "    buffer_size: 512," the value is "512".
    const std::string name = "    " + std::string(settings_key_names[static_cast<std::size_t>(key)]) + ": ";
    const auto at = text->find("\n" + name);
    if (at == std::string::npos) return {};
    const auto from = at + 1 + name.size();
    auto value = text->substr(from, text->find("\r\n", from) - from);
    if (value.ends_with(',')) value.pop_back();
    // An opening bracket at the end means that the value continues on further lines.
    if (value.ends_with('[') || value.ends_with('(')) return {};
    return value;
}

}  // namespace

bool same_value(const Settings& a, const Settings& b, SettingsKey key) {
    bool same = false;
    with_member(key, [&](auto member) { same = a.*member == b.*member; });
    return same;
}

// With 48000 as the base on both sides, 44100 in the file and 48000 in the desk gives 44100 and an
// entry in `kept`; with 96000 in the desk the result is 96000 and an entry in `replaced`.
MergedSettings merge_settings(const SettingsBase& base, const Settings& mine, const SettingsRead& theirs) {
    MergedSettings out{theirs.settings, {}, {}};
    for (std::size_t i = 0; i < settings_key_count; ++i) {
        const auto key = static_cast<SettingsKey>(i);
        const bool in_file = theirs.read.test(i);
        // Each side is compared with its own half of the base. Where base.desk and base.file
        // differ for a key, that difference alone counts as nobody's edit.
        const bool desk_changed = !same_value(mine, base.desk, key);
        const bool file_changed = in_file && !same_value(theirs.settings, base.file, key);
        // A key that was not read from the file takes the desk's value, so deleting its line
        // outside the desk does not reset the setting.
        if (!in_file || desk_changed) copy_value(out.settings, mine, key);
        if (!file_changed) continue;
        if (!desk_changed) {
            out.kept.push_back(key);
        } else if (!same_value(mine, theirs.settings, key)) {
            out.replaced.push_back(ReplacedEdit{key, value_text(theirs.settings, key), value_text(mine, key)});
        }
    }
    return out;
}

std::string replaced_edits_notice(const std::string& file, const std::vector<ReplacedEdit>& replaced) {
    std::string text = file + " was changed outside the desk while it ran. Its changes were kept, but where you changed the "
                              "same setting in the desk your value replaced the file's: ";
    for (std::size_t i = 0; i < replaced.size(); ++i) {
        const auto& edit = replaced[i];
        if (i > 0) text += ", ";
        text += settings_key_names[static_cast<std::size_t>(edit.key)];
        // Values are shown only as a pair; if either text is empty, as for the password, the key
        // is named alone.
        if (!edit.file_value.empty() && !edit.desk_value.empty()) {
            text += " " + edit.file_value + " (now " + edit.desk_value + ")";
        }
    }
    return text;
}

}  // namespace tolvane::engine::settings
