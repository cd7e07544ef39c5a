#pragma once
// Which files the desk takes as audio: by the extension of the file name, lower-cased with full
// Unicode case mapping, against a fixed list.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::engine::project {

// Full Unicode lower-casing (ICU, no locale tailoring); invalid UTF-8 comes back unchanged.
std::string unicode_lower(std::string_view text);

// The path is UTF-8, its file name is not ".." and has an extension (the text after the last
// "."; a name whose only "." leads it has none) in the list of audio extensions.
bool is_audio_file(const std::filesystem::path& path);

// The file name without its last extension (".hidden" is its own stem); none when the path has
// no file name or the stem is not UTF-8.
std::optional<std::string> file_stem_text(const std::filesystem::path& path);

}  // namespace tolvane::engine::project
