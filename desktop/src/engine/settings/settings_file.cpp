#include "engine/settings/settings_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "core/atomic_write.hpp"
#include "core/log.hpp"
#include "engine/user_folders.hpp"
#include "runtime/thread_recv.hpp"

namespace tolvane::engine::settings {

namespace {
constexpr const char* settings_file_log_target = "Tolvane::engine::settings";
constexpr unsigned private_file_mode = 0600;

// The file's bytes, or the errno of the failed open or read.
core::expected<std::string, int> read_whole_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return core::unexpected(errno);
    std::string bytes;
    char buffer[16384];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    }
    const int error = errno;
    ::close(fd);
    if (n < 0) return core::unexpected(error);
    return bytes;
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
    auto bytes = read_whole_file(*path);
    if (!bytes) {
        if (bytes.error() == ENOENT) {
            TLOG_INFO(settings_file_log_target, "no settings found");
            return loaded;
        }
        // There, but not to be had: as damaged as a file can be, and kept from being overwritten.
        const std::string reason = std::error_code(bytes.error(), std::generic_category()).message();
        TLOG_ERROR(settings_file_log_target, "settings unreadable, using defaults: {}", reason);
        loaded.disk_error = reason;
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
    auto copy = *path;
    copy.replace_extension("bad.ron");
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
        return "Your settings file could not be read (" + *loaded.disk_error +
               "), so every setting uses its default. The file stays as it is until you change a setting";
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
        if (pending) {
            if (auto written = write_(*pending->target, pending->text)) {
                TLOG_INFO(settings_file_log_target, "settings saved");
            } else {
                TLOG_ERROR(settings_file_log_target, "error saving settings: {}", written.error().message());
            }
        }
        for (auto& reply : replies) reply.set_value();
    }
}

}  // namespace tolvane::engine::settings
