/*
 * Loads the settings file, words the notice about a damaged one, and writes changes from a worker
 * thread. A save is queued and returns at once; the thread gathers a burst, rereads the file,
 * merges it with the desk's record by way of the last known base, and writes the result. Damaged
 * text is copied first, and a file that cannot be read is moved aside before its name is used
 * again. Callers and the thread share the base and the notice callback, each under its own mutex.
 * Without a base for its target, a save writes the desk's record unmerged.
 */
#include "engine/settings/settings_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "core/atomic_write.hpp"
#include "core/log.hpp"
#include "core/read_regular_file.hpp"
#include "engine/user_folders.hpp"
#include "runtime/thread_recv.hpp"

namespace tolvane::engine::settings {

namespace {
constexpr const char* settings_file_log_target = "Tolvane::engine::settings";
constexpr unsigned private_file_mode = 0600;

// Has to be called straight after the failed call, since a later one, such as a close, may
// overwrite errno.
std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// The first copy name where nothing stands now.
std::filesystem::path free_copy_path(const std::filesystem::path& settings_file) {
    // The last name is not probed, being the answer anyway when the earlier ones are taken. The
    // result is a forecast: move_settings_aside goes through the names again when it moves the
    // file and may end on another one.
    for (unsigned number = 1; number < max_settings_copies; ++number) {
        auto path = settings_copy_path(settings_file, number);
        struct stat st {};
        // lstat looks at the name itself, so a symbolic link whose target is gone still counts as
        // taken. An error other than ENOENT does not show that the name is free.
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return path;
    }
    return settings_copy_path(settings_file, max_settings_copies);
}

// Tries each copy name in turn: `make` gives EEXIST where one is taken.
template <class Make>
core::expected<std::filesystem::path, std::error_code> at_free_copy_name(const std::filesystem::path& settings_file, Make make) {
    // Taking the name and testing it are one step inside `make`, so another process cannot slip in
    // between. This holds only while `make` refuses to replace an existing file.
    for (unsigned number = 1; number <= max_settings_copies; ++number) {
        auto path = settings_copy_path(settings_file, number);
        const std::error_code made = make(path);
        if (!made) return path;
        // A full disk or a folder without write permission is reported at once instead of being
        // tried again under the next name.
        if (made != std::errc::file_exists) return core::unexpected(made);
    }
    return core::unexpected(std::make_error_code(std::errc::file_exists));
}

// The first `limit` texts joined with ", ", then " and {} more".
std::string short_list(const std::vector<std::string>& items, std::size_t limit = 8) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < limit; ++i) {
        if (i > 0) text += ", ";
        text += items[i];
    }
    // Ten items with the limit of 8 end in " and 2 more"; exactly eight get no ending.
    if (items.size() > limit) text += fmt::format(" and {} more", items.size() - limit);
    return text;
}

std::string_view key_text(SettingsKey key) { return settings_key_names[static_cast<std::size_t>(key)]; }

void log_faults(const std::vector<SettingsFault>& faults) {
    for (const auto& fault : faults) {
        // Tested before the key, because a fault of a repeated key names its key as well, and the
        // next branch would wrongly say that the default is used.
        if (fault.repeated_on) {
            TLOG_WARN(settings_file_log_target, "settings: {}; the value on line {} is used", fault.detail, *fault.repeated_on);
        } else if (fault.key) {
            TLOG_WARN(settings_file_log_target, "settings: {}; {} takes its default", fault.detail, key_text(*fault.key));
        } else {
            TLOG_WARN(settings_file_log_target, "settings: {}", fault.detail);
        }
    }
}
}  // namespace

// A copy of one setting that can be read from any thread without the record. It starts as true,
// the same as the default in Settings, and load_settings leaves it alone when there is no text to
// read. Relaxed order is enough, as no other data is published through it.
std::atomic<bool> control_devices_enabled_flag{true};

core::expected<void, std::error_code> write_settings_file(const std::filesystem::path& path, std::string_view bytes) {
    // Resolved before anything is touched: a failure here returns before stale files are removed
    // or bytes written.
    auto target = core::link_target(path);
    if (!target) return core::unexpected(target.error());
    return write_file_atomically(*target, bytes);
}

std::optional<std::filesystem::path> settings_path() {
    auto folder = config_subdir("");
    if (!folder) return std::nullopt;
    return *folder / "settings.ron";
}

core::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                            std::string_view bytes) {
    // What a killed write of this file left beside it goes first.
    for (const auto& removed : core::remove_stale_temp_files(target)) {
        TLOG_INFO(settings_file_log_target, "removed {}, left by a write that was interrupted", removed.string());
    }
    // The file can hold the remote password, so each write asks for owner-only access instead of
    // taking over the mode of the file it replaces.
    return core::atomic_write(target, bytes, core::AtomicWriteOptions{.mode = private_file_mode, .keep_replaced_mode = false});
}

LoadedSettings load_settings() {
    LoadedSettings loaded;
    const auto path = settings_path();
    if (!path) {
        TLOG_INFO(settings_file_log_target, "no settings found");
        return loaded;
    }
    auto bytes = core::read_regular_file(*path, max_settings_file_size);
    if (!bytes) {
        if (bytes.error().missing()) {
            TLOG_INFO(settings_file_log_target, "no settings found");
            // An empty base differs from none: once handed to set_base, it sends a file that
            // appears later through the merge in write() instead of being ignored.
            loaded.base = SettingsBase{};
            return loaded;
        }
        // There, but not to be had: as damaged as a file can be, and kept from being overwritten
        // (SettingsWriter moves it aside first).
        const std::string reason = bytes.error().reason(max_settings_file_size);
        TLOG_ERROR(settings_file_log_target, "settings unreadable, using defaults: {}", reason);
        loaded.disk_error = reason;
        loaded.folder = bytes.error().error == std::errc::is_a_directory;
        // Named for the notice only; nothing is moved until a change is saved.
        loaded.aside = free_copy_path(*path);
        return loaded;
    }
    auto read = read_settings_text(*bytes);
    loaded.faults = std::move(read.faults);
    loaded.read = read.read;
    // Runs before the flag, the record and the base are filled, so that all of them hold the
    // usable values. The file keeps the stored number until a save.
    loaded.limited = limit_to_usable_ranges(read.settings);
    for (const auto& limited : loaded.limited) {
        TLOG_WARN(settings_file_log_target, "setting {} out of range, using {} (stored {})", key_text(limited.key), limited.used,
                  limited.stored);
    }
    control_devices_enabled_flag.store(read.settings.control_devices_enabled, std::memory_order_relaxed);
    loaded.settings = std::move(read.settings);
    // The base pairs the exact bytes with the record they gave. Comparing bytes later tells
    // whether somebody else has changed the file, even where the change is only a comment.
    loaded.base = SettingsBase{*bytes, loaded.settings, loaded.settings};
    if (!loaded.damaged()) {
        TLOG_INFO(settings_file_log_target, "settings loaded");
        return loaded;
    }
    // A failed copy leaves the message standing; the file itself is not touched here.
    auto copy = keep_settings_copy(*path, *bytes);
    TLOG_ERROR(settings_file_log_target, "settings damaged, {} of {} keys read, the rest at their defaults ({}): {}",
               loaded.read.count(), settings_key_count,
               copy ? "copy kept as " + copy->string() : "no copy kept: " + copy.error().message(), loaded.faults.front().detail);
    log_faults(loaded.faults);
    if (copy) loaded.unreadable_copy = std::move(*copy);
    return loaded;
}

std::string damaged_settings_notice(const LoadedSettings& loaded) {
    // Handled first, because a file that could not be read has no faults to list.
    if (loaded.disk_error) {
        const std::string opening = "Your settings file could not be read (" + *loaded.disk_error + "), so every setting uses its default. ";
        if (loaded.folder) return opening + "No setting can be saved while a folder stands in its place";
        return opening + "It is not written over: when you change a setting, it is moved to " + loaded.aside.string() +
               " first, and where it cannot be moved your settings are not saved";
    }
    std::vector<std::string> places;
    for (const auto& fault : loaded.faults) {
        if (fault.repeated_on) {
            places.push_back(fmt::format("line {} ({}, given again on line {})", fault.line, key_text(*fault.key),
                                         *fault.repeated_on));
        } else if (fault.key) {
            places.push_back(fmt::format("line {} ({})", fault.line, key_text(*fault.key)));
        } else {
            places.push_back(fmt::format("line {}", fault.line));
        }
    }
    std::vector<std::string> defaults;
    for (std::size_t i = 0; i < settings_key_count; ++i) {
        // A key absent from the file is listed as well as one whose value did not read, since both
        // have their bit clear.
        if (!loaded.read.test(i)) defaults.emplace_back(settings_key_names[i]);
    }
    std::string text = "Part of your settings file could not be used: " + short_list(places) + ". ";
    if (loaded.read.none()) {
        text += "Every setting uses its default. ";
    } else if (!defaults.empty()) {
        text += "These settings use their defaults: " + short_list(defaults) + "; the others are as saved. ";
    } else {
        // Reached when the faults cost no key its value, for instance a key given twice whose
        // later value was read.
        text += "Every setting has its value from the file. ";
    }
    text += "The file stays as it is until you change a setting";
    if (loaded.unreadable_copy) text += "; a copy was kept as " + loaded.unreadable_copy->string();
    return text;
}

std::filesystem::path settings_copy_path(const std::filesystem::path& settings_file, unsigned number) {
    auto copy = settings_file;
    // For "settings.ron", number 1 gives "settings.bad.ron" and number 2 gives
    // "settings.bad.2.ron". The number 0 gives the same name as 1.
    copy.replace_extension(number <= 1 ? std::string("bad.ron") : fmt::format("bad.{}.ron", number));
    return copy;
}

core::expected<std::filesystem::path, std::error_code> keep_settings_copy(const std::filesystem::path& settings_file,
                                                                          std::string_view bytes) {
    // A file left damaged is read at every start (twice: the theme is read before the window):
    // a copy that holds these very bytes already keeps them.
    for (unsigned number = 1; number <= max_settings_copies; ++number) {
        auto path = settings_copy_path(settings_file, number);
        auto held = core::read_regular_file(path, max_settings_file_size);
        // Copies take the lowest free name, so the search stops at the first gap. A copy that
        // exists but cannot be read is passed over.
        if (!held && held.error().missing()) break;
        if (held && *held == bytes) return path;
    }
    return at_free_copy_name(settings_file, [&](const std::filesystem::path& path) -> std::error_code {
        // O_EXCL: the name is ours only when nothing stood there, so no earlier copy is replaced.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, private_file_mode);
        if (fd < 0) return last_error();
        // The copy holds the password too, so it is as private as the file, whatever the umask.
        std::error_code failed;
        if (::fchmod(fd, private_file_mode) != 0) failed = last_error();
        for (std::size_t done = 0; !failed && done < bytes.size();) {
            // A write may take fewer bytes than it was given, so `done` moves on by what was
            // accepted and the next round sends the rest.
            const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = last_error();
            else done += static_cast<std::size_t>(n);
        }
        // The copy is reported as kept only after its bytes are flushed, because a later save may
        // replace the damaged original.
        if (!failed && ::fsync(fd) != 0) failed = last_error();
        ::close(fd);
        if (failed) {
            ::unlink(path.c_str());
            // Not "taken": a full disk is the caller's to hear, not a reason to try the next name.
            return failed == std::errc::file_exists ? std::make_error_code(std::errc::io_error) : failed;
        }
        return {};
    });
}

core::expected<std::filesystem::path, std::error_code> move_settings_aside(const std::filesystem::path& settings_file) {
    return at_free_copy_name(settings_file, [&](const std::filesystem::path& path) -> std::error_code {
        // RENAME_NOREPLACE makes a taken name fail with EEXIST, which sends at_free_copy_name to
        // the next one; a plain rename would silently replace an earlier copy.
        if (::renameat2(AT_FDCWD, settings_file.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) return last_error();
        return {};
    });
}

void save_settings(const Settings& settings) {
    // Set before the save is queued, so readers of the flag see the change at once, even if the
    // write is late or fails.
    control_devices_enabled_flag.store(settings.control_devices_enabled, std::memory_order_relaxed);
    auto path = settings_path();
    if (!path) {
        TLOG_WARN(settings_file_log_target, "no settings path");
        return;
    }
    settings_writer().save(std::move(*path), settings);
}

void flush_settings() {
    // The time limit ends the wait, not the work: the queued save stays with the writer thread.
    if (!settings_writer().flush()) TLOG_WARN(settings_file_log_target, "settings flush timed out");
}

SettingsWriter& settings_writer() {
    // The writer logs until it is destroyed at exit, so the log registry must outlive it: touch
    // the registry first so that it is constructed first and destroyed last.
    (void)core::log::enabled(core::log::Level::Error, settings_file_log_target);
    static SettingsWriter writer;
    return writer;
}

SettingsWriter::SettingsWriter(WriteFile write, SettingsWriteTiming timing) : write_(std::move(write)), timing_(timing) {
    auto [sender, receiver] = runtime::mpsc::unbounded_channel<Message>();
    queue_ = std::move(sender);
    // Started last, because run() uses write_ and timing_ from its first message on. The thread
    // owns the receiver, and the object keeps the sender.
    thread_ = runtime::WorkerThread("settings-writer", [this, receiver = std::move(receiver)]() mutable { run(receiver); });
}

SettingsWriter::~SettingsWriter() {
    queue_ = {};  // the thread writes what is queued, then sees the close
    // The thread works on this object's members, so it has to end before they are destroyed.
    thread_.join();
}

// Does no disk work itself; the outcome reaches the user through the notice callback.
void SettingsWriter::save(std::filesystem::path target, Settings settings) {
    queue_.send(Message{std::move(target), std::move(settings), {}});
}

void SettingsWriter::set_base(std::filesystem::path target, SettingsBase base) {
    // Path and base change under one lock, so write() cannot pair a base with the path of another
    // file.
    std::lock_guard lock(base_mutex_);
    base_target_ = std::move(target);
    base_ = std::move(base);
}

bool SettingsWriter::flush(std::chrono::steady_clock::duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Message message;
    // The future has to be taken before the message is moved into the queue, since the promise
    // goes with it.
    std::future<void> answered = message.reply.get_future();
    queue_.send(std::move(message));
    return answered.wait_until(deadline) == std::future_status::ready;
}

void SettingsWriter::run(runtime::mpsc::Receiver<Message>& queue) {
    while (auto first = runtime::recv_blocking(queue)) {
        // Take everything until a quiet: the newest save replaces older ones; a flush, the
        // close, or the longest wait ends the gathering; flushes keep their order.
        std::optional<Message> pending;
        std::vector<std::promise<void>> replies;
        const auto latest = std::chrono::steady_clock::now() + timing_.longest;
        std::optional<Message> message = std::move(first);
        for (;;) {
            if (message->target) {
                // One slot is enough because a save carries the whole record: three saves in a
                // burst cause one write, of the third.
                pending = std::move(message);
            } else {
                replies.push_back(std::move(message->reply));
            }
            message = queue.try_recv();
            if (message) continue;
            // Somebody is waiting for a flush, so the quiet period is skipped once the queue is
            // drained.
            if (!replies.empty()) break;
            // Each new message restarts the quiet period but never moves `latest`. With a quiet of
            // 100 ms and a longest wait of 1000 ms, saves arriving every 50 ms would still be
            // written after about 1000 ms.
            auto next = runtime::recv_until(queue, std::min(std::chrono::steady_clock::now() + timing_.quiet, latest));
            if (!next) break;
            message = std::move(*next);
        }
        if (pending) write(*pending->target, pending->settings);
        // Answered after the write, so a flush that returns true means the saves queued before it
        // were attempted; failures are reported by notice, not here.
        for (auto& reply : replies) reply.set_value();
    }
}

void SettingsWriter::set_notice(Notice notice) {
    std::lock_guard lock(notice_mutex_);
    notice_ = std::move(notice);
}

void SettingsWriter::tell(SaveNoticeLevel level, std::string text) {
    // The callback runs on the writer thread with the lock held, so set_notice waits for a call in
    // progress, and the old callback is no longer running once it returns.
    std::lock_guard lock(notice_mutex_);
    if (notice_) notice_(level, std::move(text));
}

// Runs on the writer thread. It settles what happens to the file now on disk, then writes, and
// only after a successful write renews the base, so that a failed save is merged again from the
// same starting point.
void SettingsWriter::write(const std::filesystem::path& target, const Settings& mine) {
    std::optional<SettingsBase> base;
    {
        std::lock_guard lock(base_mutex_);
        // Copied out so that the lock is not held during disk work. A base of another path is no
        // use here, and the save then goes on as if there were none.
        if (base_target_ == target) base = base_;
    }
    Settings merged = mine;
    std::string moved;              // what the operator is told of a file moved aside
    std::vector<std::string> told;  // and of edits made outside the desk, in order
    auto bytes = core::read_regular_file(target, max_settings_file_size);
    if (!bytes && !bytes.error().missing() && bytes.error().error != std::errc::is_a_directory) {
        // A file the desk could not read may hold what the user still needs (the remote password,
        // the ports): it goes aside before anything takes its name. A rename needs no permission
        // to read the file, only to write the folder.
        const std::string unreadable = bytes.error().reason(max_settings_file_size);
        auto aside = move_settings_aside(target);
        if (!aside) {
            const std::string why = aside.error().message();
            TLOG_ERROR(settings_file_log_target, "settings not saved: {} cannot be read ({}) nor moved aside ({})", target.string(),
                       unreadable, why);
            failed("Your settings are not saved: the settings file " + target.string() + " could not be read (" + unreadable +
                   ") and could not be moved aside (" + why + "), so it stays as it is");
            return;
        }
        TLOG_WARN(settings_file_log_target, "settings file unreadable ({}), moved to {}", unreadable, aside->string());
        moved = "Your settings file could not be read (" + unreadable + "), so it was moved to " + aside->string();
    } else if (bytes && base) {
        // Unchanged since the desk last read or wrote it: the base is what it holds.
        SettingsRead theirs{base->file, {}, {}};
        if (base->bytes != *bytes) {
            theirs = read_settings_text(*bytes);
            // The same limits as on loading; otherwise an out-of-range number in the file would
            // differ from the base without anybody having edited that key.
            limit_to_usable_ranges(theirs.settings);
            if (!theirs.faults.empty()) {
                auto copy = keep_settings_copy(target, *bytes);
                TLOG_WARN(settings_file_log_target, "settings changed outside the desk are damaged ({}), {}",
                          theirs.faults.front().detail, copy ? "copy kept as " + copy->string() : "no copy kept: " + copy.error().message());
                told.push_back("Your settings file was changed outside the desk and part of it could not be used: " +
                               theirs.faults.front().detail +
                               (copy ? "; a copy was kept as " + copy->string() : "; no copy could be kept (" + copy.error().message() + ")"));
            }
        } else {
            // The base record stands for the whole file, so every key counts as read; left clear,
            // the bits would say that no value came from the file.
            theirs.read.set();
        }
        auto merge = merge_settings(*base, mine, theirs);
        merged = std::move(merge.settings);
        if (!merge.kept.empty() || !merge.replaced.empty()) {
            TLOG_INFO(settings_file_log_target, "settings changed outside the desk: {} kept, {} replaced by the desk's", merge.kept.size(),
                      merge.replaced.size());
        }
        // Kept edits are only logged; the operator hears of those the desk's values replaced,
        // because that is where something typed into the file is lost.
        if (!merge.replaced.empty()) told.push_back(replaced_edits_notice(target.string(), merge.replaced));
    }
    auto text = settings_to_text(merged);
    if (!text) {
        TLOG_ERROR(settings_file_log_target, "failed to serialize settings: {}", text.error());
        return;
    }
    if (auto written = write_(target, *text); !written) {
        TLOG_ERROR(settings_file_log_target, "error saving settings: {}", written.error().message());
        // What already happened to the file goes into the same notice, as the messages after a
        // successful save are not reached.
        std::string before = moved.empty() ? std::string() : moved + ". ";
        for (const auto& part : told) before += part + ". ";
        failed(before + "Your settings could not be saved (" + written.error().message() +
               "); changes are kept while the desk runs and saved with the next change that can be written");
        return;
    }
    TLOG_INFO(settings_file_log_target, "settings saved");
    {
        std::lock_guard lock(base_mutex_);
        base_target_ = target;
        // Keeps both the merged record, which the file now holds, and the desk's own. They differ
        // when an outside edit was kept, and the next merge is given both.
        base_ = SettingsBase{std::move(*text), std::move(merged), mine};
    }
    if (!moved.empty()) tell(SaveNoticeLevel::Warning, moved + ", and your settings were saved in its place");
    for (auto& edit : told) tell(SaveNoticeLevel::Warning, std::move(edit));
    // Said only after a reported failure, and not when a warning above has already told the
    // operator about this save.
    if (told_failure_ && moved.empty() && told.empty()) tell(SaveNoticeLevel::Info, "Your settings are saved again");
    // Forgetting the text lets the same cause be reported again if it returns after a good save.
    told_failure_.reset();
}

void SettingsWriter::failed(std::string text) {
    // Once per cause: a burst of changes on a full disk is one notice, not one for each.
    if (told_failure_ == text) return;
    told_failure_ = text;
    tell(SaveNoticeLevel::Error, std::move(text));
}

}  // namespace tolvane::engine::settings
