#pragma once
// Where a bounce is stored: "{base} bounced {n}.flac" beside the source, with the first n whose
// name is free, reserved by creating it empty; the bytes go to "{name}.flac.part" in one write and
// are then moved onto the reserved name. A failure removes both. Blocking file I/O; any thread.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "core/expected.hpp"

namespace tolvane::engine::bounce {

// The source's file name without its last extension, and without a trailing " bounced {digits}"
// (so a bounce of a bounce counts from the original name again); "track" when the path has no
// file name or the name is not UTF-8.
std::string bounce_base_name(const std::filesystem::path& source);

core::expected<std::filesystem::path, std::error_code> write_bounce_file(const std::filesystem::path& source,
                                                                         std::span<const std::byte> bytes);

}  // namespace tolvane::engine::bounce
