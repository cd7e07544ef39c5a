#pragma once
// Writing a prepared package as one ZIP archive: the project file first, then every audio file
// stored under its entry name. The archive is written under "{target}.part", created new (an
// existing one is left from an interrupted export and refuses the export), flushed to the disk
// and only then moved onto the target, so a good archive at the target is never replaced by a
// partial one; a failure or cancellation deletes the ".part". While it is written the ".part" is
// locked and noted among the unfinished files (core/unfinished_files.hpp), and the export first
// removes what killed saves and exports left: so the ".part" of a killed export goes at the next
// start or the next export, and no longer refuses that export. Runs on the thread "export".
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/export/project_package.hpp"
#include "engine/export/zip_writer.hpp"

namespace tolvane::engine::exporting {

// What the export thread shares with the rest of the job: the cancel flag (read before every
// read of a source) and the byte counters (`total` set once before copying, `done` grown with
// one atomic addition per read).
struct CopyProgress {
    const std::atomic<bool>& cancel;
    std::atomic<std::uint64_t>& done;
    std::atomic<std::uint64_t>& total;
};

struct ArchiveResult {
    enum class Kind : std::uint8_t { Completed, Cancelled, Failed };
    Kind kind = Kind::Completed;
    std::string message;  // Failed only
    static ArchiveResult failed(std::string message) { return {Kind::Failed, std::move(message)}; }
};

inline constexpr std::size_t export_buffer_size = 1 << 20;

// The whole export: lowers the thread's priority, then writes, syncs and moves into place.
// `notes`: the unfinished files' folder (none: nothing noted, nothing removed).
ArchiveResult write_export_archive(const std::filesystem::path& target, const ProjectPackage& package,
                                   std::string_view export_name, CopyProgress progress,
                                   const std::optional<std::filesystem::path>& notes = std::nullopt);

// The entries and the central directory into `zip` (steps shared with tests that write to other
// sinks): the project entry stamped with the current time, then each audio file.
ArchiveResult write_archive_entries(StoredZipWriter& zip, const ProjectPackage& package, std::string_view export_name,
                                    CopyProgress progress);

}  // namespace tolvane::engine::exporting
