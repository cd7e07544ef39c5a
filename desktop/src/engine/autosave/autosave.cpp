#include "engine/autosave/autosave.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/log.hpp"
#include "engine/project/text_scan.hpp"
#include "engine/project/project_reader.hpp"
#include "engine/settings/settings_file.hpp"
#include "runtime/thread_recv.hpp"

namespace tolvane::engine::autosave {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view log_target = "Tolvane::engine::autosave";

// A file that is not there counts as deleted.
core::expected<void, std::error_code> remove_file(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return core::unexpected(ec);
    return {};
}

core::expected<void, std::error_code> rename_file(const fs::path& from, const fs::path& to, bool missing_is_fine) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec && !(missing_is_fine && ec == std::errc::no_such_file_or_directory)) return core::unexpected(ec);
    return {};
}

bool file_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::optional<std::string> read_small_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// Deletes the pair, project first; stops at the first failure other than "not there".
bool remove_pair(const PairPaths& pair) {
    for (const auto* path : {&pair.project, &pair.path_file}) {
        if (auto removed = remove_file(*path); !removed) {
            TLOG_WARN(log_target, "autosave: {}", removed.error().message());
            return false;
        }
    }
    return true;
}

}  // namespace

struct AutosaveFiles::Folder {
    fs::path path;
    int lock_fd = -1;
};

std::string set_aside_stem(std::chrono::system_clock::time_point now) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string("autosave.bad-") + stamp;
}

AutosaveFiles::AutosaveFiles(FolderLookup folder, WallClock wall_clock)
    : lookup_(std::move(folder)), wall_clock_(std::move(wall_clock)) {}

AutosaveFiles::~AutosaveFiles() {
    if (folder_ && folder_->lock_fd >= 0) ::close(folder_->lock_fd);
}

AutosaveFiles::Folder* AutosaveFiles::folder() {
    std::call_once(lock_step_, [this] {
        auto dir = lookup_ ? lookup_() : std::nullopt;
        if (!dir) return;
        std::error_code ec;
        fs::create_directories(*dir, ec);
        if (ec) return;
        const fs::path lock_path = *dir / "autosave.lock";
        int fd = ::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            TLOG_WARN(log_target, "autosave: off, no lock file: {}", std::error_code(errno, std::generic_category()).message());
            return;
        }
        // flock belongs to the open file description: a second process, and a second object in
        // this one, both find it taken.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            TLOG_WARN(log_target, "autosave: off, another instance is running");
            ::close(fd);
            return;
        }
        folder_ = std::make_unique<Folder>(Folder{*dir, fd});
    });
    return folder_.get();
}

std::optional<PairPaths> AutosaveFiles::paths() {
    Folder* f = folder();
    if (!f) return std::nullopt;
    return PairPaths{f->path / "autosave.tvproject", f->path / "autosave.path"};
}

std::optional<PairPaths> AutosaveFiles::kept_paths() {
    Folder* f = folder();
    if (!f) return std::nullopt;
    return PairPaths{f->path / "autosave.kept.tvproject", f->path / "autosave.kept.path"};
}

std::optional<std::uint64_t> AutosaveFiles::written_hash() {
    std::lock_guard lock(hash_mutex_);
    return written_hash_;
}

void AutosaveFiles::clear_written_hash() {
    std::lock_guard lock(hash_mutex_);
    written_hash_.reset();
}

void AutosaveFiles::after_complete_write() {
    if (remove_kept_flag_.exchange(false)) remove_kept();
}

void AutosaveFiles::run_job(AutosaveJob job) {
    std::lock_guard lock(file_lock_);
    if (job.generation < last_generation_) return;
    last_generation_ = job.generation;
    clear_written_hash();

    const std::string path_text = project::lossy_utf8(job.project_path.native());
    // The path file is rewritten only when it names another project; then it goes first, so a
    // crash before the new one is in place leaves a project without path, never under the old
    // one's.
    const bool same_path = read_small_file(job.path_file) == path_text;
    auto step = [&]() -> core::expected<void, std::error_code> {
        if (!same_path) {
            if (auto removed = remove_file(job.path_file); !removed) return removed;
        }
        if (auto written = settings::write_file_atomically(job.project_file, job.text); !written) return written;
        if (!same_path) return settings::write_file_atomically(job.path_file, path_text);
        return {};
    }();
    if (!step) {
        TLOG_WARN(log_target, "autosave: {}", step.error().message());
        return;
    }
    {
        std::lock_guard hash_lock(hash_mutex_);
        written_hash_ = job.hash;
    }
    after_complete_write();
}

void AutosaveFiles::discard() {
    auto pair = paths();
    if (!pair) return;
    const std::uint64_t generation = draw_generation();
    std::lock_guard lock(file_lock_);
    if (generation < last_generation_) return;
    last_generation_ = generation;
    clear_written_hash();
    if (remove_pair(*pair)) after_complete_write();
}

void AutosaveFiles::remove_kept() {
    if (auto kept = kept_paths()) remove_pair(*kept);
}

void AutosaveFiles::set_aside() {
    auto pair = paths();
    auto kept = kept_paths();
    if (!pair || !kept) return;
    const std::uint64_t generation = draw_generation();
    std::lock_guard lock(file_lock_);
    if (generation < last_generation_) return;
    last_generation_ = generation;
    if (!file_exists(pair->project)) return;
    clear_written_hash();
    // The kept path goes first, then the project, then its path: a crash in between leaves the
    // newer project without path rather than under the older pair's path.
    auto moved = remove_file(kept->path_file);
    if (moved) moved = rename_file(pair->project, kept->project, false);
    if (moved) moved = rename_file(pair->path_file, kept->path_file, true);
    if (!moved) TLOG_WARN(log_target, "autosave: {}", moved.error().message());
}

std::optional<KeptAutosave> AutosaveFiles::read_kept() {
    auto kept = kept_paths();
    if (!kept || !file_exists(kept->project)) return std::nullopt;
    auto project = project::read_project_file(kept->project);
    if (project) {
        std::string path_text = project::lossy_utf8(read_small_file(kept->path_file).value_or(std::string()));
        return KeptAutosave{std::move(*project), std::move(path_text)};
    }
    const std::string reason = project.error().message;
    const fs::path bad_project = kept->project.parent_path() / (set_aside_stem(wall_clock_()) + ".tvproject");
    fs::path bad_path = bad_project;
    bad_path.replace_extension("path");
    auto moved = rename_file(kept->project, bad_project, false);
    if (moved) moved = rename_file(kept->path_file, bad_path, true);
    if (!moved) {
        TLOG_WARN(log_target, "autosave: unreadable ({}) and not set aside: {}", reason, moved.error().message());
        return std::nullopt;
    }
    TLOG_WARN(log_target, "autosave: unreadable, kept as {}: {}", bad_project.string(), reason);
    std::lock_guard lock(unreadable_mutex_);
    unreadable_ = bad_project;
    return std::nullopt;
}

std::optional<fs::path> AutosaveFiles::take_unreadable() {
    std::lock_guard lock(unreadable_mutex_);
    return std::exchange(unreadable_, std::nullopt);
}

AutosaveWriter::AutosaveWriter(AutosaveFiles& files) : files_(files) {
    auto [sender, receiver] = runtime::mpsc::unbounded_channel<AutosaveJob>();
    jobs_ = std::move(sender);
    thread_ = runtime::WorkerThread("autosave-writer", [this, receiver = std::move(receiver)]() mutable {
        while (auto job = runtime::recv_blocking(receiver)) files_.run_job(std::move(*job));
    });
}

AutosaveWriter::~AutosaveWriter() {
    jobs_.reset();
    thread_.join();
}

bool AutosaveWriter::available() { return files_.paths().has_value(); }

std::optional<std::uint64_t> AutosaveWriter::last_fingerprint() { return files_.written_hash(); }

void AutosaveWriter::hand_over(std::string text, std::filesystem::path project_path, std::uint64_t fingerprint) {
    auto pair = files_.paths();
    if (!pair) return;
    jobs_->send(AutosaveJob{pair->path_file, std::move(project_path), pair->project, std::move(text),
                            files_.draw_generation(), fingerprint});
}

void AutosaveWriter::discard() { files_.discard(); }

std::optional<std::filesystem::path> AutosaveWriter::take_unreadable_note() { return files_.take_unreadable(); }

}  // namespace tolvane::engine::autosave
