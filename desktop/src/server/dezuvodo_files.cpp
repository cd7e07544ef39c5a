/*
 * Handles the disk side of uploads: picks a writable folder, reserves file names, makes folders,
 * and limits and tracks the folders made. Names are reserved by creating them exclusively instead
 * of checking first, so two uploads running at once cannot get the same one. An UploadClaim owns
 * its reserved files and removes them unless it was committed. MadeFolders asks its quota before a
 * folder is made, remembers folders by the time of their last use, and sweeps away those left
 * empty.
 */
#include "server/dezuvodo_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/read_regular_file.hpp"
#include "platform/known_folders.hpp"

namespace tolvane::server {

namespace fs = std::filesystem;

// Without a HOME the temporary folder is used; otherwise the downloads folder if it exists, and
// the home folder as the last choice.
fs::path default_downloads_folder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return fs::temp_directory_path();
    std::error_code ec;
    if (auto downloads = platform::downloads_dir(); downloads && fs::is_directory(*downloads, ec)) return *downloads;
    return fs::path(home);
}

fs::path resolve_upload_folder(const UploadFolder& configured, const std::function<fs::path()>& downloads) {
    const auto folder = configured.get();
    std::error_code ec;
    // A relative path would land uploads wherever the process happens to run from.
    if (folder.is_absolute() && fs::is_directory(folder, ec)) {
        const auto probe = folder / ".tolvane-dezuvodo-probe";
        // Creating a file shows that the folder can really be written to, which permission bits
        // alone do not on a read-only mount. A link at the probe's name is refused, so its target
        // is not truncated.
        if (core::open_regular_file(probe, O_WRONLY | O_CREAT | O_TRUNC, 0644, core::Links::Refuse)) {
            fs::remove(probe, ec);
            return folder;
        }
    }
    return downloads ? downloads() : default_downloads_folder();
}

std::optional<std::uint64_t> free_space_of(const fs::path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    // f_bavail counts the blocks open to ordinary users, without the reserve for root. The cast
    // comes before the product so that it is computed in 64 bits.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// part_ is copied from final_ because the parameter has been moved from by then; final_ must
// therefore be initialised first.
UploadClaim::UploadClaim(fs::path final_path) : final_(std::move(final_path)), part_(final_) {
    part_ += ".part";
}

// The source is marked committed, so its destructor leaves the files to the new owner.
UploadClaim::UploadClaim(UploadClaim&& o) noexcept
    : final_(std::move(o.final_)), part_(std::move(o.part_)), committed_(std::exchange(o.committed_, true)) {}

// An abandoned upload gives back both names. Errors are ignored, as a destructor has nobody to
// report them to.
UploadClaim::~UploadClaim() {
    if (committed_) return;
    std::error_code ec;
    fs::remove(part_, ec);
    fs::remove(final_, ec);
}

namespace {
struct FileHandle {
    int fd = -1;
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
};

// Creates `path` exclusively and closes it; the error when it could not.
std::error_code create_exclusive(const fs::path& path) {
    // O_EXCL makes the check and the creation one step: an existing name, even a dangling link,
    // fails with EEXIST.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::error_code(errno, std::generic_category());
    ::close(fd);
    return {};
}
}  // namespace

core::expected<UploadClaim, std::error_code> claim_upload_name(const fs::path& folder, const std::string& name) {
    const auto dot = name.rfind('.');
    const std::string stem = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (std::uint64_t n = 1;; ++n) {
        const fs::path candidate = folder / (n == 1 ? name : stem + " " + std::to_string(n) + ext);
        if (auto ec = create_exclusive(candidate)) {
            if (ec == std::errc::file_exists) continue;
            return core::unexpected(ec);
        }
        fs::path part = candidate;
        part += ".part";
        if (auto ec = create_exclusive(part)) {
            std::error_code ignored;
            // The final name was already created in this round, so it is removed again before the
            // next number or the error return; no claim exists yet that would do it.
            fs::remove(candidate, ignored);
            if (ec == std::errc::file_exists) continue;
            return core::unexpected(ec);
        }
        return UploadClaim(candidate);
    }
}

// Returns the name that was free, not the full path; a caller must use it in place of the
// requested one.
core::expected<std::string, std::error_code> make_upload_folder(const fs::path& base, const std::string& name) {
    for (std::uint64_t n = 1;; ++n) {
        std::string tried = n == 1 ? name : name + " " + std::to_string(n);
        const auto path = base / tried;
        if (::mkdir(path.c_str(), 0755) == 0) return tried;
        if (errno == EEXIST) continue;
        return core::unexpected(std::error_code(errno, std::generic_category()));
    }
}

// Walks down one piece at a time, holding the current folder open and working relative to its
// descriptor, so renaming a parent meanwhile does not redirect later steps. Folders made before a
// failure stay.
std::error_code make_folders_within(const fs::path& base, const fs::path& relative) {
    FileHandle dir{::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0) return std::error_code(errno, std::generic_category());
    for (const auto& piece : relative) {
        if (::mkdirat(dir.fd, piece.c_str(), 0755) != 0 && errno != EEXIST)
            return std::error_code(errno, std::generic_category());
        // EEXIST above may also mean a file or a link; this open accepts only a real folder.
        FileHandle next{::openat(dir.fd, piece.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
        if (next.fd < 0) return std::error_code(errno, std::generic_category());
        // After the swap, next holds the parent and closes it at the end of the round.
        std::swap(dir.fd, next.fd);
    }
    return {};
}

bool is_plain_file(const fs::path& path) {
    std::error_code ec;
    // The link itself is examined, so a link to a regular file gives false, as does a missing
    // path.
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// Admits the whole count or none of it, and a refusal adds nothing to either counter. Windows are
// fixed, not sliding: each starts with the first request after the old one ran out.
bool MinuteQuota::admit(const std::string& client, std::size_t count, TimePoint now) {
    std::lock_guard lock(mutex_);
    const auto over = [&](const Window& w) { return now - w.start >= folder_window; };
    if (over(all_)) all_ = Window{now, 0};
    // Dropping expired windows resets those clients and keeps the map from growing with every
    // address ever seen.
    std::erase_if(by_address_, [&](const auto& entry) { return over(entry.second); });
    auto it = by_address_.find(client);
    const std::size_t held = it == by_address_.end() ? 0 : it->second.count;
    // Comparing with what is left avoids overflow in a sum. Both counters stay at or below their
    // limits, so the subtractions cannot wrap: with a limit of 60 and 55 held, 5 more pass and 6
    // are refused.
    if (count > total_ - all_.count || count > per_address_ - held) return false;
    if (it == by_address_.end()) it = by_address_.emplace(client, Window{now, 0}).first;
    it->second.count += count;
    all_.count += count;
    return true;
}

bool MadeFolders::admit(const std::string& client) { return quota_.admit(client, 1, now_()); }

void MadeFolders::add(const fs::path& folder) {
    const auto now = now_();
    std::lock_guard lock(mutex_);
    std::erase_if(folders_, [&](const auto& entry) { return now - entry.second.used >= made_folder_validity; });
    // Adding a known folder again replaces its entry and restarts its age.
    folders_[folder] = Made{now};
}

bool MadeFolders::use(const fs::path& folder) {
    const auto now = now_();
    std::lock_guard lock(mutex_);
    auto it = folders_.find(folder);
    if (it == folders_.end()) return false;
    if (std::chrono::duration_cast<std::chrono::seconds>(now - it->second.used) >= made_folder_validity) return false;
    // Each use renews the validity, and the changed time also tells a running sweep that the
    // folder is in use again.
    it->second.used = now;
    return true;
}

// Works in three steps: collect old folders under the lock, remove them on disk without it so that
// other calls need not wait, then lock again to update each entry.
std::size_t MadeFolders::sweep() {
    const auto now = now_();
    std::vector<std::pair<fs::path, TimePoint>> due;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(folders_, [&](const auto& entry) { return now - entry.second.used >= made_folder_validity; });
        for (const auto& [folder, made] : folders_)
            if (!made.kept && now - made.used >= empty_folder_age) due.emplace_back(folder, made.used);
    }
    std::size_t removed = 0;
    for (const auto& [folder, used] : due) {
        // rmdir takes only an empty folder, and never follows a link put in its place.
        const bool gone = ::rmdir(folder.c_str()) == 0 || errno == ENOENT;
        // A folder that had already disappeared counts as removed too.
        removed += gone;
        std::lock_guard lock(mutex_);
        auto it = folders_.find(folder);
        if (it == folders_.end() || it->second.used != used) continue;  // an upload came meanwhile
        // A folder that could not be removed is marked kept, so later sweeps do not try it again;
        // its entry still expires with its validity.
        if (gone)
            folders_.erase(it);
        else
            it->second.kept = true;
    }
    return removed;
}

}  // namespace tolvane::server
