#pragma once
// Moving the settings record between memory and "settings.ron" in the per-user configuration
// folder. Loading is synchronous and always gives a complete record; saving hands the record to
// one background writer, which waits for a short quiet, merges the newest record into what the
// file holds then (settings_merge.hpp) and replaces the file atomically.
#include <atomic>
#include <bitset>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/expected.hpp"
#include "engine/settings/settings.hpp"
#include "engine/settings/settings_limits.hpp"
#include "engine/settings/settings_merge.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/worker_thread.hpp"

namespace tolvane::engine::settings {

// Mirrors the `control_devices_enabled` key for code that cannot reach the application store.
// Set by a successful load and by every save (before anything else the save does).
extern std::atomic<bool> control_devices_enabled_flag;

// A settings file is a few kilobytes. One beyond this is no settings file (a file of gigabytes
// would fill the memory before it could be refused), and is refused unread.
inline constexpr std::size_t max_settings_file_size = 4u << 20;

// "settings.ron" in the configuration folder, which is created when missing; none when the folder
// is unknown or cannot be created. Evaluated afresh on every call.
std::optional<std::filesystem::path> settings_path();

struct LoadedSettings {
    Settings settings;
    // Where a damaged settings file was copied ("settings.bad.ron", or the first of
    // "settings.bad.2.ron", "settings.bad.3.ron", ... not taken), so that the user can be told
    // and nothing they had is lost.
    std::optional<std::filesystem::path> unreadable_copy;
    // What of the file could not be used; none when it read whole or there is none.
    std::vector<SettingsFault> faults;
    // The file is there but could not be read: the system's reason, or what it is when it is
    // no regular file ("it is a named pipe") or too large. Only a regular file is read.
    std::optional<std::string> disk_error;
    bool folder = false;  // with disk_error: a folder stands in the file's place
    // With disk_error: where the file is moved before settings are first written in its place
    // (the first copy name not taken now).
    std::filesystem::path aside;
    // What was read, for the writer's merge of the first save (SettingsWriter::set_base); none
    // when the file could not be read.
    std::optional<SettingsBase> base;
    std::bitset<settings_key_count> read;  // the keys whose value came from the file
    // The values the file held outside their usable ranges, now limited (limited_settings_notice).
    std::vector<SettingLimited> limited;

    // The file was not read whole: nothing is to be written over it until the user changes a
    // setting (AppStore::hold_settings_file).
    bool damaged() const { return disk_error || !faults.empty(); }
    // The remote password is not among what was read: the remote must not run without one.
    bool password_unread() const {
        return damaged() && !read.test(static_cast<std::size_t>(SettingsKey::remote_password));
    }
};

// Never fails: a missing file gives the defaults. Of a damaged one every value that reads is
// used and the rest take their defaults (read_settings_text); the file is copied beside it under
// a copy name not taken (keep_settings_copy) and left in place, each fault logged.
// What cannot be read at all (no permission, a disk error, no regular file, too large) gives the
// defaults and is left in place; it is not waited on (a named pipe) nor read into memory whole.
// Values outside their usable ranges are limited, with one warning line each.
LoadedSettings load_settings();
// The text to show the user after a damaged settings file was read: the lines and keys that
// were not used, what the desk does with the file, and where the copy is.
std::string damaged_settings_notice(const LoadedSettings& loaded);

// "settings.bad.ron" beside `settings_file`, then "settings.bad.2.ron", "settings.bad.3.ron", ...
// up to this many: copies of what the user had are never replaced.
inline constexpr unsigned max_settings_copies = 1000;
std::filesystem::path settings_copy_path(const std::filesystem::path& settings_file, unsigned number);
// `bytes` as a new private copy under the first copy name not taken; its path. Never replaces a
// file; a copy that holds the same bytes already is named instead of making another.
core::expected<std::filesystem::path, std::error_code> keep_settings_copy(const std::filesystem::path& settings_file,
                                                                          std::string_view bytes);
// Renames `settings_file` to the first copy name not taken; its new path. Never replaces a file.
core::expected<std::filesystem::path, std::error_code> move_settings_aside(const std::filesystem::path& settings_file);

// Updates control_devices_enabled_flag, then queues the record for the writer thread.
// Never touches the disk on the caller's thread; failures are logged and told (SettingsWriter).
void save_settings(const Settings& settings);
// Waits until everything saved before it is on disk (or has failed), at most 2 seconds.
void flush_settings();

// Atomic replacement of `target` with mode 0600 (the file holds the remote password), after
// removing the temporary files that killed writes of `target` left (core::remove_stale_temp_files).
core::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                            std::string_view bytes);

// write_file_atomically to the file that `path` names through its links (core::link_target): a
// settings file linked from a dotfiles folder is updated there, and the link stays.
core::expected<void, std::error_code> write_settings_file(const std::filesystem::path& path, std::string_view bytes);

enum class SaveNoticeLevel : std::uint8_t { Info, Warning, Error };

struct SettingsWriteTiming {
    std::chrono::steady_clock::duration quiet = std::chrono::milliseconds(250);
    std::chrono::steady_clock::duration longest = std::chrono::seconds(2);
};

// One writer thread ("settings-writer") with its queue, owned by this object. A save is written
// once no other came for `quiet`, and at the latest `longest` after the first unwritten one; of
// the saves queued meanwhile only the newest is written, so a flood of changes (a remote toggling
// a setting thousands of times a second) costs a write, and a log line, every `longest`. A flush
// or the destructor writes at once.
//
// Before writing, the file is read again: when it is no longer what this writer last wrote (or
// the desk read, set_base), the record is merged into what it holds now (merge_settings), so an
// edit made outside the desk is kept; a key both changed is told. A damaged outside edit is
// copied aside first (keep_settings_copy) and told.
//
// Nothing is written over a file that cannot be read (nor waited on: a named pipe): it is renamed to a copy
// name not taken first, and where that fails the save is not made. The operator is told
// through the notice (called on the writer thread): of a file moved aside; of a save that failed,
// with the reason, once per cause until a save succeeds again, and then that it works again.
class SettingsWriter {
public:
    using WriteFile =
        std::function<core::expected<void, std::error_code>(const std::filesystem::path&, std::string_view)>;
    using Notice = std::function<void(SaveNoticeLevel, std::string)>;

    explicit SettingsWriter(WriteFile write = write_settings_file, SettingsWriteTiming timing = {});
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;
    // Writes what is still queued, then ends the thread.
    ~SettingsWriter();

    void save(std::filesystem::path target, Settings settings);
    // What the desk read from `target` at start; the ground of the first save's merge. Call it
    // before the first save.
    void set_base(std::filesystem::path target, SettingsBase base);
    // True when everything queued before it was written (or failed) within `timeout`.
    bool flush(std::chrono::steady_clock::duration timeout = std::chrono::seconds(2));
    // Where the operator is told; none: only logged. Any thread.
    void set_notice(Notice notice);

private:
    struct Message {
        std::optional<std::filesystem::path> target;  // none: a flush
        Settings settings;
        std::promise<void> reply;
    };
    void run(runtime::mpsc::Receiver<Message>& queue);
    void write(const std::filesystem::path& target, const Settings& mine);
    void failed(std::string text);
    void tell(SaveNoticeLevel level, std::string text);

    WriteFile write_;
    SettingsWriteTiming timing_;
    std::optional<std::string> told_failure_;  // writer thread only
    std::mutex base_mutex_;
    std::filesystem::path base_target_;
    std::optional<SettingsBase> base_;
    std::mutex notice_mutex_;
    Notice notice_;
    runtime::mpsc::UnboundedSender<Message> queue_;
    runtime::WorkerThread thread_;
};

// The process-wide writer, started on first use by save_settings or flush_settings.
SettingsWriter& settings_writer();

}  // namespace tolvane::engine::settings
