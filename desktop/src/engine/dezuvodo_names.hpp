#pragma once
// The DeZuVodo name rules that both ends of a project send rely on: the receiving server applies
// them to what it stores, the sending desk checks its names with the same functions before it
// connects, and both clean names another desk sent before showing them. Pure functions over
// UTF-8 bytes; any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::engine {

// The name an acceptable DeZuVodo file (audio or project file) is stored under: the text after
// the last "/" or "\", trimmed of white space; none when it starts with ".", has no extension or
// one outside the accepted list, or holds ':' or a control character.
std::optional<std::string> accepted_file_name(std::string_view text);

// A '/'-separated relative folder made safe (trimmed pieces, no empty, "."-edged or reserved
// piece, no ':' or backslash or control character), or none.
std::optional<std::filesystem::path> split_relative_path(std::string_view text);

// Text from another desk made fit to show: control characters (C0, DEL, C1) dropped, at most 120
// characters kept, white space trimmed at both ends. Invalid UTF-8 bytes become U+FFFD.
std::string clean_display_text(std::string_view text);

}  // namespace tolvane::engine
