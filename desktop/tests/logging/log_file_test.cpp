// The daily log file: names, roll-over at 00:00 UTC, retention, the fixed filter and the direct
// append.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "process/log_file.hpp"
#include "support/read_file.hpp"
#include "support/utc_stamp.hpp"

namespace fs = std::filesystem;
using namespace std::chrono;
using core::log::Level;

namespace {

using test_support::read_file;

// Plain calendar arithmetic on sys_days, which counts in UTC, so the machine's time zone has no
// influence.
system_clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

core::log::Record record(Level level, std::string_view target, std::string message) {
    core::log::Record r;
    r.level = level;
    r.target = target;
    r.message = std::move(message);
    // Fixed, so that the sink test can compare the whole stamp, 2026-12-15T17:36:53.000000Z.
    r.time = utc(2026, 12, 15, 17, 36, 53);
    return r;
}

// Gives a test an empty log folder below a temporary root and points XDG_CONFIG_HOME at that root,
// so code that looks up the folder by itself ends there too. The process id in the name keeps test
// programs that run at the same time apart.
class LogFolder : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("log-file-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        logs_ = root_ / "roaming/welund/player/config/logs";
        fs::create_directories(logs_);
        ::setenv("XDG_CONFIG_HOME", (root_ / "roaming").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A clock the test moves by hand.
    tolvane::LogClock test_clock() {
        // Captures `this`, so a writer that holds this clock must not outlive the fixture.
        return [this] { return system_clock::time_point(duration_cast<system_clock::duration>(nanoseconds(now_.load()))); };
    }
    // Kept as nanoseconds since 1970; the clock converts back to system_clock's own tick, which
    // may be coarser on some platforms.
    void set_now(system_clock::time_point t) { now_ = duration_cast<nanoseconds>(t.time_since_epoch()).count(); }

    fs::path root_;
    fs::path logs_;
    // Atomic because the file sink works on a thread of its own, which may read the clock while
    // the test thread sets it.
    std::atomic<std::int64_t> now_{0};
};

}  // namespace

// The dates sit where a day can slip: the last second of a day, the first second of a year, a leap
// day and the epoch.
TEST(LogFileName, UtcDateBetweenPrefixAndSuffix) {
    EXPECT_EQ(tolvane::daily_log_file_name(utc(2026, 12, 15, 23, 59, 59)), "tolvane.2026-12-15.log");
    EXPECT_EQ(tolvane::daily_log_file_name(utc(2027, 1, 1, 0, 0, 1)), "tolvane.2027-01-01.log");
    EXPECT_EQ(tolvane::daily_log_file_name(utc(2024, 2, 29, 12, 0, 0)), "tolvane.2024-02-29.log");
    EXPECT_EQ(tolvane::daily_log_file_name(system_clock::time_point{}), "tolvane.1970-01-01.log");
    EXPECT_TRUE(tolvane::is_log_file_name("tolvane.2026-12-15.log"));
    EXPECT_FALSE(tolvane::is_log_file_name("tolvane.2026-12-15.txt"));
    EXPECT_FALSE(tolvane::is_log_file_name("notes.log"));
}

// One writer serves both lines: it has to look at the clock when it writes, as nothing else tells
// it that the day has changed.
TEST_F(LogFolder, LinesEitherSideOfMidnightLandInTwoFiles) {
    set_now(utc(2026, 12, 15, 23, 59, 59));
    auto writer = tolvane::RollingFileWriter::open(logs_, test_clock());
    ASSERT_TRUE(writer);
    writer->write_line("before midnight");
    set_now(utc(2026, 12, 16, 0, 0, 1));
    writer->write_line("after midnight");
    // Read while the writer is still open, so a line must have reached the file by the time
    // write_line returns.
    EXPECT_EQ(read_file(logs_ / "tolvane.2026-12-15.log"), "before midnight\n");
    EXPECT_EQ(read_file(logs_ / "tolvane.2026-12-16.log"), "after midnight\n");
}

TEST_F(LogFolder, KeepsAtMostFourteenFilesAndLeavesOtherFilesAlone) {
    // Twenty days of files, the oldest with the oldest modification time.
    const auto first = utc(2026, 11, 1, 12, 0, 0);
    for (int i = 0; i < 20; ++i) {
        const auto day = first + days{i};
        const auto path = logs_ / tolvane::daily_log_file_name(day);
        std::ofstream(path) << "day " << i << "\n";
        // Ages run from 20 days for i = 0 down to one day for i = 19, so modification time and the
        // date in the name give the same order.
        fs::last_write_time(path, fs::file_time_type::clock::now() - hours{24 * (20 - i)});
    }
    std::ofstream(logs_ / "notes.txt") << "keep me";
    set_now(utc(2026, 12, 15, 8, 0, 0));

    auto writer = tolvane::RollingFileWriter::open(logs_, test_clock());
    ASSERT_TRUE(writer);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(logs_)) names.push_back(entry.path().filename());
    // A directory is listed in no set order. Sorted, notes.txt comes before the tolvane names, and
    // those run from the oldest date to the newest.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 15u) << "13 old files, today's new one and notes.txt";
    EXPECT_EQ(names.front(), "notes.txt");
    EXPECT_EQ(names[1], "tolvane.2026-11-08.log") << "the seven oldest are gone";
    EXPECT_EQ(names.back(), "tolvane.2026-12-15.log");

    // Starting the next day's file prunes again.
    set_now(utc(2026, 12, 16, 0, 0, 0));
    writer->write_line("next day");
    std::size_t logs = 0;
    for (const auto& entry : fs::directory_iterator(logs_)) logs += tolvane::is_log_file_name(entry.path().filename().native());
    EXPECT_EQ(logs, 14u);
    // The oldest survivor of the first pruning makes room for the file of 16 December.
    EXPECT_FALSE(fs::exists(logs_ / "tolvane.2026-11-08.log"));
}

TEST_F(LogFolder, SinkWritesPlainLinesThroughItsThreadAndDropsWhenFull) {
    set_now(utc(2026, 12, 15, 17, 36, 53));
    {
        auto sink = tolvane::FileLogSink(tolvane::RollingFileWriter::open(logs_, test_clock()).value());
        sink.write(record(Level::Error, "Tolvane::instance", "first"));
        sink.write(record(Level::Info, "Tolvane", "second"));
        // The sink's thread does the writing, so the file can be compared only once flush has
        // waited for both lines. In the expected text the level is right-aligned to five columns,
        // hence the two spaces before INFO.
        sink.flush();
        EXPECT_EQ(read_file(logs_ / "tolvane.2026-12-15.log"),
                  "2026-12-15T17:36:53.000000Z ERROR Tolvane::instance: first\n"
                  "2026-12-15T17:36:53.000000Z  INFO Tolvane: second\n")
            << "no colour codes";
    }
    // With room for 0 lines the first write already finds the queue full; the line is counted as
    // dropped and the caller does not wait.
    tolvane::FileLogSink full(tolvane::RollingFileWriter::open(logs_, test_clock()).value(), 0);
    full.write(record(Level::Error, "Tolvane", "dropped"));
    EXPECT_EQ(full.dropped_lines(), 1u);
}

// Targets below "Tolvane" follow the same threshold as "Tolvane" itself, Info, while "ffmpeg" has
// its own, Warn.
TEST(FileLogFilter, InfoAndUpExceptTheDecoderBelowWarn) {
    const auto filter = tolvane::file_log_filter();
    EXPECT_TRUE(filter.enabled(Level::Info, "Tolvane"));
    EXPECT_TRUE(filter.enabled(Level::Error, "Tolvane::engine::settings"));
    EXPECT_FALSE(filter.enabled(Level::Debug, "Tolvane"));
    EXPECT_FALSE(filter.enabled(Level::Trace, "Tolvane::engine"));
    EXPECT_FALSE(filter.enabled(Level::Info, "ffmpeg"));
    EXPECT_TRUE(filter.enabled(Level::Warn, "ffmpeg"));
}

TEST_F(LogFolder, InstalledFileLogAndDirectAppendShareTodaysFile) {
    {
        auto guard = tolvane::install_file_logging();
        ASSERT_TRUE(guard);
        TLOG_INFO("Tolvane", "through the writer");
        TLOG_DEBUG("Tolvane", "never written");
        // Without this the queued line could reach the file after the direct append, and the check
        // that the text ends with the appended line could fail.
        core::log::flush_all();
        tolvane::append_to_today_log("INFO quit");
    }
    std::string all;
    // The installed log is given no test clock, so today's file name is not fixed here. The folder
    // started empty, so whatever it holds was written by this test.
    for (const auto& entry : fs::directory_iterator(logs_)) all += read_file(entry.path());
    EXPECT_NE(all.find(" INFO Tolvane: through the writer\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("never written"), std::string::npos);
    EXPECT_TRUE(all.ends_with(" INFO quit\n"));
    EXPECT_TRUE(test_support::has_stamped_line(all, "INFO quit")) << all;
}

TEST(FileLog, NoConfigurationFolderMeansNoFileLog) {
    const auto root = fs::temp_directory_path() / ("log-none-" + std::to_string(::getpid()));
    fs::create_directories(root);
    // A plain file in the folder's place makes creating anything below it fail, even for a user
    // whom permissions would not stop.
    std::ofstream(root / "roaming") << "a file where the folder should be";
    ::setenv("XDG_CONFIG_HOME", (root / "roaming").c_str(), 1);
    EXPECT_FALSE(tolvane::install_file_logging());
    tolvane::append_to_today_log("goes nowhere");  // and does not fail
    fs::remove_all(root);
}
