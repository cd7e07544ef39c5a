#include "engine/settings/settings_changes.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/notation/utf8.hpp"
#include "engine/settings/settings_limits.hpp"

namespace tolvane::engine::settings {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string> path_components(std::string_view text) {
    std::vector<std::string> components;
    if (text.size() >= 2 && text[1] == ':' &&
        ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) {
        const char drive = text[0] >= 'a' ? static_cast<char>(text[0] - 'a' + 'A') : text[0];
        components.push_back(std::string{drive, ':'});
        text.remove_prefix(2);
    }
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

bool is_unicode_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
    while (!text.empty()) {
        const auto d = notation::decode_utf8(text, 0);
        if (d.length == 0 || !is_unicode_space(d.code_point)) break;
        text.remove_prefix(d.length);
    }
    for (;;) {
        // Step back over one character: continuation bytes and its lead byte.
        std::size_t start = text.size();
        while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
        if (start == 0) break;
        --start;
        const auto d = notation::decode_utf8(text, start);
        if (d.length == 0 || start + d.length != text.size() || !is_unicode_space(d.code_point)) break;
        text.remove_suffix(d.length);
    }
    return text;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > max) return std::nullopt;
    }
    return value;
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
    std::erase_if(recent, [&](const std::filesystem::path& entry) { return same_project_path(entry, project); });
    recent.insert(recent.begin(), project);
    if (recent.size() > recent_projects_kept) recent.resize(recent_projects_kept);
    settings.recent_projects = std::move(recent);
    settings.last_project = project;
}

void set_last_project(Settings& settings) { settings.last_project.reset(); }

void reset_general_settings(Settings& settings) {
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
    const auto value = parse_unsigned(text, 0xFFFFFFFFu);
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    const auto value = parse_unsigned(trim_unicode_space(text), 0xFFFFu);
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
