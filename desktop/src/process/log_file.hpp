#pragma once
// The diagnostic log: one text file per UTC day in the configuration folder's "logs" folder
// ("tolvane.2026-12-15.log"), at most 14 kept, written by one background thread so that logging
// never waits on the disk.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "core/expected.hpp"
#include "core/log.hpp"
#include "core/unique_fd.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/worker_thread.hpp"

namespace tolvane {

using LogClock = std::function<std::chrono::system_clock::time_point()>;

inline constexpr std::size_t log_files_kept = 14;
inline constexpr std::size_t log_queue_lines = 128'000;

// "tolvane.2026-12-15.log", from the UTC date of `time`.
std::string daily_log_file_name(std::chrono::system_clock::time_point time);
bool is_log_file_name(std::string_view name);

// When `folder` holds `max_files` or more log files, deletes the oldest (by modification time,
// which for a day's file is its day) until max_files - 1 remain, leaving room for a new one.
// Other files are left alone.
void prune_log_files(const std::filesystem::path& folder, std::size_t max_files = log_files_kept);

// Appends lines to the current UTC day's file, starting a new file (and pruning) at 00:00 UTC.
class RollingFileWriter {
public:
    // Fails, naming the file, when today's file cannot be opened or is no regular file.
    static core::expected<RollingFileWriter, std::string> open(std::filesystem::path folder,
                                                               LogClock clock = std::chrono::system_clock::now);
    RollingFileWriter(RollingFileWriter&& other) noexcept;
    RollingFileWriter& operator=(RollingFileWriter&&) = delete;
    ~RollingFileWriter();

    // Writes the line and a line feed; errors are dropped (there is nowhere left to report them).
    void write_line(std::string_view line);

private:
    RollingFileWriter(std::filesystem::path folder, LogClock clock) : folder_(std::move(folder)), clock_(std::move(clock)) {}
    std::optional<std::string> roll_to(std::int64_t day, std::chrono::system_clock::time_point now);

    std::filesystem::path folder_;
    LogClock clock_;
    core::UniqueFd fd_;
    std::int64_t day_ = 0;
};

// A log destination that hands formatted lines to its own writer thread ("log-writer") through a
// queue of at most `queue_lines` lines; when it is full new lines are dropped rather than making
// the caller wait. The sink owns the thread.
class FileLogSink final : public core::log::Sink {
public:
    explicit FileLogSink(RollingFileWriter writer, std::size_t queue_lines = log_queue_lines);
    // Writes what is still queued, then ends the thread.
    ~FileLogSink() override;

    void write(const core::log::Record& record) override;
    // Waits (at most 2 seconds) until every queued line is written.
    void flush() override;
    std::uint64_t dropped_lines() const;

private:
    // A line, or a flush waiting for every line queued before it.
    using Message = std::variant<std::string, std::promise<void>>;
    void run(runtime::mpsc::Receiver<Message>& queue);

    RollingFileWriter writer_;
    std::size_t capacity_;
    std::atomic<std::size_t> queued_lines_{0};
    std::atomic<std::uint64_t> dropped_{0};
    runtime::mpsc::UnboundedSender<Message> queue_;
    runtime::WorkerThread thread_;
};

// INFO and up; records of the audio decoding library ("ffmpeg") only from WARN. Fixed: no
// environment variable changes it, and the file never carries colour codes.
core::log::Filter file_log_filter();

// Keeps the file log installed; dropping it removes the destination and writes what is queued.
class FileLogGuard {
public:
    explicit FileLogGuard(std::shared_ptr<FileLogSink> sink) : sink_(std::move(sink)) {}
    FileLogGuard(FileLogGuard&&) = default;
    FileLogGuard& operator=(FileLogGuard&&) = default;
    ~FileLogGuard();

private:
    std::shared_ptr<FileLogSink> sink_;
};

// Installs the daily file as a process-wide log destination; fails, saying why and naming the
// file, when there is no configuration folder or the file cannot be opened (the program then
// runs without a log file).
core::expected<FileLogGuard, std::string> install_file_logging(LogClock clock = std::chrono::system_clock::now);

// Appends "<UTC time with microseconds> <text>\n" straight to today's file, independently of the
// writer thread; silently does nothing when that is impossible.
void append_to_today_log(std::string_view text);

}  // namespace tolvane
