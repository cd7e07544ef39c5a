#pragma once
// Names an export writes and shows: audio file names made safe on every file system the archive
// may be unpacked on, the short list of left-out files in notices, and the temporary name an
// archive is written under. Pure functions; any thread.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::engine::exporting {

// Control characters and \ / : * ? " < > | become "_", leading spaces and trailing dots and
// spaces go, an empty result becomes "audio", and a reserved device name (CON, PRN, AUX, NUL,
// COM0-9, LPT0-9 before the first dot, any case) gets a leading "_". The result never holds a
// separator and is never "." or "..".
std::string sanitize_file_name(std::string_view name);

// The file names of the first three paths joined with ", ", then " and {} more" when there are
// more. `paths` must not be empty.
std::string short_name_list(const std::vector<std::string>& paths);

// `path` with ".part" appended to its whole text: Show.zip gives Show.zip.part. A name with no
// room left for it is cut to make room (core::name_with_room_for).
std::filesystem::path part_file_path(const std::filesystem::path& path);

// A path's text for messages and the project file, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace tolvane::engine::exporting
