/*
 * Writes a project package as a zip under a part path and renames it to the target once it is
 * complete. write_export_archive owns the part file with its lock and note; write_archive_entries
 * puts the project text first, then each packaged file through copy_file_entry, then finishes the
 * zip. The first result other than Completed ends the work and leads to the removal of the part
 * file. Progress and cancellation pass through atomics shared with the caller.
 */
#include "engine/export/export_archive.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "core/unfinished_files.hpp"
#include "core/read_regular_file.hpp"
#include "core/unique_fd.hpp"
#include "core/log.hpp"
#include "engine/analytics/background_priority.hpp"
#include "engine/export/file_names.hpp"

namespace tolvane::engine::exporting {
namespace {

constexpr std::string_view export_archive_log_target = "Tolvane::engine::export";

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// `buffer` must not be empty: a read of zero bytes returns 0, which the loop takes for the end of
// the file. Its size also sets how much is copied between two looks at `cancel`.
ArchiveResult copy_file_entry(StoredZipWriter& zip, const PackageFile& file, std::vector<std::byte>& buffer,
                              CopyProgress progress) {
    const std::string source = path_text(file.source);
    auto opened = core::open_regular_file(file.source);
    if (!opened) return ArchiveResult::failed(fmt::format("{}: {}", source, opened.error().reason(0)));
    const core::UniqueFd in = std::move(opened->fd);
    struct stat info {};
    // Asked of the open descriptor, not the path, so size and time belong to the very file being
    // read even if the path is replaced meanwhile.
    if (::fstat(in.get(), &info) != 0) return ArchiveResult::failed(fmt::format("{}: {}", source, errno_text(errno)));
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (auto started = zip.start_entry(file.entry_name, dos_time(info.st_mtim.tv_sec), size, size >= zip64_entry_size);
        !started)
        return ArchiveResult::failed(fmt::format("{}: {}", source, started.error()));
    for (;;) {
        // Relaxed order is enough, since the flag guards no other data. It is read before the
        // first chunk too, so even an empty file can report the cancellation.
        if (progress.cancel.load(std::memory_order_relaxed)) return {ArchiveResult::Kind::Cancelled, {}};
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            // A signal came before any data was read; the retry passes the cancel check again.
            if (errno == EINTR) continue;
            return ArchiveResult::failed(fmt::format("{}: {}", source, errno_text(errno)));
        }
        if (n == 0) break;
        if (auto written = zip.write(std::span(buffer).first(static_cast<std::size_t>(n))); !written)
            return ArchiveResult::failed(written.error());
        // Added after the zip took the chunk, so a failed write does not count as progress.
        progress.done.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
    }
    return {};
}

}  // namespace

ArchiveResult write_archive_entries(StoredZipWriter& zip, const ProjectPackage& package, std::string_view export_name,
                                    CopyProgress progress) {
    const auto& text = package.project_text;
    if (auto started = zip.start_entry(fmt::format("{}.tvproject", export_name), dos_time(std::time(nullptr)),
                                       text.size(), false);
        !started)
        return ArchiveResult::failed(started.error());
    if (auto written = zip.write(std::as_bytes(std::span(text))); !written) return ArchiveResult::failed(written.error());

    // One buffer serves all the files, one after another.
    std::vector<std::byte> buffer(export_buffer_size);
    for (const PackageFile& file : package.files) {
        auto copied = copy_file_entry(zip, file, buffer, progress);
        if (copied.kind != ArchiveResult::Kind::Completed) return copied;
    }
    // A zip's central directory comes after its entries, so this runs last; a failed or cancelled
    // copy returns before it.
    if (auto finished = zip.finish(); !finished) return ArchiveResult::failed(finished.error());
    return {};
}

ArchiveResult write_export_archive(const std::filesystem::path& target, const ProjectPackage& package,
                                   std::string_view export_name, CopyProgress progress,
                                   const std::optional<std::filesystem::path>& notes) {
    analytics::set_background_priority();
    if (notes) {
        // Runs before this export creates its own part file and note, so the clean-up cannot meet
        // them.
        for (const auto& removed : core::remove_unfinished_files(*notes))
            TLOG_INFO(export_archive_log_target, "removed {}, left by a save or export that was interrupted", path_text(removed));
    }
    const std::filesystem::path part = part_file_path(target);
    // O_EXCL refuses an existing part file instead of writing into one that another export may
    // hold. It also means that the unlink further down concerns a file created by this call.
    core::UniqueFd out(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        if (error == EEXIST)
            return ArchiveResult::failed(fmt::format(
                "{} is left from an interrupted export: delete it or choose another name", path_text(part)));
        return ArchiveResult::failed(fmt::format("{}: {}", path_text(part), errno_text(error)));
    }
    // Held until the file is closed: a clean-up tells a ".part" being written from a killed one.
    while (::flock(out.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    // Written after the wait for the lock, so whoever reads the note does not find a part file
    // still waiting for it. Being a local, it lives until after the rename or the unlink.
    const core::UnfinishedFileNote note =
        notes ? core::UnfinishedFileNote::write(*notes, part, out.get()) : core::UnfinishedFileNote();
    progress.total.store(package.total_bytes, std::memory_order_relaxed);
    progress.done.store(0, std::memory_order_relaxed);

    // The lambda gives every early return one clean-up place, and destroys the zip and sink before
    // that clean-up closes the descriptor.
    auto result = [&]() -> ArchiveResult {
        BufferedFileSink sink(out.get(), export_buffer_size);
        StoredZipWriter zip(sink);
        auto written = write_archive_entries(zip, package, export_name, progress);
        if (written.kind != ArchiveResult::Kind::Completed) return written;
        // Flush, fsync and close must each succeed before the rename; otherwise the target name
        // could stand for data that never reached the disk.
        if (auto ec = sink.flush()) return ArchiveResult::failed(ec.message());
        if (::fsync(out.get()) != 0) return ArchiveResult::failed(errno_text(errno));
        if (const int error = out.close()) return ArchiveResult::failed(errno_text(error));
        // Replaces an existing target in one step; until then an older archive of that name is
        // untouched.
        if (::rename(part.c_str(), target.c_str()) != 0)
            return ArchiveResult::failed(fmt::format("{}: {}", path_text(target), errno_text(errno)));
        return {};
    }();
    // Cancellation comes through here as well as failure.
    if (result.kind != ArchiveResult::Kind::Completed) {
        out.close();
        ::unlink(part.c_str());
        return result;
    }
    // The rename reaches the disk with its folder; the archive itself is already there.
    std::filesystem::path folder = target.parent_path();
    // A bare name such as "show.zip" has an empty parent path, which open() cannot take.
    if (folder.empty()) folder = ".";
    core::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Just logged: the archive already stands complete under its name, so the result stays
    // Completed.
    if (dir.get() < 0 || ::fsync(dir.get()) != 0)
        TLOG_WARN(export_archive_log_target, "export folder not synced: {}: {}", path_text(folder), errno_text(errno));
    return result;
}

}  // namespace tolvane::engine::exporting
