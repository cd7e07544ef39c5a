#include "engine/settings/settings_file.hpp"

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

std::filesystem::path bad_copy_path(const std::filesystem::path& settings_file) {
    auto copy = settings_file;
    copy.replace_extension("bad.ron");
    return copy;
}

// What stands at `path` and cannot be read as settings, so that nothing is to be written over it
// before it is moved aside; none when it reads, when nothing is there, and for a folder (which
// is never moved: the write then fails and says why).
std::optional<std::string> unreadable_file(const std::filesystem::path& path) {
    auto bytes = core::read_regular_file(path, max_settings_file_size);
    if (bytes || bytes.error().missing() || bytes.error().error == std::errc::is_a_directory) return std::nullopt;
    return bytes.error().reason(max_settings_file_size);
}

// The first `limit` texts joined with ", ", then " and {} more".
std::string short_list(const std::vector<std::string>& items, std::size_t limit = 8) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < limit; ++i) {
        if (i > 0) text += ", ";
        text += items[i];
    }
    if (items.size() > limit) text += fmt::format(" and {} more", items.size() - limit);
    return text;
}

std::string_view key_text(SettingsKey key) { return settings_key_names[static_cast<std::size_t>(key)]; }

void log_faults(const std::vector<SettingsFault>& faults) {
    for (const auto& fault : faults) {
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

std::atomic<bool> control_devices_enabled_flag{true};

core::expected<void, std::error_code> write_settings_file(const std::filesystem::path& path, std::string_view bytes) {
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
            return loaded;
        }
        // There, but not to be had: as damaged as a file can be, and kept from being overwritten
        // (SettingsWriter moves it aside first).
        const std::string reason = bytes.error().reason(max_settings_file_size);
        TLOG_ERROR(settings_file_log_target, "settings unreadable, using defaults: {}", reason);
        loaded.disk_error = reason;
        loaded.folder = bytes.error().error == std::errc::is_a_directory;
        loaded.aside = bad_copy_path(*path);
        return loaded;
    }
    auto read = read_settings_text(*bytes);
    loaded.faults = std::move(read.faults);
    loaded.read = read.read;
    loaded.limited = limit_to_usable_ranges(read.settings);
    for (const auto& limited : loaded.limited) {
        TLOG_WARN(settings_file_log_target, "setting {} out of range, using {} (stored {})", key_text(limited.key), limited.used,
                  limited.stored);
    }
    control_devices_enabled_flag.store(read.settings.control_devices_enabled, std::memory_order_relaxed);
    loaded.settings = std::move(read.settings);
    if (!loaded.damaged()) {
        TLOG_INFO(settings_file_log_target, "settings loaded");
        return loaded;
    }
    auto copy = bad_copy_path(*path);
    TLOG_ERROR(settings_file_log_target, "settings damaged, {} of {} keys read, the rest at their defaults (copy kept as {}): {}",
               loaded.read.count(), settings_key_count, copy.string(), loaded.faults.front().detail);
    log_faults(loaded.faults);
    // The copy holds the password too, so it is as private as the file itself. A failed copy
    // leaves the message standing; the file itself is not touched here.
    if (write_file_atomically(copy, *bytes)) loaded.unreadable_copy = std::move(copy);
    return loaded;
}

std::string damaged_settings_notice(const LoadedSettings& loaded) {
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
        if (!loaded.read.test(i)) defaults.emplace_back(settings_key_names[i]);
    }
    std::string text = "Part of your settings file could not be used: " + short_list(places) + ". ";
    if (loaded.read.none()) {
        text += "Every setting uses its default. ";
    } else if (!defaults.empty()) {
        text += "These settings use their defaults: " + short_list(defaults) + "; the others are as saved. ";
    } else {
        text += "Every setting has its value from the file. ";
    }
    text += "The file stays as it is until you change a setting";
    if (loaded.unreadable_copy) text += "; a copy was kept as " + loaded.unreadable_copy->string();
    return text;
}

void save_settings(const Settings& settings) {
    control_devices_enabled_flag.store(settings.control_devices_enabled, std::memory_order_relaxed);
    auto path = settings_path();
    if (!path) {
        TLOG_WARN(settings_file_log_target, "no settings path");
        return;
    }
    auto text = settings_to_text(settings);
    if (!text) {
        TLOG_ERROR(settings_file_log_target, "failed to serialize settings");
        return;
    }
    settings_writer().save(std::move(*path), std::move(*text));
}

void flush_settings() {
    if (!settings_writer().flush()) TLOG_WARN(settings_file_log_target, "settings flush timed out");
}

SettingsWriter& settings_writer() {
    // The writer logs until it is destroyed at exit, so the log registry must outlive it: touch
    // the registry first so that it is constructed first and destroyed last.
    (void)core::log::enabled(core::log::Level::Error, settings_file_log_target);
    static SettingsWriter writer;
    return writer;
}

SettingsWriter::SettingsWriter(WriteFile write) : write_(std::move(write)) {
    auto [sender, receiver] = runtime::mpsc::unbounded_channel<Message>();
    queue_ = std::move(sender);
    thread_ = runtime::WorkerThread("settings-writer", [this, receiver = std::move(receiver)]() mutable { run(receiver); });
}

SettingsWriter::~SettingsWriter() {
    queue_ = {};  // the thread writes what is queued, then sees the close
    thread_.join();
}

void SettingsWriter::save(std::filesystem::path target, std::string text) {
    queue_.send(Message{std::move(target), std::move(text), {}});
}

bool SettingsWriter::flush(std::chrono::steady_clock::duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Message message;
    std::future<void> answered = message.reply.get_future();
    queue_.send(std::move(message));
    return answered.wait_until(deadline) == std::future_status::ready;
}

void SettingsWriter::run(runtime::mpsc::Receiver<Message>& queue) {
    while (auto first = runtime::recv_blocking(queue)) {
        // Take everything queued: the newest save replaces older ones; flushes keep their order.
        std::optional<Message> pending;
        std::vector<std::promise<void>> replies;
        for (std::optional<Message> message = std::move(first); message; message = queue.try_recv()) {
            if (message->target) {
                pending = std::move(message);
            } else {
                replies.push_back(std::move(message->reply));
            }
        }
        if (pending) write(*pending->target, pending->text);
        for (auto& reply : replies) reply.set_value();
    }
}

void SettingsWriter::set_notice(Notice notice) {
    std::lock_guard lock(notice_mutex_);
    notice_ = std::move(notice);
}

void SettingsWriter::tell(SaveNoticeLevel level, std::string text) {
    std::lock_guard lock(notice_mutex_);
    if (notice_) notice_(level, std::move(text));
}

void SettingsWriter::write(const std::filesystem::path& target, std::string_view text) {
    // A file the desk could not read may hold what the user still needs (the remote password,
    // the ports): it goes aside before anything takes its name. A rename needs no permission to
    // read the file, only to write the folder.
    std::string moved;  // what the operator is told of a file moved aside
    if (const auto unreadable = unreadable_file(target)) {
        const auto aside = bad_copy_path(target);
        if (::rename(target.c_str(), aside.c_str()) != 0) {
            const std::string why = std::error_code(errno, std::generic_category()).message();
            TLOG_ERROR(settings_file_log_target, "settings not saved: {} cannot be read ({}) nor moved aside ({})", target.string(),
                       *unreadable, why);
            failed("Your settings are not saved: the settings file " + target.string() + " could not be read (" + *unreadable +
                   ") and could not be moved aside (" + why + "), so it stays as it is");
            return;
        }
        TLOG_WARN(settings_file_log_target, "settings file unreadable ({}), moved to {}", *unreadable, aside.string());
        moved = "Your settings file could not be read (" + *unreadable + "), so it was moved to " + aside.string();
    }
    if (auto written = write_(target, text); !written) {
        TLOG_ERROR(settings_file_log_target, "error saving settings: {}", written.error().message());
        failed((moved.empty() ? std::string() : moved + ". ") + "Your settings could not be saved (" + written.error().message() +
               "); changes are kept while the desk runs and saved with the next change that can be written");
        return;
    }
    TLOG_INFO(settings_file_log_target, "settings saved");
    if (!moved.empty()) {
        told_failure_.reset();
        tell(SaveNoticeLevel::Warning, moved + ", and your settings were saved in its place");
    } else if (told_failure_) {
        told_failure_.reset();
        tell(SaveNoticeLevel::Info, "Your settings are saved again");
    }
}

void SettingsWriter::failed(std::string text) {
    // Once per cause: a burst of changes on a full disk is one notice, not one for each.
    if (told_failure_ == text) return;
    told_failure_ = text;
    tell(SaveNoticeLevel::Error, std::move(text));
}

}  // namespace tolvane::engine::settings
