// Loading, saving and the writer thread of "settings.ron".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "engine/settings/settings_file.hpp"
#include "support/read_file.hpp"
#include "support/recording_sink.hpp"

namespace fs = std::filesystem;
using namespace tolvane::engine::settings;
using core::log::Level;

namespace {

using test_support::read_file;

void write_file(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

unsigned file_mode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

std::size_t temp_files_in(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) n += entry.path().extension() == ".tmp";
    return n;
}

class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("settings-file-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        ::setenv("XDG_CONFIG_HOME", (root_ / "roaming").c_str(), 1);
        config_ = root_ / "roaming/welund/player/config";
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
    fs::path config_;
};

}  // namespace

TEST_F(SettingsFile, MissingFileGivesDefaultsAndCreatesNothing) {
    test_support::RecordedLog log;
    const auto loaded = load_settings();
    EXPECT_EQ(loaded.settings, Settings{});
    EXPECT_FALSE(loaded.unreadable_copy);
    EXPECT_TRUE(log->contains(Level::Info, "no settings found"));
    EXPECT_FALSE(fs::exists(config_ / "settings.ron"));
}

TEST_F(SettingsFile, ValuesOutOfRangeAreLimitedWithOneWarningEachAndTheFileStays) {
    fs::create_directories(config_);
    const std::string stored = "(\n    buffer_size: 100000000,\n    osc_port: 0,\n)";
    write_file(config_ / "settings.ron", stored);
    test_support::RecordedLog log;
    const auto loaded = load_settings();
    EXPECT_EQ(loaded.settings.buffer_size, 8192u);
    EXPECT_EQ(loaded.settings.osc_port, 8000u);
    EXPECT_FALSE(loaded.unreadable_copy);
    EXPECT_EQ(loaded.limited, (std::vector<SettingLimited>{{SettingsKey::buffer_size, "100000000", "8192"},
                                                           {SettingsKey::osc_port, "0", "8000"}}));
    EXPECT_TRUE(log->contains(Level::Warn, "setting buffer_size out of range, using 8192 (stored 100000000)"));
    EXPECT_TRUE(log->contains(Level::Warn, "setting osc_port out of range, using 8000 (stored 0)"));
    EXPECT_EQ(read_file(config_ / "settings.ron"), stored);
}

TEST_F(SettingsFile, ReadableFileIsLoadedAndSetsTheControlDevicesFlag) {
    fs::create_directories(config_);
    write_file(config_ / "settings.ron", "(dark_mode: true, control_devices_enabled: false)");
    control_devices_enabled_flag = true;
    test_support::RecordedLog log;
    const auto loaded = load_settings();
    EXPECT_TRUE(loaded.settings.dark_mode);
    EXPECT_FALSE(control_devices_enabled_flag);
    EXPECT_TRUE(log->contains(Level::Info, "settings loaded"));
    control_devices_enabled_flag = true;
}

TEST_F(SettingsFile, UnreadableFileIsSetAsideAndDefaultsLoad) {
    fs::create_directories(config_);
    const std::string bad = "(dark_mode: true, remote_password: \"s3cret-pw\", server_port: 70000)\r\n";
    write_file(config_ / "settings.ron", bad);
    write_file(config_ / "settings.bad.ron", "an older copy");
    test_support::RecordedLog log;

    const auto loaded = load_settings();

    EXPECT_EQ(loaded.settings, Settings{});
    ASSERT_TRUE(loaded.unreadable_copy);
    EXPECT_EQ(*loaded.unreadable_copy, config_ / "settings.bad.ron");
    EXPECT_EQ(read_file(config_ / "settings.bad.ron"), bad);
    EXPECT_EQ(file_mode(config_ / "settings.bad.ron"), 0600u);
    EXPECT_EQ(read_file(config_ / "settings.ron"), bad) << "the unreadable file stays until the next save";
    EXPECT_TRUE(log->contains(Level::Error, "settings unreadable, using defaults (copy kept as " +
                                                (config_ / "settings.bad.ron").string() + "): line 1, column 62"));
    EXPECT_TRUE(log->contains(Level::Info, "no settings found"));
    EXPECT_FALSE(log->mentions("s3cret-pw"));
    EXPECT_NE(unreadable_settings_notice(*loaded.unreadable_copy).find("settings.bad.ron"), std::string::npos);
}

TEST_F(SettingsFile, SaveWritesAPrivateFileAndNeverLogsThePassword) {
    test_support::RecordedLog log;
    Settings s;
    s.remote_password = "s3cret-pw";
    s.control_devices_enabled = false;
    save_settings(s);
    EXPECT_FALSE(control_devices_enabled_flag) << "the flag follows the save at once";
    flush_settings();
    EXPECT_EQ(read_file(config_ / "settings.ron"), settings_to_text(s).value());
    EXPECT_EQ(file_mode(config_ / "settings.ron"), 0600u);
    EXPECT_EQ(temp_files_in(config_), 0u);
    EXPECT_TRUE(log->contains(Level::Info, "settings saved"));
    EXPECT_FALSE(log->mentions("s3cret-pw"));
    EXPECT_EQ(load_settings().settings, s);
    control_devices_enabled_flag = true;
}

TEST_F(SettingsFile, SaveWithoutAFolderWarnsButStillSetsTheFlag) {
    fs::create_directories(root_);
    write_file(root_ / "roaming", "a file where the folder should be");
    test_support::RecordedLog log;
    Settings s;
    s.control_devices_enabled = false;
    save_settings(s);
    EXPECT_FALSE(control_devices_enabled_flag);
    EXPECT_TRUE(log->contains(Level::Warn, "no settings path"));
    control_devices_enabled_flag = true;
}

TEST_F(SettingsFile, BurstOfSavesEndsWithTheLastTextInFarFewerWrites) {
    fs::create_directories(config_);
    const auto target = config_ / "settings.ron";
    std::atomic<int> writes{0};
    SettingsWriter writer([&](const fs::path& path, std::string_view text) {
        ++writes;
        return write_file_atomically(path, text);
    });
    for (int i = 0; i < 1000; ++i) writer.save(target, "(buffer_size: " + std::to_string(i) + ")");
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(read_file(target), "(buffer_size: 999)");
    EXPECT_LT(writes.load(), 100);
    EXPECT_GE(writes.load(), 1);
}

TEST_F(SettingsFile, SavesQueuedDuringAWriteCostOneMoreWriteOfTheNewest) {
    std::mutex mutex;
    std::condition_variable changed;
    bool writing = false;
    bool release = false;
    std::vector<std::string> written;
    SettingsWriter writer([&](const fs::path&, std::string_view text) -> core::expected<void, std::error_code> {
        std::unique_lock lock(mutex);
        written.emplace_back(text);
        writing = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        return {};
    });
    writer.save("unused", "first");
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return writing; });
    }
    for (int i = 1; i <= 10; ++i) writer.save("unused", "save " + std::to_string(i));
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(written, (std::vector<std::string>{"first", "save 10"}));
}

TEST_F(SettingsFile, FlushBeforeAnySaveWritesNothing) {
    int writes = 0;
    SettingsWriter writer([&](const fs::path&, std::string_view) -> core::expected<void, std::error_code> {
        ++writes;
        return {};
    });
    EXPECT_TRUE(writer.flush());
    EXPECT_EQ(writes, 0);
}

TEST_F(SettingsFile, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    fs::create_directories(config_ / "settings.ron" / "blocker");  // rename over a non-empty folder fails
    test_support::RecordedLog log;
    SettingsWriter writer;
    writer.save(config_ / "settings.ron", "(dark_mode: true)");
    ASSERT_TRUE(writer.flush()) << "a failed write still answers the flush";
    EXPECT_TRUE(fs::is_directory(config_ / "settings.ron" / "blocker"));
    EXPECT_EQ(temp_files_in(config_), 0u);
    EXPECT_TRUE(log->contains(Level::Error, "error saving settings: "));
}
