#pragma once
// The desk's one rule for "this audio file changed": its content no longer gives the checksum
// recorded of it (the CRC-32 its analysis computed). What the file system says of the file (size,
// modification and status-change times, inode: the `Fingerprint`) is only a hint that it may have
// changed: a touch, a copy onto itself, an identical copy renamed over it or a remount move the
// hint and keep the bytes. When the hint moves, the content is summed and compared; only a
// different sum is a change. No shared state: call from any thread but the window's (it reads
// the whole file) and never from an audio callback.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/tracks/file_sums.hpp"

namespace tolvane::engine {

// What a track knows of its file: the fingerprint and checksum of the content it was analysed
// from (a checksum of 0: not known).
struct FileRecord {
    std::optional<Fingerprint> fingerprint;
    std::uint32_t checksum = 0;
};

enum class ContentVerdict { Same, Changed, Unreadable };

struct ContentCheck {
    ContentVerdict verdict = ContentVerdict::Same;
    std::optional<Fingerprint> now;  // the file's fingerprint as it was summed
    std::string problem;             // why an unreadable file could not be read
};

// Whether the hint moved: no fingerprint now (the file is gone or cannot be stat'ed), or one that
// differs from the recorded one in any field.
bool fingerprint_moved(const std::optional<Fingerprint>& recorded, const std::optional<Fingerprint>& now) noexcept;

// The file at `path` judged against `checksum`: Same or Changed by its content, Unreadable when it
// cannot be read (gone, a folder, no permission), with the system's reason. Reads the whole file.
ContentCheck check_file_content(const std::filesystem::path& path, std::uint32_t checksum);

}  // namespace tolvane::engine
