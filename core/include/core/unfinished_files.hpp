#pragma once
// Notes of the files this process is writing under a temporary name (a show saved beside its
// target, an export's ".part"), kept in one folder of the user's, so that a start after a kill
// can remove what the killed run left wherever it was writing: the next save to the same target
// would remove its own temporary file (remove_stale_temp_files), but a Save As to a new name or
// an export is rarely made again.
//
// A note is a small file "<pid>.<counter>.note" holding the written file's device and inode and
// its path. The writer holds an exclusive flock on its file while it writes (atomic_write and the
// export do), so a clean-up never takes a file that is still being written, and the identity
// keeps it from taking a file that has since come to stand under that name.
//
// Blocking file-system work; any thread.
#include <filesystem>
#include <vector>

namespace core {

// The note of one file being written; dropping it removes the note.
class UnfinishedFileNote {
public:
    UnfinishedFileNote() = default;  // notes nothing
    // Notes `file`, open as `fd`, in `folder` (which must exist). A note that cannot be written
    // is logged nowhere and costs only the clean-up after a kill.
    static UnfinishedFileNote write(const std::filesystem::path& folder, const std::filesystem::path& file, int fd);
    UnfinishedFileNote(UnfinishedFileNote&& other) noexcept;
    UnfinishedFileNote& operator=(UnfinishedFileNote&& other) noexcept;
    ~UnfinishedFileNote();

private:
    std::filesystem::path note_;
};

// For every note in `folder` whose writer is gone: removes the file it names when that is still
// the file noted, a plain file whose lock nobody holds, then the note. Notes of another running
// copy of this program are left to it; a note of this very process counts only by its file's
// lock. Returns the files removed.
std::vector<std::filesystem::path> remove_unfinished_files(const std::filesystem::path& folder);

}  // namespace core
