#pragma once
// Replacing a file so that a reader, a crash or a power cut sees either the old or the new
// content, never a torn mix: write a temporary file beside the target, flush it to disk, rename
// it over the target, then flush the folder.
//
// The writer holds an exclusive `flock` on its temporary file from creation until the rename, so
// a clean-up (`remove_stale_temp_files`) can tell a file still being written from one whose
// writer was killed. A clean-up that wins the race for a file just created removes it while
// holding the lock; the writer then finds its file unlinked and starts over under a new name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/expected.hpp"
#include "core/unfinished_files.hpp"
#include "core/unique_fd.hpp"

namespace core {

struct AtomicWriteOptions {
    // Permission bits of a new file.
    unsigned mode = 0644;
    // A file that is replaced passes on its permission bits and, where this process may set them,
    // its owner and group. Files holding secrets turn this off: they get exactly `mode` whatever
    // they replace.
    bool keep_replaced_mode = true;
    // A folder where the temporary file is noted while it is written, so that a start after a
    // kill finds it wherever it is (unfinished_files.hpp); none: not noted.
    std::optional<std::filesystem::path> notes = std::nullopt;
};

// Device and inode: the same pair names the same file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// None when the path names nothing (links followed).
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// The file that `path` names once its symbolic links are followed, link after link (a relative
// link from the folder it stands in): `path` itself when it is no link. The end may not exist
// yet; a write there creates it. A loop of links, or more than 40, is ELOOP. Writing to what this
// gives, rather than to the link, replaces the file the link points to and keeps the link (a
// settings file kept in a dotfiles folder and linked into place).
expected<std::filesystem::path, std::error_code> link_target(const std::filesystem::path& path);

// The longest file name Linux file systems take, in bytes.
inline constexpr std::size_t max_name_bytes = 255;

// The target's file name, cut where `suffix_bytes` more would take it past `max_name_bytes` (at a
// whole UTF-8 character); the whole name when they fit. For names of files written beside a
// target under a name of its own with a suffix.
std::string name_with_room_for(const std::filesystem::path& target, std::size_t suffix_bytes);

// The temporary file's name: the target's name, the process id and a per-process counter, with
// the extension ".tmp" ("settings.ron.4711.3.tmp"), in the target's folder. A name too long to
// take that suffix within 255 bytes is cut (at a whole UTF-8 character) to leave room for it, so
// every name a folder takes can be written.
std::filesystem::path atomic_write_temp_path(const std::filesystem::path& target);

// New content written and flushed to disk under its temporary name, not yet in place. The first
// half of `atomic_write`, for a caller that has a step of its own right around the rename.
// Dropped without `commit`, it removes its temporary file.
class PreparedReplacement {
public:
    static expected<PreparedReplacement, std::error_code> write(const std::filesystem::path& target,
                                                                std::span<const std::byte> bytes,
                                                                AtomicWriteOptions options = {});
    PreparedReplacement(PreparedReplacement&& other) noexcept;
    PreparedReplacement& operator=(PreparedReplacement&&) = delete;
    ~PreparedReplacement();

    // The file the target will be once committed.
    const FileIdentity& identity() const { return identity_; }
    // Renames it over the target and flushes the folder; once. On failure the target is
    // untouched and the temporary file is gone.
    expected<void, std::error_code> commit();

private:
    PreparedReplacement() = default;

    UnfinishedFileNote note_;  // first, so that it goes last: after the temporary file
    std::filesystem::path target_;
    std::filesystem::path temp_;
    UniqueFd fd_;  // holds the flock until the rename
    FileIdentity identity_;
};

// On failure the target is untouched and no temporary file is left behind.
expected<void, std::error_code> atomic_write(const std::filesystem::path& target, std::span<const std::byte> bytes,
                                             AtomicWriteOptions options = {});
expected<void, std::error_code> atomic_write(const std::filesystem::path& target, std::string_view text,
                                             AtomicWriteOptions options = {});

// Removes the temporary files that killed writers of `target` left beside it, and nothing else:
// only names "<target's name>.<pid>.<counter>.tmp" (the name cut as above) that are plain files, whose flock nobody holds
// and whose process is gone, is this very process, or is running another program (its id was
// reused). A file of another running copy of this program is left to that copy. Returns the
// removed paths. Blocking: lists the target's folder.
std::vector<std::filesystem::path> remove_stale_temp_files(const std::filesystem::path& target);

}  // namespace core
