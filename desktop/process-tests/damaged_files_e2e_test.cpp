// The running desk on a private display (xvfb-run -a) given files that are not what they should
// be. A settings file whose password lost its closing quote: the desk keeps every other value,
// says which line was not used, leaves the file as it is while the start-up show goes into the
// recent list (a copy in settings.bad.2.ron beside an earlier one), keeps the remote off and says so; the operator's
// first change of a setting (Ctrl+Shift+D) writes the values in use. A show named on the command
// line that is not there, or is a folder: the desk says why it does not open, as it does for a
// show handed to it while it runs. Keys of a newer version outlive the start; named pipes in place
// of the settings file and the autosave's path file do not hold it. A settings file edited while
// the desk runs keeps the edit when the operator next changes a setting.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"

namespace process_test_support::damaged_files_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DamagedFilesDesk : public PrivateDeskTest {
protected:
    DamagedFilesDesk() : PrivateDeskTest("damaged-files-e2e") {}
    void SetUp() override {
        prepare_private_desk(root_, page_queries());
        fs::create_directories(show_path().parent_path());
        std::ofstream(show_path()) << project_xml("", cue_xml("cue-one", "Opening", 1, ""));
    }

    fs::path config() const { return root_ / "config/welund/player/config"; }
    std::string log() const { return desk_log(config()); }

    // Starts the desk on `argument` until its main window lists the cues named `cues`.
    void start(const fs::path& argument, const std::vector<std::string>& cues) {
        window_ = start_desk_on(TOLVANE_BINARY, argument, page_, cues, pid_);
        ASSERT_FALSE(window_.empty()) << "no main window listing the cues: " << page_.last_error() << "\n" << log();
    }
    void stop() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    // The texts of the notifications in the bell's popup, oldest first, once it lists `count`
    // (at most 20 s); the popup is closed again.
    std::vector<std::string> notices(std::size_t count) {
        std::vector<std::string> texts;
        (void)wait_until(
            [&] {
                if (page_.texts(".notification-row").empty()) (void)page_.click(".bottom-bar .notifications img", window_);
                texts = page_.texts(".notification-row > .label:last-child");
                return texts.size() >= count;
            },
            20s);
        if (!page_.texts(".notification-row").empty()) (void)page_.click(".bottom-bar .notifications img", window_);
        return texts;
    }

    DeskPage page_{page_queries()};
    std::string window_;
};

TEST_F(DamagedFilesDesk, ASettingsFileWithABrokenLineKeepsTheRestAndStaysUntilASettingChanges) {
    const std::string damaged =
        "(\n"
        "    dark_mode: true,\n"
        "    server_enabled: true,\n"
        "    server_port: 8089,\n"
        "    remote_password: \"s3cret-pw,\n"
        "    broadcast_discovery: false,\n"
        "    osc_enabled: false,\n"
        "    osc_port: 9100,\n"
        "    recent_projects: [\n"
        "        \"/shows/panto.tvproject\",\n"
        "    ],\n"
        "    ui_size: Small,\n"
        ")\n";
    std::ofstream(config() / "settings.ron") << damaged;
    // A copy an earlier start kept: never replaced, so this start's copy takes the next number.
    std::ofstream(config() / "settings.bad.ron") << "an earlier copy";
    ASSERT_NO_FATAL_FAILURE(start(show_path(), {"Opening"}));

    const auto shown = notices(2);
    const std::string expected[] = {
        "Part of your settings file could not be used: line 5 (remote_password). These settings use their defaults: "
        "select_next_cue_on_play, multiplay, play_cue_min_interval_ms, timecode_seek_frames, target_loudness, "
        "normalize_loudness_on_import, trim_silence_on_import, silence_threshold_db and 18 more; the others are as "
        "saved. The file stays as it is until you change a setting; a copy was kept as " +
            (config() / "settings.bad.2.ron").string(),
        "The remote password could not be read, so the web remote is off until a password is set again in Settings > "
        "Remote",
    };
    for (const auto& notice : expected)
        EXPECT_TRUE(std::find(shown.begin(), shown.end(), notice) != shown.end())
            << notice << "\nnot among\n" << testing::PrintToString(shown);
    EXPECT_NE(log().find("remote server disabled in settings"), std::string::npos) << log();
    EXPECT_EQ(log().find("remote server at http://"), std::string::npos) << "the remote runs without a password";
    EXPECT_EQ(read_file(config() / "settings.bad.2.ron"), damaged);
    EXPECT_EQ(read_file(config() / "settings.bad.ron"), "an earlier copy");
    // Opening the show put it into the recent list at once; the file is still the user's.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(read_file(config() / "settings.ron"), damaged);

    press(window_, "ctrl+shift+d");
    std::string written;
    ASSERT_TRUE(wait_until([&] { return (written = read_file(config() / "settings.ron")) != damaged; }, 20s))
        << "the operator's change was never written";
    const std::vector<std::string> parts = {"dark_mode: false,", "server_port: 8089,", "remote_password: \"\",",
                                            "server_enabled: false,", "osc_port: 9100,", "ui_size: Small,",
                                            "\"" + show_path().string() + "\",\r\n        \"/shows/panto.tvproject\","};
    for (const auto& part : parts)
        EXPECT_NE(written.find(part), std::string::npos) << part << " in\n" << written;
}

// The keys of a newer version survive the start: opening the show writes the recent list at once,
// and that write keeps them where they stood.
TEST_F(DamagedFilesDesk, KeysOfAnotherVersionOutliveAStartThatOpensAShow) {
    std::ofstream(config() / "settings.ron") << "(\n    dark_mode: true,\n    stage_plot: (width: 12.5),\n    fader_skin: Brass,\n)\n";
    ASSERT_NO_FATAL_FAILURE(start(show_path(), {"Opening"}));
    std::string written;
    ASSERT_TRUE(wait_until([&] { return (written = read_file(config() / "settings.ron")).find(show_path().string()) != std::string::npos; },
                           20s))
        << "the show never went into the recent list\n" << written;
    for (const std::string part : {"    dark_mode: true,\r\n    stage_plot: (width: 12.5),\r\n", "    fader_skin: Brass,\r\n"})
        EXPECT_NE(written.find(part), std::string::npos) << part << " in\n" << written;
}

// settings.ron edited by an editor (which saves its copy and renames it over the file) while the
// desk runs: the operator's next change in the desk (Ctrl+Shift+D, dark mode) is applied to what
// the file holds now, so the edited port, a hand-added key and a comment stay.
TEST_F(DamagedFilesDesk, ASettingsFileEditedWhileTheDeskRunsKeepsTheEditAtTheNextChange) {
    std::ofstream(config() / "settings.ron") << "(\n    dark_mode: false,\n    osc_port: 8000,\n)\n";
    ASSERT_NO_FATAL_FAILURE(start(show_path(), {"Opening"}));
    std::string written;
    ASSERT_TRUE(wait_until([&] { return (written = read_file(config() / "settings.ron")).find(show_path().string()) != std::string::npos; },
                           20s))
        << "the show never went into the recent list\n" << written;
    const std::string port = "    osc_port: 8000,\r\n";
    ASSERT_NE(written.find(port), std::string::npos) << written;
    std::string edited = written;
    edited.replace(edited.find(port), port.size(), "    // the new console listens here\r\n    osc_port: 9100,\r\n    stage_plot: 3,\r\n");
    std::ofstream(config() / ".settings.ron.swp") << edited;
    fs::rename(config() / ".settings.ron.swp", config() / "settings.ron");

    press(window_, "ctrl+shift+d");
    ASSERT_TRUE(wait_until([&] { return (written = read_file(config() / "settings.ron")).find("dark_mode: true,") != std::string::npos; },
                           20s))
        << "the operator's change was never written\n" << written;
    for (const std::string& part : {std::string("    // the new console listens here\r\n    osc_port: 9100,\r\n    stage_plot: 3,\r\n"),
                                   "\"" + show_path().string() + "\""})
        EXPECT_NE(written.find(part), std::string::npos) << part << " in\n" << written;
}

// A named pipe with no writer in place of the settings file, and of the autosave's path file, is
// refused at once: the desk opens its window, says why every setting has its default, and takes
// the autosaved show without its path.
TEST_F(DamagedFilesDesk, NamedPipesInPlaceOfTheSettingsAndTheAutosavePathDoNotHoldTheStart) {
    for (const char* name : {"settings.ron", "autosave.tvproject", "autosave.path", "autosave.kept.tvproject", "autosave.kept.path"})
        fs::remove(config() / name);
    ASSERT_EQ(::mkfifo((config() / "settings.ron").c_str(), 0600), 0);
    std::ofstream(config() / "autosave.tvproject") << project_xml("", cue_xml("cue-two", "Unsaved", 1, ""));
    ASSERT_EQ(::mkfifo((config() / "autosave.path").c_str(), 0600), 0);
    pid_ = spawn_program(TOLVANE_BINARY, {show_path().string()});
    const std::string notice =
        "notice: Your settings file could not be read (it is a named pipe), so every setting uses its default. It is not "
        "written over: when you change a setting, it is moved to " + (config() / "settings.bad.ron").string() +
        " first, and where it cannot be moved your settings are not saved";
    const std::string refused = "autosave: " + (config() / "autosave.kept.path").string() + " is refused: it is a named pipe";
    EXPECT_TRUE(wait_until([&] { return !window_named("^Tolvane").empty(); }, 60s)) << "no window opened\n" << log();
    EXPECT_TRUE(wait_until([&] { return log().find(notice) != std::string::npos && log().find(refused) != std::string::npos; }, 20s))
        << log();
}

// A named pipe with no reader in place of the day's log file, and of the autosave's lock, is
// refused at once: the window opens, the console names the log file that could not be opened and
// the autosave the lock it could not take.
TEST_F(DamagedFilesDesk, NamedPipesInPlaceOfTheDaysLogAndTheAutosaveLockDoNotHoldTheStart) {
    fs::create_directories(config() / "logs");
    // Yesterday's and tomorrow's names too: the desk may start on either side of midnight.
    const auto now = std::chrono::system_clock::now();
    for (const auto day : {now - 24h, now, now + 24h}) {
        const std::time_t t = std::chrono::system_clock::to_time_t(day);
        std::tm utc{};
        ::gmtime_r(&t, &utc);
        char name[32];
        std::strftime(name, sizeof name, "tolvane.%Y-%m-%d.log", &utc);
        ASSERT_EQ(::mkfifo((config() / "logs" / name).c_str(), 0600), 0);
    }
    ASSERT_EQ(::mkfifo((config() / "autosave.lock").c_str(), 0600), 0);
    const fs::path console = root_ / "console.txt";
    pid_ = spawn_program(TOLVANE_BINARY, {show_path().string()}, console);
    EXPECT_TRUE(wait_until([&] { return !window_named("^Tolvane").empty(); }, 60s)) << "no window opened\n" << read_file(console);
    const std::string log_refused = "no log file: cannot open the log file " + (config() / "logs").string() + "/tolvane.";
    const std::string lock_refused =
        "autosave: off, no lock file: " + (config() / "autosave.lock").string() + ": it is a named pipe";
    EXPECT_TRUE(wait_until(
        [&] {
            const std::string text = read_file(console);
            return text.find(log_refused) != std::string::npos && text.find(".log: it is a named pipe") != std::string::npos &&
                   text.find(lock_refused) != std::string::npos;
        },
        20s))
        << read_file(console);
}

TEST_F(DamagedFilesDesk, AShowNamedOnTheCommandLineThatCannotOpenSaysWhy) {
    fs::create_directories(root_ / "folder.tvproject");
    const std::pair<fs::path, std::string> cases[] = {
        {root_ / "unmounted/show.tvproject", "No such file or directory"},
        {root_ / "folder.tvproject", "not a project file: it is a folder"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path.string());
        ASSERT_NO_FATAL_FAILURE(start(path, {}));
        const auto shown = notices(1);
        const std::string failed = "Failed to open " + path.string() + ": " + reason;
        EXPECT_TRUE(std::find(shown.begin(), shown.end(), failed) != shown.end())
            << failed << "\nnot among\n" << testing::PrintToString(shown) << "\n" << log();
        stop();
    }
}

}  // namespace
}  // namespace process_test_support::damaged_files_e2e_test
