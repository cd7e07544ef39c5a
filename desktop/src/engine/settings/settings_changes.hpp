#pragma once
// The rules by which settings change, apart from the store that holds the live record and the
// save that follows every change: the recent-project list, the reset of the General page, and how
// the settings controls' texts and numbers become values.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/settings/settings.hpp"

namespace tolvane::engine::settings {

inline constexpr std::size_t recent_projects_kept = 5;

// Component-wise equality of project paths as text, so that paths written on either system
// compare alike: "\" and "/" both separate, repeated and trailing separators and "." components
// after the first make no difference, nor does the case of a drive letter; the case of folder and
// file names does.
bool same_project_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Puts `project` at the front of recent_projects (removing equal entries, keeping at most five)
// and makes it last_project. A path whose name is not UTF-8 is not remembered: the settings file
// could not hold it.
void remember_recent_project(Settings& settings, const std::filesystem::path& project);
// After a new project: nothing is to be reopened; the recent list stays.
void set_last_project(Settings& settings);
// Puts back the defaults of the thirteen keys of the General page; the other keys keep their values.
void reset_general_settings(Settings& settings);

// Buffer Size and Preferred Sample Rate options: an optional "+" and decimal digits, not trimmed,
// at most 4294967295; anything else is rejected.
std::optional<std::uint32_t> parse_choice_u32(std::string_view text);
// Server Port and OSC Port fields: white space trimmed at both ends, then as above with at most
// 65535; 0 is rejected.
std::optional<std::uint16_t> parse_port(std::string_view text);

// The stepper values limited to their ranges (-36..-6 LUFS, -90..-20 dB).
double limit_target_loudness(double lufs);
double limit_silence_threshold(double db);

// Exactly "Show" or "Hide"; every other option text means Dynamic.
CueTextVisibility cue_text_visibility_from_option(std::string_view text);

}  // namespace tolvane::engine::settings
