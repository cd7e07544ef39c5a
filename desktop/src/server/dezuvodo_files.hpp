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

// The folders made for uploads in this server run, with the time each was made or last used.
class MadeFolders {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit MadeFolders(Clock now) : now_(std::move(now)) {}
    // Records a new folder; drops entries 24 h old or older.
    void add(const std::filesystem::path& folder);
    // Whether `folder` was made less than 24 h ago (whole seconds); refreshes it when so.
    bool use(const std::filesystem::path& folder);

private:
    Clock now_;
    std::mutex mutex_;
    std::map<std::filesystem::path, std::chrono::steady_clock::time_point> folders_;
};

}  // namespace tolvane::server
