// Loading, saving and the writer thread of "settings.ron".
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/settings/settings_file.hpp"
#include "support/other_user.hpp"
#include "support/read_file.hpp"
#include "support/recording_sink.hpp"
#include "support/small_disk.hpp"

namespace fs = std::filesystem;
using namespace tolvane::engine::settings;
using core::log::Level;

namespace {

using test_support::read_file;

// Replaces what the file held and follows a link to its target. The parent folder has to exist
// already, so tests create config_ or root_ first.
void write_file(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

unsigned file_mode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The mask keeps the nine permission bits and drops the file type. As stat follows links, a
    // linked settings file gives the mode of its target.
    return st.st_mode & 0777;
}

// The writer's notices, as "level: text".
struct Notices {
    // Guards told, which the notice function fills when the writer calls it and the test empties
    // from its own thread.
    std::mutex mutex;
    std::vector<std::string> told;
    SettingsWriter::Notice notice() {
        // The function holds a pointer to this object, so a Notices has to outlive the writer it
        // is given to. The tests declare it before the writer, which destroys it after.
        return [this](SaveNoticeLevel level, std::string text) {
            // Indexed by the numeric value of the level, so the order here has to match that of
            // SaveNoticeLevel.
            static constexpr const char* names[] = {"info", "warning", "error"};
            std::lock_guard lock(mutex);
            told.push_back(std::string(names[static_cast<int>(level)]) + ": " + text);
        };
    }
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        // Taking empties the list, so a second call shows just what was told since the first.
        // Tests flush the writer beforehand, so that the notices of their saves have arrived.
        return std::exchange(told, {});
    }
};

Settings with_buffer(std::uint32_t frames) {
    Settings s;
    s.buffer_size = frames;
    return s;
}

Settings with_dark_mode(bool dark = true) {
    Settings s;
    s.dark_mode = dark;
    return s;
}

std::string text_of(const Settings& s) { return settings_to_text(s).value(); }

// Looks at the folder itself and not at its subfolders. Zero after a save means that the temporary
// file was renamed into place or removed.
std::size_t temp_files_in(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) n += entry.path().extension() == ".tmp";
    return n;
}

// Points XDG_CONFIG_HOME into a tree of its own, so loads and saves stay away from the user's
// settings. config_ is the folder the settings code derives from that variable. SetUp does not
// create it: a test that needs a file there makes the folder, and the others see what happens
// without one.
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
    // Both numbers fit their types and are merely out of range, so the file does not count as
    // damaged and no copy is made. 100000000 comes down to the upper limit 8192, while port 0
    // becomes the default 8000.
    const std::string stored = "(\n    buffer_size: 100000000,\n    osc_port: 0,\n)";
    write_file(config_ / "settings.ron", stored);
    test_support::RecordedLog log;
    const auto loaded = load_settings();
    EXPECT_EQ(loaded.settings.buffer_size, 8192u);
    EXPECT_EQ(loaded.settings.osc_port, 8000u);
    EXPECT_FALSE(loaded.unreadable_copy);
    // The limits are reported in file order, with the stored and the used value as text.
    EXPECT_EQ(loaded.limited, (std::vector<SettingLimited>{{SettingsKey::buffer_size, "100000000", "8192"},
                                                           {SettingsKey::osc_port, "0", "8000"}}));
    EXPECT_TRUE(log->contains(Level::Warn, "setting buffer_size out of range, using 8192 (stored 100000000)"));
    EXPECT_TRUE(log->contains(Level::Warn, "setting osc_port out of range, using 8000 (stored 0)"));
    EXPECT_EQ(read_file(config_ / "settings.ron"), stored);
}

TEST_F(SettingsFile, ReadableFileIsLoadedAndSetsTheControlDevicesFlag) {
    fs::create_directories(config_);
    write_file(config_ / "settings.ron", "(dark_mode: true, control_devices_enabled: false)");
    // Starts at the opposite of what the file says, so that false afterwards proves the load set
    // it. The flag is shared by the whole process, which is why the test puts it back at the end.
    control_devices_enabled_flag = true;
    test_support::RecordedLog log;
    const auto loaded = load_settings();
    EXPECT_TRUE(loaded.settings.dark_mode);
    EXPECT_FALSE(control_devices_enabled_flag);
    EXPECT_TRUE(log->contains(Level::Info, "settings loaded"));
    control_devices_enabled_flag = true;
}

TEST_F(SettingsFile, DamagedFileIsCopiedAsideAndWhatReadsIsKept) {
    fs::create_directories(config_);
    const std::string bad = "(dark_mode: true, remote_password: \"s3cret-pw\", server_port: 70000)\r\n";
    write_file(config_ / "settings.ron", bad);
    // The first name for a copy is taken by other content, so the new copy has to go to
    // settings.bad.2.ron.
    write_file(config_ / "settings.bad.ron", "an older copy");
    test_support::RecordedLog log;

    const auto loaded = load_settings();

    Settings expected;
    expected.dark_mode = true;
    expected.remote_password = "s3cret-pw";
    EXPECT_EQ(loaded.settings, expected);
    ASSERT_TRUE(loaded.unreadable_copy);
    EXPECT_EQ(*loaded.unreadable_copy, config_ / "settings.bad.2.ron");
    EXPECT_EQ(read_file(config_ / "settings.bad.ron"), "an older copy") << "an earlier copy is never replaced";
    EXPECT_EQ(read_file(config_ / "settings.bad.2.ron"), bad);
    // The copy holds the remote password too, so it must be as private as the settings file.
    EXPECT_EQ(file_mode(config_ / "settings.bad.2.ron"), 0600u);
    EXPECT_EQ(read_file(config_ / "settings.ron"), bad) << "the damaged file stays until the user changes a setting";
    EXPECT_TRUE(log->contains(Level::Error, "settings damaged, 2 of 34 keys read, the rest at their defaults (copy kept as " +
                                                (config_ / "settings.bad.2.ron").string() + "): line 1, column 62"));
    EXPECT_TRUE(log->contains(Level::Warn, "settings: line 1, column 62: integer out of range; server_port takes its default"));
    EXPECT_FALSE(log->mentions("s3cret-pw"));
    EXPECT_FALSE(loaded.password_unread());
}

namespace {
// What a file cut off after osc_port loses of the user's settings below.
void lose_the_keys_after_osc_port(Settings& s) {
    // Of the keys written after osc_port, these four are the ones the test's record sets. The rest
    // of the later keys are at their defaults already, so losing them changes nothing in the
    // comparison.
    const Settings defaults;
    s.recent_projects = defaults.recent_projects;
    s.last_project = defaults.last_project;
    s.pad_view = defaults.pad_view;
    s.ui_size = defaults.ui_size;
}
}  // namespace

// A settings file the user has, damaged as editors, disks and cut-off writes damage files: every
// value that reads is kept, the rest take their defaults, and the notice names what was not used.
TEST_F(SettingsFile, DamagedFilesKeepEveryValueThatReads) {
    // Values differ from the defaults so that a lost key shows. The fade of 2.5 s and the two
    // recent projects are written over several lines, which lets the cases below damage the inside
    // of a record and of a list.
    const Settings users = [] {
        Settings s;
        s.dark_mode = true;
        s.stop_fade_out_time = {2, 500'000'000};
        s.buffer_size = 1024;
        s.server_port = 8080;
        s.remote_password = "s3cret-pw";
        s.dezuvodo_dir = "/srv/drops";
        s.osc_enabled = true;
        s.osc_port = 9100;
        s.recent_projects = {"/shows/gala.tvproject", "/shows/panto.tvproject"};
        s.last_project = "/shows/gala.tvproject";
        s.pad_view = true;
        s.ui_size = UiSize::Small;
        return s;
    }();
    const std::string file = settings_to_text(users).value();
    // Makes one edit in the well-formed text. The check names the fragment when the writer's
    // format has changed and it is no longer found; otherwise the case would fail without saying
    // why.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = file;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Keeps the text up to and including the given part, as a write that stopped there would leave
    // it.
    const auto cut_after = [&](std::string_view part) { return file.substr(0, file.find(part) + part.size()); };
    const std::string tail = " The file stays as it is until you change a setting; a copy was kept as " +
                             (config_ / "settings.bad.ron").string();
    // What a notice lists after recent_projects when the file ends behind osc_port. It names eight
    // keys with that one and counts the remainder: nine keys are lost, so "1 more" is left.
    const std::string later_keys =
        "last_project, pad_view, show_clock, show_pinned, autoplay_enabled, control_devices_enabled, ui_size and 1 more";
    using namespace std::string_literals;

    struct Case {
        const char* what;
        // Holds its own length because some cases contain NUL bytes, at which a C string would
        // end. The "s" suffix on the literal with \0 in it is there for the same reason.
        std::string text;
        // A plain function pointer, so the lambdas in the table cannot capture; they take defaults
        // from a fresh Settings{}.
        void (*lost)(Settings&);  // what of the user's record takes its default (or another value)
        std::string notice;       // empty: the file reads whole
    };
    const Case cases[] = {
        {"a byte-order mark", "\xEF\xBB\xBF" + file, [](Settings&) {}, ""},
        {"a key twice: the later value counts",
         replaced("    analysis_cache_mb: 256,\r\n", "    analysis_cache_mb: 256,\r\n    ui_size: Tiny,\r\n"),
         [](Settings& s) { s.ui_size = UiSize::Tiny; },
         "Part of your settings file could not be used: line 46 (ui_size, given again on line 48). Every setting has "
         "its value from the file." + tail},
        {"a value of the wrong type", replaced("buffer_size: 1024,", "buffer_size: \"1024\","),
         [](Settings& s) { s.buffer_size = Settings{}.buffer_size; },
         "Part of your settings file could not be used: line 17 (buffer_size). These settings use their defaults: "
         "buffer_size; the others are as saved." + tail},
        {"NUL bytes in a value", replaced("osc_port: 9100,", "osc_port: 91\0\0,"s),
         [](Settings& s) { s.osc_port = Settings{}.osc_port; },
         "Part of your settings file could not be used: line 35 (osc_port). These settings use their defaults: "
         "osc_port; the others are as saved." + tail},
        {"NUL bytes where a line stood", replaced("    pad_view: true,", std::string(16, '\0')),
         [](Settings& s) { s.pad_view = false; },
         "Part of your settings file could not be used: line 41. These settings use their defaults: pad_view; the "
         "others are as saved." + tail},
        {"cut off inside the recent list", cut_after("\"/shows/gala.tvproject\",\r\n        \"/shows/pa"),
         lose_the_keys_after_osc_port,
         "Part of your settings file could not be used: line 36 (recent_projects). These settings use their defaults: "
         "recent_projects, " + later_keys + "; the others are as saved." + tail},
        {"cut off at the end of a line", cut_after("osc_port: 9100,\r\n"),
         lose_the_keys_after_osc_port,
         "Part of your settings file could not be used: line 36. These settings use their defaults: recent_projects, " +
             later_keys + "; the others are as saved." + tail},
        {"a password whose closing quote is gone", replaced("\"s3cret-pw\",", "\"s3cret-pw,"),
         [](Settings& s) { s.remote_password.clear(); },
         "Part of your settings file could not be used: line 31 (remote_password). These settings use their defaults: "
         "remote_password; the others are as saved." + tail},
        {"a duration whose closing bracket is gone", replaced("        nanos: 500000000,\r\n    ),\r\n",
                                                              "        nanos: 500000000,\r\n"),
         [](Settings& s) { s.stop_fade_out_time = Settings{}.stop_fade_out_time; },
         "Part of your settings file could not be used: line 11 (stop_fade_out_time). These settings use their "
         "defaults: stop_fade_out_time; the others are as saved." + tail},
        {"a comma gone: both values still read", replaced("dark_mode: true,", "dark_mode: true"), [](Settings&) {},
         "Part of your settings file could not be used: line 2. Every setting has its value from the file." + tail},
        {"a path that is not UTF-8", replaced("/srv/drops", "/srv/dr\xffps"),
         [](Settings& s) { s.dezuvodo_dir.clear(); },
         "Part of your settings file could not be used: line 32 (dezuvodo_dir). These settings use their defaults: "
         "dezuvodo_dir; the others are as saved." + tail},
        {"an empty file", "", [](Settings& s) { s = Settings{}; },
         "Part of your settings file could not be used: line 1. Every setting uses its default." + tail},
    };
    fs::create_directories(config_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Frees the first copy name for each case. With the copy of the case before still there,
        // this one would be kept under a number and the notice would not end in tail.
        fs::remove(config_ / "settings.bad.ron");
        write_file(config_ / "settings.ron", c.text);
        test_support::RecordedLog log;

        const auto loaded = load_settings();

        Settings expected = users;
        // The expected record is the user's own minus what this case loses, so a fault that
        // spreads to a neighbouring key fails the comparison.
        c.lost(expected);
        EXPECT_EQ(settings_to_text(loaded.settings).value(), settings_to_text(expected).value());
        EXPECT_EQ(loaded.damaged(), !c.notice.empty());
        if (loaded.damaged()) {
            EXPECT_EQ(damaged_settings_notice(loaded), c.notice);
        }
        // True for the password with its closing quote gone and for the empty file; in the other
        // cases the password still reads.
        EXPECT_EQ(loaded.password_unread(), expected.remote_password != users.remote_password);
        EXPECT_EQ(fs::exists(config_ / "settings.bad.ron"), loaded.damaged());
        if (loaded.damaged()) {
            EXPECT_EQ(read_file(config_ / "settings.bad.ron"), c.text);
        }
        // Loading leaves the damaged file byte for byte as it was, also when a copy was made.
        EXPECT_EQ(read_file(config_ / "settings.ron"), c.text);
        EXPECT_FALSE(log->mentions("s3cret-pw"));
    }
}

// A file that is there but cannot be read is no reason to write the defaults over it.
TEST_F(SettingsFile, AFileThatCannotBeReadCountsAsDamaged) {
    // A folder under the file's name opens the way to a read error without touching permissions,
    // so the result does not depend on the user who runs the test.
    fs::create_directories(config_ / "settings.ron");
    test_support::RecordedLog log;
    const auto loaded = load_settings();
    EXPECT_EQ(loaded.settings, Settings{});
    EXPECT_TRUE(loaded.damaged());
    // Nothing was read, so the empty password is a default and not the user's choice. There is no
    // content to copy either, hence no unreadable_copy.
    EXPECT_TRUE(loaded.password_unread());
    EXPECT_FALSE(loaded.unreadable_copy);
    EXPECT_EQ(damaged_settings_notice(loaded),
              "Your settings file could not be read (Is a directory), so every setting uses its default. No setting "
              "can be saved while a folder stands in its place");
    EXPECT_TRUE(log->contains(Level::Error, "settings unreadable, using defaults: Is a directory"));
}

TEST_F(SettingsFile, SaveWritesAPrivateFileAndNeverLogsThePassword) {
    test_support::RecordedLog log;
    Settings s;
    s.remote_password = "s3cret-pw";
    s.control_devices_enabled = false;
    save_settings(s);
    // Checked before the flush on purpose: save_settings sets the flag itself, while the file is
    // written later by the writer. The file checks have to wait for flush_settings().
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
    // With a regular file in place of "roaming", no folder can be created below it, so there is no
    // path to save to. The flag must follow the setting all the same.
    write_file(root_ / "roaming", "a file where the folder should be");
    test_support::RecordedLog log;
    Settings s;
    s.control_devices_enabled = false;
    save_settings(s);
    EXPECT_FALSE(control_devices_enabled_flag);
    EXPECT_TRUE(log->contains(Level::Warn, "no settings path"));
    control_devices_enabled_flag = true;
}

// Damage at two starts in a row, then a file that cannot be read at all: each copy of what the
// user had gets a name of its own, and the operator is told that name.
TEST_F(SettingsFile, CopiesOfDamagedSettingsAreNumberedAndNeverReplaced) {
    fs::create_directories(config_);
    const auto file = config_ / "settings.ron";
    const auto copy = [&](const char* name) { return config_ / name; };
    // The first text breaks off inside a value and the second has a negative number for an
    // unsigned key. Their contents differ, so the second load needs a new copy name.
    for (const char* damaged : {"(osc_port: 9100, dark_mode: tru", "(server_port: 8080, buffer_size: -1)"}) {
        write_file(file, damaged);
        const auto loaded = load_settings();
        EXPECT_TRUE(damaged_settings_notice(loaded).ends_with("a copy was kept as " + loaded.unreadable_copy.value_or("").string()));
    }
    EXPECT_EQ(read_file(copy("settings.bad.ron")), "(osc_port: 9100, dark_mode: tru");
    EXPECT_EQ(read_file(copy("settings.bad.2.ron")), "(server_port: 8080, buffer_size: -1)");
    // A copy with the same bytes is found and named again. Without that, each start with a damaged
    // file would add one more copy.
    EXPECT_EQ(load_settings().unreadable_copy, copy("settings.bad.2.ron")) << "the same damage read again makes no new copy";
    EXPECT_FALSE(fs::exists(copy("settings.bad.3.ron")));

    fs::remove(file);
    // A pipe has no content to copy, so it can only be moved. Loading leaves it in place and
    // merely picks the next free name, number 3; the save below does the move and must use that
    // same name.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(load_settings().aside, copy("settings.bad.3.ron")) << "the name the notice at start gives";
    Notices notices;
    SettingsWriter writer;
    writer.set_notice(notices.notice());
    writer.save(file, with_dark_mode());
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(notices.taken(), std::vector<std::string>{"warning: Your settings file could not be read (it is a named pipe), so it "
                                                        "was moved to " + copy("settings.bad.3.ron").string() +
                                                        ", and your settings were saved in its place"});
    // Looks at the type without opening the pipe, since opening it for reading would wait for a
    // writer.
    EXPECT_EQ(fs::symlink_status(copy("settings.bad.3.ron")).type(), fs::file_type::fifo);
    // Read only what is still a file: a pipe moved over a copy would hold the test.
    ASSERT_TRUE(fs::is_regular_file(copy("settings.bad.ron")) && fs::is_regular_file(copy("settings.bad.2.ron")));
    EXPECT_EQ(read_file(copy("settings.bad.ron")), "(osc_port: 9100, dark_mode: tru");
    EXPECT_EQ(read_file(copy("settings.bad.2.ron")), "(server_port: 8080, buffer_size: -1)");
}

// Edits of settings.ron made while the desk runs (in place, or saved by an editor under another
// name and renamed over it) survive the desk's next saves, hand-added keys and comments with them;
// where the operator changed the same key in the desk, the desk's value is written and the
// operator is told which edit it replaced.
TEST_F(SettingsFile, EditsMadeOutsideTheDeskAreKeptWhenItSaves) {
    fs::create_directories(config_);
    const auto file = config_ / "settings.ron";
    Settings users;
    users.server_port = 8080;
    users.remote_password = "s3cret-pw";
    const std::string osc_line = "    osc_port: 8000,\r\n";
    // Three edits in one: a comment above the port, a new port with a comment behind it, and a key
    // that the settings record does not know.
    const std::string edited = [&] {
        std::string text = text_of(users);
        return text.replace(text.find(osc_line), osc_line.size(),
                            "    // moved for the new console\r\n    osc_port: 9100, // was 8000\r\n    stage_plot: 3,\r\n");
    }();
    const struct {
        const char* what;
        bool by_rename;
        // The change made in the desk, applied to the record as it was loaded. That record still
        // has port 8000, although the file says 9100 by then.
        void (*desk)(Settings&);
        std::uint16_t osc_port;
        std::vector<std::string> notices;
    } cases[] = {
        {"edited in place, dark mode toggled in the desk", false, [](Settings& s) { s.dark_mode = true; }, 9100, {}},
        {"renamed over it, dark mode toggled in the desk", true, [](Settings& s) { s.dark_mode = true; }, 9100, {}},
        {"the desk changed the same port", false, [](Settings& s) { s.osc_port = 8200; }, 8200,
         {"warning: " + file.string() + " was changed outside the desk while it ran. Its changes were kept, but where you "
          "changed the same setting in the desk your value replaced the file's: osc_port 9100 (now 8200)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file, text_of(users));
        auto loaded = load_settings();
        Notices notices;
        SettingsWriter writer;
        writer.set_notice(notices.notice());
        // Gives the writer the state both sides started from. With base 8000 and file 9100, a desk
        // still at 8000 has not touched the port, so 9100 stays. A desk at 8200 has changed it
        // too, so 8200 is written and the notice names 9100.
        writer.set_base(file, *loaded.base);
        if (c.by_rename) {
            write_file(config_ / "settings.ron~", edited);
            fs::rename(config_ / "settings.ron~", file);
        } else {
            // Opening for input as well as output does not truncate, so the same file is written
            // over from its start. The edited text is longer than the old one, so nothing of the
            // old text is left behind it.
            std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << edited;
        }
        Settings desk = loaded.settings;
        c.desk(desk);
        writer.save(file, desk);
        ASSERT_TRUE(writer.flush());
        EXPECT_EQ(notices.taken(), c.notices);
        // A later change, with the file as the desk left it, keeps the edit too.
        desk.pad_view = true;
        writer.save(file, desk);
        ASSERT_TRUE(writer.flush());
        // The clash was told with the first save. The second save starts from the file as the desk
        // wrote it, so there is nothing new to tell.
        EXPECT_EQ(notices.taken(), std::vector<std::string>{});

        const auto text = read_file(file);
        const auto read = read_settings_text(text);
        EXPECT_TRUE(read.faults.empty()) << text;
        EXPECT_EQ(read.settings.osc_port, c.osc_port) << text;
        EXPECT_TRUE(read.settings.pad_view);
        EXPECT_EQ(read.settings.dark_mode, desk.dark_mode);
        EXPECT_EQ(read.settings.server_port, 8080);
        EXPECT_EQ(read.settings.remote_password, "s3cret-pw");
        // The comment above the port stays with its key. The one behind the old value comes out on
        // a line of its own, ahead of the hand-added key.
        EXPECT_NE(text.find("    // moved for the new console\r\n    osc_port: "), std::string::npos) << text;
        EXPECT_NE(text.find(",\r\n    // was 8000\r\n    stage_plot: 3,\r\n"), std::string::npos) << text;
    }
}

// A remote that toggles a setting thousands of times a second must not write the file, nor log
// its save, for each toggle: the writer waits for a quiet.
TEST_F(SettingsFile, AFloodOfChangesIsWrittenOnceAfterAQuiet) {
    fs::create_directories(config_);
    const auto target = config_ / "settings.ron";
    std::atomic<int> writes{0};
    const auto counted = [&](const fs::path& path, std::string_view text) {
        auto written = write_file_atomically(path, text);
        ++writes;  // once the file holds it
        return written;
    };
    test_support::RecordedLog log;
    {
        // With both times at an hour no timer can run out during the test, so the one write
        // counted below comes from the flush.
        SettingsWriter writer(counted, SettingsWriteTiming{std::chrono::hours(1), std::chrono::hours(1)});
        for (int i = 0; i < 40; ++i) {
            // The last toggle is i = 39, an odd number, so the file has to end with dark mode off.
            writer.save(target, with_dark_mode(i % 2 == 0));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(writer.flush());
        EXPECT_EQ(writes.load(), 1);
        EXPECT_EQ(read_file(target), text_of(with_dark_mode(false)));
        const auto lines = log->lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& line) { return line.text == "settings saved"; }), 1);
    }
    // Without a flush, the quiet alone writes it.
    SettingsWriter writer(counted, SettingsWriteTiming{std::chrono::milliseconds(20), std::chrono::seconds(1)});
    // Differs from the text the first part left in the file, so the check below cannot pass on the
    // old content.
    writer.save(target, with_dark_mode());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (writes.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The count goes up after the file is written, so once it reads 2 the file can be compared at
    // once. The deadline turns a save that does not come into a failure and not an endless wait.
    ASSERT_EQ(writes.load(), 2) << "waited 10 s for the save after its quiet";
    EXPECT_EQ(read_file(target), text_of(with_dark_mode()));
}

TEST_F(SettingsFile, BurstOfSavesEndsWithTheLastTextInFarFewerWrites) {
    fs::create_directories(config_);
    const auto target = config_ / "settings.ron";
    std::atomic<int> writes{0};
    SettingsWriter writer([&](const fs::path& path, std::string_view text) {
        ++writes;
        return write_file_atomically(path, text);
    });
    // Saves come far faster than a file can be written, so a newer record replaces the one still
    // waiting. The last has 999 frames and must be the one on disk; the bound of 100 writes leaves
    // room for slow machines.
    for (int i = 0; i < 1000; ++i) writer.save(target, with_buffer(i));
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(read_file(target), text_of(with_buffer(999)));
    EXPECT_LT(writes.load(), 100);
    EXPECT_GE(writes.load(), 1);
}

TEST_F(SettingsFile, SavesQueuedDuringAWriteCostOneMoreWriteOfTheNewest) {
    std::mutex mutex;
    std::condition_variable changed;
    bool writing = false;
    bool release = false;
    std::vector<std::string> written;
    // Takes the place of the real file write and keeps the writer inside its first write until
    // release is set. Waiting on the condition gives up the mutex meanwhile, so the test can go
    // on. release stays true, so the second write passes straight through.
    SettingsWriter writer([&](const fs::path&, std::string_view text) -> core::expected<void, std::error_code> {
        std::unique_lock lock(mutex);
        written.emplace_back(text);
        writing = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        return {};
    });
    writer.save("unused", with_buffer(1));
    {
        std::unique_lock lock(mutex);
        // The first write must be under way before more saves are queued; otherwise they could
        // replace the first record and there would be one write, not two.
        changed.wait(lock, [&] { return writing; });
    }
    // Queues 101 to 110 while the writer is held. Each replaces the one before, so 110 is the
    // single record left to write after the release.
    for (int i = 1; i <= 10; ++i) writer.save("unused", with_buffer(100 + i));
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(written, (std::vector<std::string>{text_of(with_buffer(1)), text_of(with_buffer(110))}));
}

TEST_F(SettingsFile, FlushBeforeAnySaveWritesNothing) {
    int writes = 0;
    SettingsWriter writer([&](const fs::path&, std::string_view) -> core::expected<void, std::error_code> {
        ++writes;
        return {};
    });
    // With nothing queued there is nothing to wait for, and the flush reports success without
    // calling the write function.
    EXPECT_TRUE(writer.flush());
    EXPECT_EQ(writes, 0);
}

TEST_F(SettingsFile, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    fs::create_directories(config_ / "settings.ron" / "blocker");  // rename over a non-empty folder fails
    test_support::RecordedLog log;
    SettingsWriter writer;
    writer.save(config_ / "settings.ron", with_dark_mode());
    ASSERT_TRUE(writer.flush()) << "a failed write still answers the flush";
    EXPECT_TRUE(fs::is_directory(config_ / "settings.ron" / "blocker"));
    // The new text goes into a temporary file first and the rename fails, so that file has to be
    // removed again by the writer.
    EXPECT_EQ(temp_files_in(config_), 0u);
    EXPECT_TRUE(log->contains(Level::Error, "error saving settings: "));
}

// A newer version's keys, and keys added by hand, go back into the file where they stood, with
// their text as written: opening a show (the recent list) and a change of theme both save a
// record that knows nothing of them.
TEST_F(SettingsFile, KeysOfAnotherVersionAreWrittenBackWhereTheyStood) {
    fs::create_directories(config_);
    // Spans several lines with a comment inside, so it shows that the value comes back as the text
    // it was and not as something parsed and formatted anew.
    const std::string plot = "(\r\n        width: 12.5,\r\n        marks: [\"DSL\", \"USR\"], // by hand\r\n    )";
    write_file(config_ / "settings.ron", "(\r\n"
                                         "    layout_version: 3,\r\n"
                                         "    dark_mode: true,\r\n"
                                         "    stage_plot: " + plot + ",\r\n"
                                         "    remote_password: \"s3cret-pw\",\r\n"
                                         "    fader_skin: Brass,\r\n"
                                         ")\r\n");
    auto loaded = load_settings();
    // Keys the record does not know are no damage: they bring no copy and no notice.
    ASSERT_FALSE(loaded.damaged()) << damaged_settings_notice(loaded);
    // Holds just the known keys. Its text is the frame into which the three unknown keys are put
    // back below, next to the neighbours they had in the file.
    Settings known;
    known.dark_mode = true;
    known.remote_password = "s3cret-pw";
    known.recent_projects = {"/shows/gala.tvproject"};
    // The first round changes the recent list alone and the second the theme, on top of a file the
    // desk has already written. The unknown keys thus have to survive two saves in a row.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "the show went into the recent list" : "then the theme changed");
        Settings s = loaded.settings;
        s.recent_projects = known.recent_projects;
        s.dark_mode = known.dark_mode = dark;
        save_settings(s);
        flush_settings();
        std::string expected = settings_to_text(known).value();
        const std::string dark_line = std::string("    dark_mode: ") + (dark ? "true" : "false") + ",\r\n";
        // The unknown keys keep their places relative to dark_mode, although the saved text now
        // has the known keys around them that the file did not list.
        expected.replace(expected.find(dark_line), dark_line.size(),
                         "    layout_version: 3,\r\n" + dark_line + "    stage_plot: " + plot + ",\r\n");
        const std::string password_line = "    remote_password: \"s3cret-pw\",\r\n";
        expected.insert(expected.find(password_line) + password_line.size(), "    fader_skin: Brass,\r\n");
        EXPECT_EQ(read_file(config_ / "settings.ron"), expected);
    }
    EXPECT_EQ(load_settings().settings.unknown, loaded.settings.unknown);
}

// A settings file kept in another folder (a dotfiles repository) and linked into place is
// updated there, through a chain of links too, and the links stay.
TEST_F(SettingsFile, ALinkedSettingsFileIsWrittenWhereTheLinkPoints) {
    const fs::path dotfiles = root_ / "dotfiles";
    const struct {
        const char* what;
        // The relative link climbs four folders from config_ (config, player, welund, roaming) to
        // root_ and then enters dotfiles.
        fs::path link;    // what config_/settings.ron points to
        fs::path target;  // the file written
    } cases[] = {
        {"an absolute link", dotfiles / "tolvane.ron", dotfiles / "tolvane.ron"},
        {"a relative link to a link", "../../../../dotfiles/current.ron", dotfiles / "tolvane.ron"},
    };
    fs::create_directories(config_);
    fs::create_directories(dotfiles);
    // The target is read relative to the link's own folder, so current.ron leads to tolvane.ron
    // beside it.
    fs::create_symlink("tolvane.ron", dotfiles / "current.ron");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the link itself and leaves the file it points to.
        fs::remove(config_ / "settings.ron");
        fs::create_symlink(c.link, config_ / "settings.ron");
        write_file(c.target, "(dark_mode: true)");
        Settings s = load_settings().settings;
        ASSERT_TRUE(s.dark_mode) << "read through the link";
        s.ui_size = UiSize::Small;
        save_settings(s);
        flush_settings();
        // Renaming the new text over config_/settings.ron would put a regular file where the link
        // was. The writer has to resolve the link and replace the file at its end.
        ASSERT_TRUE(fs::is_symlink(config_ / "settings.ron"));
        EXPECT_EQ(fs::read_symlink(config_ / "settings.ron"), c.link);
        EXPECT_EQ(read_file(c.target), settings_to_text(s).value());
        EXPECT_EQ(file_mode(c.target), 0600u);
        // Both folders are searched, as the temporary file might be made beside the link or beside
        // its target.
        EXPECT_EQ(temp_files_in(dotfiles) + temp_files_in(config_), 0u);
    }
    EXPECT_TRUE(fs::is_symlink(dotfiles / "current.ron"));
}

// What is not a regular file, or is far too large to be settings, is refused at once: a named
// pipe with no writer would hold the start for good, and "/dev/zero" or a file of gigabytes would
// fill the memory. The first save moves it aside rather than write over it.
TEST_F(SettingsFile, WhatIsNoSettingsFileIsRefusedAtOnceAndMovedAsideBeforeASave) {
    const auto file = config_ / "settings.ron";
    const auto aside = config_ / "settings.bad.ron";
    const struct {
        const char* what;
        std::function<void()> make;
        std::string reason;
        // The type found under the aside name. For the link it is the link that is moved, not the
        // device behind it.
        fs::file_type aside_type;
    } cases[] = {
        {"a named pipe with no writer", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "it is a named pipe",
         fs::file_type::fifo},
        {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", file); }, "it is a device", fs::file_type::symlink},
        {"a file just over the bound", [&] { write_file(file, "(" + std::string(max_settings_file_size, ' ') + ")"); },
         "it is larger than 4 MiB", fs::file_type::regular},
        {"a file of 4 GiB", [&] { write_file(file, ""); fs::resize_file(file, std::uintmax_t{4} << 30); },
         "it is larger than 4 MiB", fs::file_type::regular},
    };
    fs::create_directories(config_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left, both the saved file and the one moved aside, so that
        // settings.bad.ron is free again and the notices can name it.
        fs::remove(file);
        fs::remove(aside);
        c.make();
        // Loading runs on another thread so that a load that hangs is reported after 10 s. The
        // future of std::async waits for its thread when destroyed, so a stuck load also has to be
        // let go before the test can end.
        auto loading = std::async(std::launch::async, [] { return load_settings(); });
        if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "waited 10 s for the load";
            // A writer that comes and goes lets a load stuck on the pipe end.
            ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        }
        const auto loaded = loading.get();
        EXPECT_EQ(loaded.disk_error, c.reason);
        // Nothing of the content is used, even where the file holds brackets and spaces that would
        // read as an empty record.
        EXPECT_EQ(loaded.settings, Settings{});
        EXPECT_EQ(damaged_settings_notice(loaded),
                  "Your settings file could not be read (" + c.reason + "), so every setting uses its default. It is not "
                  "written over: when you change a setting, it is moved to " + aside.string() +
                      " first, and where it cannot be moved your settings are not saved");

        Notices notices;
        SettingsWriter writer;
        writer.set_notice(notices.notice());
        writer.save(file, with_dark_mode());
        ASSERT_TRUE(writer.flush(std::chrono::seconds(10)));
        // symlink_status describes the entry itself, so the link is seen as a link, and the pipe
        // is not opened.
        EXPECT_EQ(fs::symlink_status(aside).type(), c.aside_type);
        EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
        EXPECT_EQ(read_file(file), text_of(with_dark_mode()));
        EXPECT_EQ(notices.taken(), std::vector<std::string>{"warning: Your settings file could not be read (" + c.reason +
                                                            "), so it was moved to " + aside.string() +
                                                            ", and your settings were saved in its place"});
    }
}

// A file the desk may not read (mode 000, seen as a user other than root) is not written over:
// where the folder lets it be renamed it goes aside first, else nothing is saved, and the
// operator hears which.
TEST_F(SettingsFile, AFileThatMayNotBeReadIsMovedAsideOrLeftUnsaved) {
    const std::string users = "(\n    server_port: 8089,\n    remote_password: \"s3cret-pw\",\n)\n";
    const fs::path base = root_ / "as-other-user";
    const auto config_in = [&](const fs::path& home) { return home / "welund/player/config"; };
    // Prepares the two homes where no other-user folder is set yet. Past run_as_other_user the
    // folder is known and the checks start.
    if (!test_support::other_user_folder()) {
        // In "open" the folder can be written, so the file can be renamed. "shut" becomes
        // read-only, and only after its file is written, since nothing can be created there later.
        for (const char* home : {"open", "shut"}) {
            const auto config = config_in(base / home);
            fs::create_directories(config);
            write_file(config / "settings.ron", users);
            ::chmod((config / "settings.ron").c_str(), 0);
        }
        ::chmod(config_in(base / "shut").c_str(), 0555);
        // Gives the tree to the numeric user 65534. The iterator does not yield root_ itself,
        // hence the separate chown after it.
        for (const auto& entry : fs::recursive_directory_iterator(root_)) ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(root_.c_str(), 65534, 65534), 0);
    }
    if (!test_support::run_as_other_user(base)) return;
    const fs::path home = *test_support::other_user_folder();
    const struct {
        const char* what;
        fs::path home;
        bool moved;
        std::string notice;
    } cases[] = {
        {"a folder that lets it be renamed", home / "open", true,
         "warning: Your settings file could not be read (Permission denied), so it was moved to " +
             (config_in(home / "open") / "settings.bad.ron").string() + ", and your settings were saved in its place"},
        {"a folder that does not", home / "shut", false,
         "error: Your settings are not saved: the settings file " + (config_in(home / "shut") / "settings.ron").string() +
             " could not be read (Permission denied) and could not be moved aside (Permission denied), so it stays as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("XDG_CONFIG_HOME", c.home.c_str(), 1);
        const auto file = config_in(c.home) / "settings.ron";
        const auto loaded = load_settings();
        EXPECT_EQ(loaded.disk_error, "Permission denied");
        // Nothing was read from the file, so the desk must not take the empty password for the one
        // the user set.
        EXPECT_TRUE(loaded.password_unread());

        Notices notices;
        SettingsWriter writer;
        writer.set_notice(notices.notice());
        // Two saves show that the notice is not repeated. In "open" the second finds the file the
        // first one wrote; in "shut" it fails again for the same reason.
        for (int change = 0; change < 2; ++change) {
            writer.save(file, with_dark_mode());
            ASSERT_TRUE(writer.flush());
        }
        EXPECT_EQ(notices.taken(), std::vector<std::string>{c.notice}) << "told once";
        const auto users_file = c.moved ? config_in(c.home) / "settings.bad.ron" : file;
        // The size and the mode can be asked without the right to read the content. Mode 0 also
        // shows that the rename left the permissions alone.
        EXPECT_EQ(fs::file_size(users_file), users.size()) << "the user's file is whole";
        EXPECT_EQ(file_mode(users_file), 0u);
        if (c.moved) {
            EXPECT_EQ(read_file(file), text_of(with_dark_mode()));
        }
    }
}

// A save that cannot be written is told with the system's reason, once per cause however many
// changes fail, and told again once saving works.
TEST_F(SettingsFile, ASaveThatCannotBeWrittenIsToldOncePerCause) {
    if (!test_support::run_on_small_disk("64k")) return;
    const fs::path disk = *test_support::small_disk_folder();
    const auto file = disk / "settings.ron";
    Notices notices;
    SettingsWriter writer;
    writer.set_notice(notices.notice());
    // Makes two changes under the same conditions and returns the notices of both, so a list of
    // one entry means that the second change told nothing new. The flush succeeds even where the
    // write fails.
    const auto two_changes = [&] {
        for (const bool dark : {true, false}) {
            writer.save(file, with_dark_mode(dark));
            EXPECT_TRUE(writer.flush());
        }
        return notices.taken();
    };
    const std::string kept = "; changes are kept while the desk runs and saved with the next change that can be written";

    write_file(file, "(ui_size: Small)");
    // With the disk full there is no room for the new text. The old file must keep its content,
    // which the check after the save confirms.
    test_support::fill_small_disk(disk);
    EXPECT_EQ(two_changes(), std::vector<std::string>{"error: Your settings could not be saved (No space left on device)" + kept});
    EXPECT_EQ(read_file(file), "(ui_size: Small)");
    fs::remove(disk / "filler");
    // Both changes are written now, but the recovery is told with the first and not repeated.
    EXPECT_EQ(two_changes(), std::vector<std::string>{"info: Your settings are saved again"});

    fs::remove(file);
    // A folder in the file's place is a second cause, told although "No space left on device" was
    // reported before.
    fs::create_directory(file);
    EXPECT_EQ(two_changes(), std::vector<std::string>{"error: Your settings could not be saved (Is a directory)" + kept});
    fs::remove(file);

    write_file(file, "(ui_size: Small)");
    // No save has succeeded since the folder was in the way, so this notice comes from the change
    // of cause alone and not from a recovery in between.
    ASSERT_TRUE(test_support::make_small_disk_read_only(disk));
    EXPECT_EQ(two_changes(), std::vector<std::string>{"error: Your settings could not be saved (Read-only file system)" + kept});
    EXPECT_EQ(read_file(file), "(ui_size: Small)");
}
