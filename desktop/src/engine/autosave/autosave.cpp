#include "engine/autosave/autosave.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <iterator>
#include <system_error>

#include <fmt/core.h>

#include "core/atomic_write.hpp"
#include "core/log.hpp"
#include "core/read_regular_file.hpp"
#include "engine/project/text_scan.hpp"
#include "engine/project/project_reader.hpp"
#include "engine/settings/settings_changes.hpp"
#include "engine/settings/settings_file.hpp"
#include "engine/state/snapshots.hpp"
#include "runtime/thread_recv.hpp"

namespace tolvane::engine::autosave {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view autosave_log_target = "Tolvane::engine::autosave";

// A file that is not there counts as deleted. The pair's names hold files only: a folder in
// their place is a failure, never something to delete.
core::expected<void, std::error_code> remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
    return core::unexpected(std::error_code(errno, std::generic_category()));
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

// A path file holds one path; the system opens none longer than 4,096 bytes, and a byte that is
// no UTF-8 becomes a three-byte replacement character. Anything longer is not a path.
constexpr std::size_t max_path_file_size = 3 * 4096;
constexpr std::size_t max_note_size = max_path_file_size + 64;

std::optional<std::string> read_path_file(const fs::path& path) {
    auto text = core::read_regular_file(path, max_path_file_size);
    if (text) return std::move(*text);
    if (!text.error().missing()) {
        TLOG_WARN(autosave_log_target, "autosave: {} is refused: {}", path.string(), text.error().reason(max_path_file_size));
    }
    return std::nullopt;
}

bool names_project(const fs::path& path_file, const fs::path& project_file) {
    auto text = core::read_regular_file(path_file, max_path_file_size);
    return text && !text->empty() && settings::same_project_path(fs::path(*text), project_file);
}

// The note a save leaves while it puts itself in place: the identity of the file it becomes,
// which pairs it makes obsolete (1 or 0 for the current pair, then for the kept pair), then the
// project file's path. When the next start finds that path holding that file, the save completed
// and those pairs go.
struct SavedNote {
    core::FileIdentity written;
    bool pair = false;
    bool kept = false;
    fs::path project_file;
};

std::string saved_note_text(const SavedNote& note) {
    return fmt::format("{} {} {} {}\n{}", note.written.device, note.written.inode, note.pair ? 1 : 0, note.kept ? 1 : 0,
                       note.project_file.native());
}

std::optional<SavedNote> parse_saved_note(std::string_view text) {
    const auto line_end = text.find('\n');
    if (line_end == std::string_view::npos || line_end + 1 >= text.size()) return std::nullopt;
    SavedNote note;
    std::uint64_t flags[2] = {0, 0};
    std::uint64_t* fields[] = {&note.written.device, &note.written.inode, &flags[0], &flags[1]};
    const char* at = text.data();
    const char* end = text.data() + line_end;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) {
            if (at == end || *at != ' ') return std::nullopt;
            ++at;
        }
        auto [next, ec] = std::from_chars(at, end, *fields[i]);
        if (ec != std::errc() || next == at) return std::nullopt;
        at = next;
    }
    if (at != end) return std::nullopt;
    note.pair = flags[0] == 1;
    note.kept = flags[1] == 1;
    note.project_file = fs::path(std::string(text.substr(line_end + 1)));
    return note;
}

// The base file beside a path file: "autosave.base" beside "autosave.path".
fs::path base_file_of(const fs::path& path_file) {
    auto base = path_file;
    base.replace_extension("base");
    return base;
}

// A line of a base file: what the show file holds, by content ("content" and a hash of its
// bytes), or "missing" when nothing is there. A file that cannot be read has no line.
std::optional<std::string> content_line(const fs::path& show) {
    auto bytes = core::read_regular_file(show, project::max_project_file_size);
    if (!bytes) {
        if (bytes.error().missing()) return std::string("missing");
        return std::nullopt;
    }
    return fmt::format("content {:016x}", state::autosave_fingerprint({}, *bytes));
}

std::string identity_line(const core::FileIdentity& identity) {
    return fmt::format("file {} {}", identity.device, identity.inode);
}

// Whether the pair may be offered over the show file as it is now: its base file lists what the
// show held when the pair was made (or the save it followed). A pair without a base file (an
// older desk's, or one a kill left without it) is judged as before, by the save notes alone.
bool made_from_the_show_as_it_is(const fs::path& base_file, const fs::path& show) {
    auto base = core::read_regular_file(base_file, max_note_size);
    if (!base || base->empty()) return true;
    const auto now = content_line(show);
    if (!now || *now == "missing") return true;  // nothing newer there to be undone
    const auto identity = core::file_identity(show);
    for (std::size_t from = 0; from < base->size();) {
        auto end = base->find('\n', from);
        if (end == std::string::npos) end = base->size();
        const std::string_view line(base->data() + from, end - from);
        if (line == *now || (identity && line == identity_line(*identity))) return true;
        from = end + 1;
    }
    return false;
}

// Deletes the pair, project first; stops at the first failure other than "not there".
bool remove_pair(const PairPaths& pair) {
    const auto base = base_file_of(pair.path_file);
    for (const auto* path : {&pair.project, &pair.path_file, &base}) {
        if (auto removed = remove_file(*path); !removed) {
            TLOG_WARN(autosave_log_target, "autosave: {}", removed.error().message());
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

fs::path older_kept_name(const fs::path& kept_file, unsigned number) {
    // "autosave.kept.tvproject" → "autosave.kept-2.tvproject"
    auto name = kept_file.filename().string();
    const auto dot = name.find(".kept.");
    name.replace(dot, 6, fmt::format(".kept-{}.", number));
    return kept_file.parent_path() / name;
}

std::string age_text(std::chrono::seconds age) {
    const auto count = age.count();
    const auto in = [](long long n, const char* unit) { return fmt::format("{} {}{} ago", n, unit, n == 1 ? "" : "s"); };
    if (count < 60) return "less than a minute ago";
    if (count < 3600) return in(count / 60, "minute");
    if (count < 86400) return in(count / 3600, "hour");
    return in(count / 86400, "day");
}

std::string set_aside_stem(std::chrono::system_clock::time_point now) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string("autosave.bad-") + stamp;
}

AutosaveFiles::AutosaveFiles(FolderLookup folder, WallClock wall_clock, FileWriter write)
    : lookup_(std::move(folder)), wall_clock_(std::move(wall_clock)), write_(std::move(write)) {}

AutosaveFiles::~AutosaveFiles() {
    if (folder_ && folder_->lock_fd >= 0) ::close(folder_->lock_fd);
}

AutosaveFiles::Folder* AutosaveFiles::folder() {
    std::call_once(lock_step_, [this] {
        auto dir = lookup_ ? lookup_() : std::nullopt;
        if (!dir) return;
        std::error_code ec;
        fs::create_directories(*dir, ec);
        if (ec) {
            off_reason_ = "the folder " + dir->string() + " cannot be made (" + ec.message() + ")";
            return;
        }
        const fs::path lock_path = *dir / "autosave.lock";
        auto opened = core::open_regular_file(lock_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!opened) {
            const std::string why = opened.error().reason(0);
            TLOG_WARN(autosave_log_target, "autosave: off, no lock file: {}: {}", lock_path.string(), why);
            off_reason_ = "its lock file " + lock_path.string() + " cannot be made (" + why + ")";
            return;
        }
        // flock belongs to the open file description: a second process, and a second object in
        // this one, both find it taken.
        if (::flock(opened->fd.get(), LOCK_EX | LOCK_NB) != 0) {
            TLOG_WARN(autosave_log_target, "autosave: off, another instance is running");
            return;
        }
        folder_ = std::make_unique<Folder>(Folder{*dir, opened->fd.release()});
    });
    return folder_.get();
}

std::optional<std::string> AutosaveFiles::off_reason() {
    (void)folder();
    return off_reason_;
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

std::optional<core::expected<void, std::error_code>> AutosaveFiles::run_job(AutosaveJob job) {
    std::lock_guard lock(file_lock_);
    if (job.generation < last_generation_) return std::nullopt;
    last_generation_ = job.generation;
    clear_written_hash();

    const std::string path_text = project::lossy_utf8(job.project_path.native());
    // The path file goes before the project, so a kill between the two leaves the show's path
    // with it (or the path alone, which offers nothing) rather than a project that comes back as
    // an unsaved show. When the path changes, the project on disk belonged to the old path and is
    // removed first: a kill then never leaves one show's project under another show's path.
    const auto on_disk = core::read_regular_file(job.path_file, max_path_file_size);
    const bool same_path = on_disk && *on_disk == path_text;
    auto step = [&]() -> core::expected<void, std::error_code> {
        if (!same_path) {
            if (auto removed = remove_file(job.project_file); !removed) return removed;
            if (auto written = write_(job.path_file, path_text); !written) return written;
            // What the show file holds now is what this pair's changes were made to: a start that
            // finds something else there (a later save, an older pair brought back by a backup)
            // does not offer it.
            const auto line = job.project_path.empty() ? std::optional<std::string>() : content_line(job.project_path);
            if (auto written = write_(base_file_of(job.path_file), line.value_or(std::string())); !written) return written;
        }
        return write_(job.project_file, job.text);
    }();
    if (!step) {
        TLOG_WARN(autosave_log_target, "autosave: {}", step.error().message());
        return step;
    }
    {
        std::lock_guard hash_lock(hash_mutex_);
        written_hash_ = job.hash;
    }
    after_complete_write();
    return step;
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
    settle_saved_note(*pair, *kept);
    for (const auto& target : {pair->project, pair->path_file, saved_note_path()}) {
        for (const auto& removed : core::remove_stale_temp_files(target)) {
            TLOG_WARN(autosave_log_target, "autosave: removed {}, left by a write that was interrupted", removed.string());
        }
    }
    if (!file_exists(pair->project)) return;
    clear_written_hash();
    // The older kept pair goes first (its path, then its project), then the path moves, then the
    // project: a kill anywhere leaves the newer project with its own path, never under the older
    // pair's path and never without one. A project whose path file is gone while the kept pair has
    // a path but no project is a move cut short after the path: that path is this project's.
    const bool path_already_moved = !file_exists(pair->path_file) && !file_exists(kept->project);
    core::expected<void, std::error_code> moved;
    if (!path_already_moved) {
        // A kept pair the operator left for later is not lost to a second crash: it moves to a
        // numbered name of its own (project first, so a kill never leaves the newer project under
        // its path), and only the newest pair is offered.
        if (file_exists(kept->project)) {
            const auto older = older_kept_slot(*kept);
            moved = rename_file(kept->project, older.project, false);
            if (moved) moved = rename_file(kept->path_file, older.path_file, true);
            if (moved) moved = rename_file(base_file_of(kept->path_file), base_file_of(older.path_file), true);
        }
        if (moved) moved = remove_file(kept->path_file);
        if (moved) moved = remove_file(base_file_of(kept->path_file));
    }
    if (moved) moved = rename_file(pair->path_file, kept->path_file, true);
    if (moved) moved = rename_file(base_file_of(pair->path_file), base_file_of(kept->path_file), true);
    if (moved) moved = rename_file(pair->project, kept->project, false);
    if (!moved) TLOG_WARN(autosave_log_target, "autosave: {}", moved.error().message());
}

fs::path AutosaveFiles::saved_note_path() { return folder_->path / "autosave.saved"; }

core::expected<void, std::error_code> AutosaveFiles::commit_save(std::uint64_t generation, const fs::path& project_file,
                                                                 const core::FileIdentity& written,
                                                                 const std::function<state::AutosavePort::PutInPlace>& put_in_place) {
    auto pair = paths();
    auto kept = kept_paths();
    if (!pair || !kept) return put_in_place();
    std::lock_guard lock(file_lock_);
    // Unless a newer autosave or discard has run, the pair on disk was rendered before the save.
    const bool newest = generation >= last_generation_;
    SavedNote note{written, newest && (file_exists(pair->project) || file_exists(pair->path_file)),
                   // The previous run's pair, when it would replace this very file, is older too.
                   file_exists(kept->project) && names_project(kept->path_file, project_file), project_file};
    // A newer pair of this very show stays: its changes now follow this save. Until the save is in
    // place the file it becomes is named beside what the pair was made from, so a kill between
    // the two leaves the pair offered over either.
    const fs::path pair_base = base_file_of(pair->path_file);
    const bool rebase = !note.pair && file_exists(pair->project) && names_project(pair->path_file, project_file);
    if (rebase) {
        auto base = core::read_regular_file(pair_base, max_note_size);
        std::string lines = base ? *base : std::string();
        if (!lines.empty()) lines += '\n';
        if (auto noted = write_(pair_base, lines + identity_line(written)); !noted) {
            TLOG_WARN(autosave_log_target, "autosave: {}", noted.error().message());
        }
    }
    const fs::path note_path = saved_note_path();
    if (note.pair || note.kept) {
        // Written before the rename: a kill between the rename and the removals below still
        // leaves the next start able to tell that the save completed.
        if (auto noted = settings::write_file_atomically(note_path, saved_note_text(note)); !noted) {
            TLOG_WARN(autosave_log_target, "autosave: {}", noted.error().message());
        }
    }
    auto placed = put_in_place();
    if (!placed) {
        (void)remove_file(note_path);
        return placed;
    }
    // Autosaves still waiting were rendered before the save's text: they are dropped.
    if (newest) last_generation_ = generation;
    if (rebase) {
        if (auto noted = write_(pair_base, content_line(project_file).value_or(identity_line(written))); !noted) {
            TLOG_WARN(autosave_log_target, "autosave: {}", noted.error().message());
        }
    }
    if (!note.pair && !note.kept) return placed;
    bool removed = true;
    if (note.pair) {
        clear_written_hash();
        removed = remove_pair(*pair);
        if (removed) after_complete_write();
    }
    if (removed && note.kept) removed = remove_pair(*kept);
    if (removed) (void)remove_file(note_path);
    return placed;
}

void AutosaveFiles::settle_saved_note(const PairPaths& pair, const PairPaths& kept) {
    const fs::path note = saved_note_path();
    auto text = core::read_regular_file(note, max_note_size);
    if (!text) {
        if (!text.error().missing()) (void)remove_file(note);
        return;
    }
    auto parsed = parse_saved_note(*text);
    if (parsed && core::file_identity(parsed->project_file) == parsed->written) {
        TLOG_WARN(autosave_log_target, "autosave: the last run saved {} after its autosave; the older copy is removed",
                  parsed->project_file.string());
        bool removed = !parsed->pair || remove_pair(pair);
        if (removed && parsed->kept) removed = remove_pair(kept);
        if (!removed) return;  // the note stays for the next start
    }
    (void)remove_file(note);
}

std::optional<KeptAutosave> AutosaveFiles::read_kept() {
    auto kept = kept_paths();
    if (!kept || !file_exists(kept->project)) return std::nullopt;
    auto project = project::read_project_file(kept->project);
    if (project) {
        std::string path_text = project::lossy_utf8(read_path_file(kept->path_file).value_or(std::string()));
        if (!path_text.empty() && !made_from_the_show_as_it_is(base_file_of(kept->path_file), fs::path(path_text))) {
            // The show was saved (or replaced) since these changes were made: offered, they would
            // undo that newer work. They stay on disk under a name of their own.
            const auto older = older_kept_slot(*kept);
            auto moved = rename_file(kept->project, older.project, false);
            if (moved) moved = rename_file(kept->path_file, older.path_file, true);
            if (moved) moved = rename_file(base_file_of(kept->path_file), base_file_of(older.path_file), true);
            TLOG_WARN(autosave_log_target, "autosave: the copy of {} was made from an earlier version of that file, so it is not offered{}",
                      path_text, moved ? "; kept as " + older.project.string() : ": " + moved.error().message());
            std::lock_guard lock(unreadable_mutex_);
            if (moved) superseded_ = Superseded{fs::path(path_text), older.project};
            return std::nullopt;
        }
        KeptAutosave offered{std::move(*project), std::move(path_text), {}, {}};
        struct stat st {};
        if (::stat(kept->project.c_str(), &st) == 0) {
            offered.written = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
        }
        offered.older = older_kept_projects(*kept);
        return offered;
    }
    const std::string reason = project.error().message;
    const fs::path bad_project = kept->project.parent_path() / (set_aside_stem(wall_clock_()) + ".tvproject");
    fs::path bad_path = bad_project;
    bad_path.replace_extension("path");
    auto moved = rename_file(kept->project, bad_project, false);
    if (moved) moved = rename_file(kept->path_file, bad_path, true);
    if (!moved) {
        TLOG_WARN(autosave_log_target, "autosave: unreadable ({}) and not set aside: {}", reason, moved.error().message());
        return std::nullopt;
    }
    TLOG_WARN(autosave_log_target, "autosave: unreadable, kept as {}: {}", bad_project.string(), reason);
    std::lock_guard lock(unreadable_mutex_);
    unreadable_ = bad_project;
    return std::nullopt;
}

std::optional<AutosaveFiles::Superseded> AutosaveFiles::take_superseded() {
    std::lock_guard lock(unreadable_mutex_);
    return std::exchange(superseded_, std::nullopt);
}

PairPaths AutosaveFiles::older_kept_slot(const PairPaths& kept) {
    for (unsigned number = 2;; ++number) {
        PairPaths slot{older_kept_name(kept.project, number), older_kept_name(kept.path_file, number)};
        if (!file_exists(slot.project)) return slot;
    }
}

std::vector<fs::path> AutosaveFiles::older_kept_projects(const PairPaths& kept) {
    std::vector<fs::path> found;
    for (unsigned number = 2, gap = 0; gap < 8; ++number) {
        auto project = older_kept_name(kept.project, number);
        if (file_exists(project)) {
            found.push_back(std::move(project));
            gap = 0;
        } else {
            ++gap;
        }
    }
    return found;
}

std::optional<fs::path> AutosaveFiles::take_unreadable() {
    std::lock_guard lock(unreadable_mutex_);
    return std::exchange(unreadable_, std::nullopt);
}

AutosaveWriter::AutosaveWriter(AutosaveFiles& files, Notify notify) : files_(files), notify_(std::move(notify)) {
    auto [sender, receiver] = runtime::mpsc::unbounded_channel<AutosaveJob>();
    jobs_ = std::move(sender);
    thread_ = runtime::WorkerThread("autosave-writer", [this, receiver = std::move(receiver)]() mutable { run(receiver); });
}

void AutosaveWriter::run(runtime::mpsc::Receiver<AutosaveJob>& jobs) {
    bool failing = false;
    while (auto job = runtime::recv_blocking(jobs)) {
        const auto written = files_.run_job(std::move(*job));
        if (!written || written->has_value() != failing) continue;
        failing = !failing;
        if (failing) {
            TLOG_ERROR(autosave_log_target, "autosave stopped working: {}", written->error().message());
            if (notify_) {
                notify_(state::NotificationLevel::Error,
                        "Autosave stopped working: " + written->error().message() +
                            ". Unsaved changes are not kept for recovery until it works again; save the project.");
            }
        } else {
            TLOG_INFO(autosave_log_target, "autosave works again");
            if (notify_) notify_(state::NotificationLevel::Info, "Autosave works again");
        }
    }
}

AutosaveWriter::~AutosaveWriter() {
    jobs_.reset();
    thread_.join();
}

bool AutosaveWriter::available() {
    if (files_.paths()) return true;
    // The first change that would have been autosaved tells the operator, once: a read-only
    // configuration folder otherwise costs the recovery copy unseen.
    if (auto reason = files_.off_reason(); reason && notify_ && !told_off_.exchange(true)) {
        notify_(state::NotificationLevel::Error, "Autosave is off: " + *reason +
                                                     ". Unsaved changes are not kept for recovery; save the project.");
    }
    return false;
}

std::optional<std::uint64_t> AutosaveWriter::last_fingerprint() { return files_.written_hash(); }

void AutosaveWriter::hand_over(std::string text, std::filesystem::path project_path, std::uint64_t fingerprint) {
    auto pair = files_.paths();
    if (!pair) return;
    jobs_->send(AutosaveJob{pair->path_file, std::move(project_path), pair->project, std::move(text),
                            files_.draw_generation(), fingerprint});
}

void AutosaveWriter::discard() { files_.discard(); }

std::uint64_t AutosaveWriter::draw_generation() { return files_.draw_generation(); }

core::expected<void, std::error_code> AutosaveWriter::commit_save(std::uint64_t generation,
                                                                  const std::filesystem::path& project_file,
                                                                  const core::FileIdentity& written,
                                                                  const std::function<PutInPlace>& put_in_place) {
    return files_.commit_save(generation, project_file, written, put_in_place);
}

std::optional<std::filesystem::path> AutosaveWriter::take_unreadable_note() { return files_.take_unreadable(); }

}  // namespace tolvane::engine::autosave
