/*
 * Logging callers format a record and push it into a channel; one thread takes the messages out in
 * order, writes the lines to the day's file and moves to another file when the UTC day number
 * changes. A flush travels through the same channel as the lines, so its answer comes after those
 * queued ahead of it. Installing opens the file, starts the thread and registers the sink; the
 * returned guard undoes this. append_to_today_log() goes round the queue and opens the same file
 * by itself, which works because both append.
 */
#include "process/log_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/read_regular_file.hpp"
#include "core/unique_fd.hpp"
#include "engine/user_folders.hpp"
#include "process/utc_text.hpp"
#include "runtime/thread_recv.hpp"

namespace tolvane {

namespace {

constexpr std::string_view log_prefix = "tolvane";
constexpr std::string_view log_suffix = "log";
constexpr auto flush_limit = std::chrono::seconds(2);

// Rounds down, not towards zero: half a second before the epoch gives -1, so the time still falls
// in the earlier UTC day.
std::int64_t unix_seconds(std::chrono::system_clock::time_point time) {
    return std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
}

// The day's file, or why not, naming it. Whatever stands there instead of a file (a named pipe
// with no reader would hold the start for ever) is refused.
core::expected<core::UniqueFd, std::string> open_for_append(const std::filesystem::path& path) {
    auto opened = core::open_regular_file(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (!opened) return core::unexpected("cannot open the log file " + path.string() + ": " + opened.error().reason(0));
    return std::move(opened->fd);
}

// write() may take fewer bytes than it was given, so the rest is offered again. An interrupted
// call is repeated; any other failure gives up, and the line can then stand cut short in the file.
void write_fully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

std::string daily_log_file_name(std::chrono::system_clock::time_point time) {
    std::string name(log_prefix);
    name += '.';
    name += utc_date_text(unix_seconds(time)).text;
    name += '.';
    name += log_suffix;
    return name;
}

bool is_log_file_name(std::string_view name) {
    // The fixed parts have 7 and 3 characters, so a name needs at least 11: "tolvanelog" is
    // refused. What stands between them is not examined.
    return name.size() > log_prefix.size() + log_suffix.size() && name.starts_with(log_prefix) &&
           name.ends_with(log_suffix);
}

void prune_log_files(const std::filesystem::path& folder, std::size_t max_files) {
    struct Found {
        std::filesystem::file_time_type time;
        std::filesystem::path path;
    };
    std::vector<Found> found;
    std::error_code error;
    // An error from opening or advancing the listing ends the loop, and the files found up to then
    // are still pruned.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // A file that cannot be examined is skipped; it must not end the listing.
        std::error_code entry_error;
        if (!it->is_regular_file(entry_error) || !is_log_file_name(it->path().filename().native())) continue;
        const auto time = it->last_write_time(entry_error);
        if (!entry_error) found.push_back({time, it->path()});
    }
    // Zero deletes nothing. This return also keeps both subtractions below from wrapping round.
    if (max_files == 0 || found.size() < max_files) return;
    // Files with equal times are ordered by path, so within the folder the date in the name
    // decides.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.time != b.time ? a.time < b.time : a.path < b.path;
    });
    // With a limit of 14, 14 files give 14 - 13 = 1 to delete, and 16 files give 3.
    const std::size_t excess = found.size() - (max_files - 1);
    for (std::size_t i = 0; i < excess; ++i) {
        std::error_code ignored;
        std::filesystem::remove(found[i].path, ignored);
    }
}

core::expected<RollingFileWriter, std::string> RollingFileWriter::open(std::filesystem::path folder, LogClock clock) {
    RollingFileWriter writer(std::move(folder), std::move(clock));
    // Read once, so that the day number and the date in the file's name cannot fall on different
    // sides of midnight.
    const auto now = writer.clock_();
    if (auto error = writer.roll_to(utc_day_number(unix_seconds(now)), now)) return core::unexpected(std::move(*error));
    return writer;
}

RollingFileWriter::RollingFileWriter(RollingFileWriter&& other) noexcept
    : folder_(std::move(other.folder_)), clock_(std::move(other.clock_)), fd_(std::move(other.fd_)), day_(other.day_) {}

RollingFileWriter::~RollingFileWriter() = default;

// Replaces fd_ and day_ together, and not before the new file is open. After a failure both keep
// their old values, so day_ still differs from the current day and the next line tries again.
std::optional<std::string> RollingFileWriter::roll_to(std::int64_t day, std::chrono::system_clock::time_point now) {
    prune_log_files(folder_);
    auto fd = open_for_append(folder_ / daily_log_file_name(now));
    if (!fd) return std::move(fd.error());
    fd_ = std::move(*fd);
    day_ = day;
    return std::nullopt;
}

void RollingFileWriter::write_line(std::string_view line) {
    const auto now = clock_();
    const auto day = utc_day_number(unix_seconds(now));
    // A failed roll-over keeps writing to the previous day's file rather than losing lines.
    if (day != day_) (void)roll_to(day, now);
    // Line and line feed go out in one buffer, normally in one write() call, so that text appended
    // by append_to_today_log() does not land between them.
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    write_fully(fd_.get(), text);
}

FileLogSink::FileLogSink(RollingFileWriter writer, std::size_t queue_lines)
    : writer_(std::move(writer)), capacity_(queue_lines) {
    auto [sender, receiver] = runtime::mpsc::unbounded_channel<Message>();
    queue_ = std::move(sender);
    // Started last, because run() uses writer_ and the counters through `this` at once. The
    // captured pointer also means that the sink must stay at its address while the thread lives.
    thread_ = runtime::WorkerThread("log-writer", [this, receiver = std::move(receiver)]() mutable { run(receiver); });
}

FileLogSink::~FileLogSink() {
    queue_ = {};  // the thread writes what is queued, then sees the close
    // Has to follow the release of the sender: run() returns once the channel is closed, so a join
    // before that would not end.
    thread_.join();
}

void FileLogSink::write(const core::log::Record& record) {
    // The line limit is counted here rather than by a bounded channel, so that a flush always
    // finds room behind the lines it waits for.
    if (queued_lines_.fetch_add(1, std::memory_order_relaxed) >= capacity_) {
        queued_lines_.fetch_sub(1, std::memory_order_relaxed);
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Formatted on the caller's thread, and after the limit check, so a dropped line costs no
    // formatting.
    queue_.send(core::log::format_line(record, false));
}

// The promise moves into the queue and run() fulfils it on reaching it. If the wait times out
// first, the promise still belongs to the message, so fulfilling it later does no harm.
void FileLogSink::flush() {
    std::promise<void> reply;
    auto written = reply.get_future();
    queue_.send(std::move(reply));
    (void)written.wait_for(flush_limit);
}

std::uint64_t FileLogSink::dropped_lines() const {
    return dropped_.load(std::memory_order_relaxed);
}

void FileLogSink::run(runtime::mpsc::Receiver<Message>& queue) {
    while (auto message = runtime::recv_blocking(queue)) {
        if (auto* line = std::get_if<std::string>(&*message)) {
            // The place is given back before the disk write, so the line being written no longer
            // counts towards the capacity.
            queued_lines_.fetch_sub(1, std::memory_order_relaxed);
            writer_.write_line(*line);
        } else {
            std::get<std::promise<void>>(*message).set_value();
        }
    }
}

core::log::Filter file_log_filter() {
    core::log::Filter filter(core::log::Level::Info);
    filter.set("ffmpeg", core::log::Level::Warn);
    return filter;
}

FileLogGuard::~FileLogGuard() {
    // A guard that was moved from holds no sink, so the removal happens once, by the guard that
    // ended up with it.
    if (sink_) core::log::remove_sink(sink_);
}

core::expected<FileLogGuard, std::string> install_file_logging(LogClock clock) {
    const auto folder = engine::config_subdir("logs");
    if (!folder) return core::unexpected(std::string("there is no configuration folder for the logs"));
    // The file is opened before anything is registered, so a failure here leaves the process's
    // logging as it was.
    auto writer = RollingFileWriter::open(*folder, std::move(clock));
    if (!writer) return core::unexpected(std::move(writer.error()));
    auto sink = std::make_shared<FileLogSink>(std::move(*writer));
    core::log::add_sink(sink, file_log_filter());
    return FileLogGuard(std::move(sink));
}

void append_to_today_log(std::string_view text) {
    const auto folder = engine::config_subdir("logs");
    if (!folder) return;
    // One reading serves both the file name and the stamp, so they agree on the day. The text may
    // stand ahead of older lines that are still queued.
    const auto now = std::chrono::system_clock::now();
    const auto fd = open_for_append(*folder / daily_log_file_name(now));
    if (!fd) return;
    std::string line = core::log::format_utc_rfc3339_micros(now);
    line += ' ';
    line += text;
    line += '\n';
    write_fully(fd->get(), line);
}

}  // namespace tolvane
