#pragma once
// The recovery copy of the open project: "autosave.tvproject" (the project text as a save would
// write it) and "autosave.path" (the project file it belongs to, empty for a never-saved show) in
// the configuration folder, so a crash or a killed process costs at most the last second of
// editing. At start-up the previous run's pair is moved to "autosave.kept.*" and offered back; a
// kept pair still there from an earlier crash moves to "autosave.kept-2.*" (the first number not
// taken) rather than being replaced, and is named in the question but never offered again.
//
// Beside the path file, "autosave.base" says what the pair's changes were made to: the content
// hash of the show file when the pair was first written for that path, and after a save that a
// newer pair outlives, that save's file. A kept pair whose show file now holds something else
// (saved since, or the pair brought back by a backup) is not offered: it moves to an older name
// and the operator is told. Judged by content, never by time stamps, which copies carry along.
//
// One copy of the program owns the files: the first use takes an exclusive `flock` on
// "autosave.lock" for the life of the object; a second copy (or a second object) finds it taken
// and runs with autosave off ("autosave: off, another instance is running").
//
// Ordering: every write job, discard and start-up move draws a generation; they run under one
// file lock and an operation older than the last one that ran does nothing. So a discard made
// while a job still waits wins, whatever order the threads reach the lock in.
//
// The pair is never left holding one project under another project's path, and a job never
// leaves its project without its path: a job whose path differs from the path file on disk
// removes the project first, writes the new path, then the project; a job with the same path
// writes the project only. The start-up move moves the older kept pair to its numbered name
// (project first), moves the path, then the project, and completes a move that a kill cut short
// after the path.
//
// A project save makes every pair rendered before it obsolete (`commit_save`): the pair, and the
// previous run's kept pair when it names the saved file, go in the same locked step as the save's
// rename. Between the two, "autosave.saved" names the file the save becomes; a start that finds
// the project path holding that file removes the pairs the killed run could not. So a pair older
// than the file it would replace is never offered.
//
// A path file is read only when it is a regular file, and only up to a bound far above any path;
// a longer one, or a named pipe or a device in its place, is refused at once with a warning and
// the project is recovered without a path.
//
// Threads: the store's checks and the start-up steps on the UI thread; jobs on the writer
// thread of `AutosaveWriter`. Everything here is safe to call from both.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/project/project.hpp"
#include "engine/settings/settings_file.hpp"
#include "engine/state/services.hpp"
#include "engine/state/store_types.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/worker_thread.hpp"

namespace tolvane::engine::autosave {

struct PairPaths {
    std::filesystem::path project;    // "….tvproject"
    std::filesystem::path path_file;  // "….path"
};

struct AutosaveJob {
    std::filesystem::path path_file;
    std::filesystem::path project_path;  // may be empty
    std::filesystem::path project_file;
    std::string text;
    std::uint64_t generation = 0;
    std::uint64_t hash = 0;
};

struct KeptAutosave {
    project::Project project;
    std::string project_path;  // empty when the show had never been saved
    std::optional<std::chrono::system_clock::time_point> written;  // when the copy was last written
    // Copies kept from earlier crashes ("autosave.kept-2.tvproject", ...), never offered again.
    std::vector<std::filesystem::path> older;
};

class AutosaveFiles {
public:
    using FolderLookup = std::function<std::optional<std::filesystem::path>()>;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    using FileWriter = std::function<core::expected<void, std::error_code>(const std::filesystem::path&, std::string_view)>;

    // `folder` is asked once, at the first use; none turns autosave off silently. The wall clock
    // stamps an unreadable kept pair (local time). `write` replaces a file of the pair in a job
    // (tests stop it part-way, as a kill would).
    explicit AutosaveFiles(FolderLookup folder, WallClock wall_clock = std::chrono::system_clock::now,
                           FileWriter write = settings::write_file_atomically);
    ~AutosaveFiles();
    AutosaveFiles(const AutosaveFiles&) = delete;
    AutosaveFiles& operator=(const AutosaveFiles&) = delete;

    // None when autosave is off. The first call of either takes the lock.
    std::optional<PairPaths> paths();
    std::optional<PairPaths> kept_paths();
    // Why autosave is off when the configuration folder or the lock file cannot be made ("its
    // lock file … cannot be made (Read-only file system)"); none when it is on, when no folder is
    // known, and when another copy holds the lock.
    std::optional<std::string> off_reason();

    std::uint64_t draw_generation() { return generation_.fetch_add(1) + 1; }
    std::optional<std::uint64_t> written_hash();

    // None when a newer job or discard already ran (nothing was tried); else whether the pair
    // was written, and why not.
    std::optional<core::expected<void, std::error_code>> run_job(AutosaveJob job);
    void discard();
    // Blocking, on a project save's job. See the header comment; `generation` is the one the
    // save drew when its text was rendered.
    core::expected<void, std::error_code> commit_save(std::uint64_t generation, const std::filesystem::path& project_file,
                                                      const core::FileIdentity& written,
                                                      const std::function<state::AutosavePort::PutInPlace>& put_in_place);
    void remove_kept();
    // The user chose "Recover": the next job or discard that completes removes the kept pair.
    void remove_kept_after_next_write() { remove_kept_flag_.store(true); }

    // Start-up, in this order, once.
    void set_aside();
    std::optional<KeptAutosave> read_kept();
    std::optional<std::filesystem::path> take_unreadable();
    // A kept pair made from an earlier version of its show file than the one there now: not
    // offered, but kept under `kept_as`. Once.
    struct Superseded {
        std::filesystem::path show;
        std::filesystem::path kept_as;
    };
    std::optional<Superseded> take_superseded();

private:
    struct Folder;
    Folder* folder();
    void clear_written_hash();
    void after_complete_write();
    std::filesystem::path saved_note_path();
    // Under the file lock, at start-up.
    void settle_saved_note(const PairPaths& pair, const PairPaths& kept);
    // The first "autosave.kept-N.*" (N from 2) whose project is not there.
    static PairPaths older_kept_slot(const PairPaths& kept);
    static std::vector<std::filesystem::path> older_kept_projects(const PairPaths& kept);

    FolderLookup lookup_;
    WallClock wall_clock_;
    FileWriter write_;
    std::once_flag lock_step_;
    std::unique_ptr<Folder> folder_;
    std::optional<std::string> off_reason_;  // set once, in the lock step
    std::atomic<std::uint64_t> generation_{0};
    std::mutex file_lock_;  // guards last_generation_ and every change of the pair
    std::uint64_t last_generation_ = 0;
    std::mutex hash_mutex_;
    std::optional<std::uint64_t> written_hash_;
    std::atomic<bool> remove_kept_flag_{false};
    std::mutex unreadable_mutex_;
    std::optional<std::filesystem::path> unreadable_;
    std::optional<Superseded> superseded_;
};

// The store's view of the autosave: jobs go to one writer thread ("autosave-writer"), which the
// destructor lets finish what is queued and joins (a show edited just before quitting is still
// written).
//
// The operator is told through `notify` (called on the writer thread) when autosave stops
// working, with the system's reason, once until a write succeeds again, and then that it works
// again: a full or read-only configuration folder otherwise costs the recovery copy unseen. An
// autosave that cannot start (AutosaveFiles::off_reason) is told once, on the UI thread, by the
// first available() that finds it off.
class AutosaveWriter final : public state::AutosavePort {
public:
    using Notify = std::function<void(state::NotificationLevel, std::string)>;
    explicit AutosaveWriter(AutosaveFiles& files, Notify notify = {});
    ~AutosaveWriter() override;

    bool available() override;
    std::optional<std::uint64_t> last_fingerprint() override;
    void hand_over(std::string text, std::filesystem::path project_path, std::uint64_t fingerprint) override;
    void discard() override;
    std::optional<std::filesystem::path> take_unreadable_note() override;
    std::uint64_t draw_generation() override;
    core::expected<void, std::error_code> commit_save(std::uint64_t generation, const std::filesystem::path& project_file,
                                                      const core::FileIdentity& written,
                                                      const std::function<PutInPlace>& put_in_place) override;

private:
    void run(runtime::mpsc::Receiver<AutosaveJob>& jobs);

    AutosaveFiles& files_;
    Notify notify_;
    std::atomic<bool> told_off_{false};
    std::optional<runtime::mpsc::UnboundedSender<AutosaveJob>> jobs_;
    runtime::WorkerThread thread_;
};

// "autosave.kept-{number}.tvproject" for "autosave.kept.tvproject" (and .path, .base).
std::filesystem::path older_kept_name(const std::filesystem::path& kept_file, unsigned number);
// How long ago a copy was written, for the recovery question: "less than a minute ago",
// "1 minute ago", "3 hours ago", "2 days ago".
std::string age_text(std::chrono::seconds age);

// "autosave.bad-%Y%m%d-%H%M%S" in local time.
std::string set_aside_stem(std::chrono::system_clock::time_point now);

}  // namespace tolvane::engine::autosave
