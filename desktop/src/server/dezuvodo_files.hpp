#pragma once
// The file side of DeZuVodo: where uploads land, the exclusive claim of a free name (the final
// name plus its ".part" twin, both created exclusively), the folders made for project sending
// and the free-space rule. Blocking file-system calls; the server runs them off its I/O threads.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "core/expected.hpp"
#include "server/server_context.hpp"

namespace tolvane::server {

// An upload must leave at least this much free on its disk (checked up front from the declared
// length and again as the file grows).
inline constexpr std::uint64_t upload_free_space_reserve = 1ull << 30;
inline constexpr std::chrono::seconds made_folder_validity{86'400};

// $XDG_DOWNLOAD_DIR or ~/Downloads when it is a folder, else the home folder, else /tmp.
std::filesystem::path default_downloads_folder();

// The configured folder while it is an absolute path to a writable directory (probe file
// ".tolvane-dezuvodo-probe" written and deleted), else `downloads()` (a relative path too).
std::filesystem::path resolve_upload_folder(const UploadFolder& configured,
                                            const std::function<std::filesystem::path()>& downloads);

// Free bytes on the file system of `path` (statvfs); none when unknown.
std::optional<std::uint64_t> free_space_of(const std::filesystem::path& path);

// One claimed name: the final file (empty while the upload runs) and its ".part" twin. Releasing
// an uncommitted claim deletes both.
class UploadClaim {
public:
    UploadClaim(std::filesystem::path final_path);
    UploadClaim(UploadClaim&& o) noexcept;
    UploadClaim& operator=(UploadClaim&&) = delete;
    ~UploadClaim();
    const std::filesystem::path& final_path() const noexcept { return final_; }
    const std::filesystem::path& part_path() const noexcept { return part_; }
    void commit() noexcept { committed_ = true; }

private:
    std::filesystem::path final_;
    std::filesystem::path part_;
    bool committed_ = false;
};

// Claims `name` in `folder`, or "stem 2.ext", "stem 3.ext", … when it or its ".part" is taken.
core::expected<UploadClaim, std::error_code> claim_upload_name(const std::filesystem::path& folder,
                                                               const std::string& name);

// Makes a fresh folder "name", "name 2", … directly inside `base`; gives its name.
core::expected<std::string, std::error_code> make_upload_folder(const std::filesystem::path& base,
                                                                const std::string& name);

// Makes the folders of `relative` inside `base` where they are missing, following no link on the
// way: fails (ELOOP or ENOTDIR) where a piece is a link or not a folder, so nothing a client
// names leads out of `base`.
std::error_code make_folders_within(const std::filesystem::path& base, const std::filesystem::path& relative);

// Whether `path` is a regular file itself, not a link to one.
bool is_plain_file(const std::filesystem::path& path);

// How many things clients may make in a window of a minute: each address at most `per_address`,
// all addresses together at most `total`. A window starts with the first thing counted in it.
// Holds at most `total` addresses. Any thread; one lock, held briefly.
inline constexpr std::chrono::seconds folder_window{60};
class MinuteQuota {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    MinuteQuota(std::size_t per_address, std::size_t total) : per_address_(per_address), total_(total) {}
    // Whether `client` (the peer's IP address) may make `count` more at `now`; counts them when so.
    bool admit(const std::string& client, std::size_t count, TimePoint now);

private:
    struct Window {
        TimePoint start;
        std::size_t count = 0;
    };
    std::size_t per_address_;
    std::size_t total_;
    std::mutex mutex_;
    Window all_;
    std::map<std::string, Window, std::less<>> by_address_;
};

// What clients may make of folders: each address at most `folders_per_address` a minute and
// all addresses together at most `folders_per_minute`; a made folder still empty
// `empty_folder_age` after it was made or last written to is removed.
inline constexpr std::size_t folders_per_address = 10;
inline constexpr std::size_t folders_per_minute = 100;
inline constexpr std::chrono::seconds empty_folder_age{600};

// What clients may add as cues: one add lists at most `files_per_add` usable files (duplicates
// counted), each address adds at most `added_files_per_address` a minute and all together at
// most `added_files_per_minute`. Each file becomes a cue or a track; thousands at once stall
// the main window and the GOs waiting behind them.
inline constexpr std::size_t files_per_add = 200;
inline constexpr std::size_t added_files_per_address = 400;
inline constexpr std::size_t added_files_per_minute = 1000;

// The folders made for uploads in this server run, with the time each was made or last used.
// Any thread; `sweep` does file-system calls (outside the lock).
class MadeFolders {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit MadeFolders(Clock now) : now_(std::move(now)) {}
    // Whether `client` (the peer's IP address) may make a folder now; counts it when so.
    bool admit(const std::string& client);
    // Records a new folder; drops entries 24 h old or older.
    void add(const std::filesystem::path& folder);
    // Whether `folder` was made less than 24 h ago (whole seconds); refreshes it when so.
    bool use(const std::filesystem::path& folder);
    // Removes the folders still empty `empty_folder_age` after they were made or last used
    // (rmdir: a folder holding anything stays, and is not looked at again) with their entries,
    // and drops entries 24 h old. Gives how many folders went.
    std::size_t sweep();

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Made {
        TimePoint used;
        bool kept = false;  // found holding something once it was old enough to go
    };
    Clock now_;
    std::mutex mutex_;
    std::map<std::filesystem::path, Made> folders_;
    MinuteQuota quota_{folders_per_address, folders_per_minute};
};

}  // namespace tolvane::server
