/*
 * Turns paths and the texts and numbers of settings controls into changes to a Settings record or
 * into values for it, with no file access and no state of its own. Paths are compared by cutting
 * both into normalized components, and the recent list relies on that comparison to hold a project
 * once however it is spelled. The functions that change settings edit the caller's record in place
 * and leave saving to the caller. The parsers answer nullopt for text they reject, while the limit
 * functions pull a number into range.
 */
#include "engine/settings/settings_changes.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/notation/utf8.hpp"
#include "engine/settings/settings_limits.hpp"
#include "engine/text.hpp"

namespace tolvane::engine::settings {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// "c:\Shows\a" and "C:/Shows//./a/" both give "C:", "/", "Shows", "a". Components of ".." are kept
// as text, because nothing here looks at the disk.
std::vector<std::string> path_components(std::string_view text) {
    std::vector<std::string> components;
    if (text.size() >= 2 && text[1] == ':' &&
        ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) {
        const char drive = text[0] >= 'a' ? static_cast<char>(text[0] - 'a' + 'A') : text[0];
        components.push_back(std::string{drive, ':'});
        text.remove_prefix(2);
    }
    // The root is a component of its own, so "/Shows" and "Shows" differ, as do "C:/Shows" and
    // "C:Shows".
    if (!text.empty() && is_separator(text.front())) components.emplace_back("/");
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_separator(text[at])) ++at;
        std::size_t end = at;
        while (end < text.size() && !is_separator(text[end])) ++end;
        const auto part = text.substr(at, end - at);
        // A leading "." says "relative to here"; anywhere else it says nothing.
        if (!part.empty() && (part != "." || components.empty())) components.emplace_back(part);
        at = end;
    }
    return components;
}

}  // namespace

bool same_project_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return path_components(a.native()) == path_components(b.native());
}

void remember_recent_project(Settings& settings, const std::filesystem::path& project) {
    // A name that is not UTF-8 cannot be written to the settings file; keeping it would make every
    // later save of the settings fail.
    if (!notation::is_valid_utf8(project.native())) return;
    auto recent = settings.recent_projects;
    // An entry spelled differently goes too, so the newest spelling replaces it.
    std::erase_if(recent, [&](const std::filesystem::path& entry) { return same_project_path(entry, project); });
    recent.insert(recent.begin(), project);
    // With five other projects in the list, the new one makes six and the oldest, at the end,
    // drops off.
    if (recent.size() > recent_projects_kept) recent.resize(recent_projects_kept);
    settings.recent_projects = std::move(recent);
    settings.last_project = project;
}

void set_last_project(Settings& settings) { settings.last_project.reset(); }

void reset_general_settings(Settings& settings) {
    // Copying from a default-constructed record keeps the default values in one place, the
    // Settings declaration.
    const Settings defaults;
    settings.dark_mode = defaults.dark_mode;
    settings.ui_size = defaults.ui_size;
    settings.select_next_cue_on_play = defaults.select_next_cue_on_play;
    settings.multiplay = defaults.multiplay;
    settings.cue_text_visibility = defaults.cue_text_visibility;
    settings.normalize_loudness_on_import = defaults.normalize_loudness_on_import;
    settings.target_loudness = defaults.target_loudness;
    settings.trim_silence_on_import = defaults.trim_silence_on_import;
    settings.silence_threshold_db = defaults.silence_threshold_db;
    settings.buffer_size = defaults.buffer_size;
    settings.preferred_samplerate = defaults.preferred_samplerate;
    settings.decode_ahead_time = defaults.decode_ahead_time;
    settings.backup_mode = defaults.backup_mode;
}

std::optional<std::uint32_t> parse_choice_u32(std::string_view text) {
    const auto value = parse_unsigned_digits(text, 0xFFFFFFFFu);
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    // The upper bound makes the narrowing below lossless: " 8000 " gives 8000, while "65536" and
    // "0" give nullopt.
    const auto value = parse_unsigned_digits(trim_unicode_space(text), 0xFFFFu);
    if (!value || *value == 0) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

double limit_target_loudness(double lufs) { return std::clamp(lufs, min_target_loudness, max_target_loudness); }
double limit_silence_threshold(double db) { return std::clamp(db, min_silence_threshold_db, max_silence_threshold_db); }

CueTextVisibility cue_text_visibility_from_option(std::string_view text) {
    if (text == "Show") return CueTextVisibility::Show;
    if (text == "Hide") return CueTextVisibility::Hide;
    return CueTextVisibility::Dynamic;
}

}  // namespace tolvane::engine::settings
