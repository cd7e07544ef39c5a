/*
 * Exercises the steps of a program start: registering the project file type with the desktop,
 * queueing files to open, choosing a settings backend, describing the main window and serving
 * shared assets. The association tests share a fixture that points the XDG variables to a private
 * folder; two of them use a launcher that records program starts, and one runs the real desktop
 * tools. The tests of the open-file queue and of the settings backend change state of the whole
 * process, a flag or environment variables, and put it back at their end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"
#include "platform/testing/recording_launcher.hpp"
#include "process/startup.hpp"
#include "support/recording_sink.hpp"

namespace fs = std::filesystem;
using namespace tolvane;

namespace {

// Reads the whole file unchanged. A file that cannot be opened gives an empty string, since the
// iterator of a failed stream equals the end iterator at once.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Association : public testing::Test {
protected:
    // Child processes inherit these variables, so the tools started by a test work in the private
    // folder too. /usr/share stays in the search path behind it, which keeps the system's own MIME
    // data within reach.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("association-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        // Only the config folder is made here; the data folder is left to the registration, whose
        // files the tests expect below it.
        fs::create_directories(root_ / "config");
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", ((root_ / "data").string() + ":/usr/share").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST(DesktopEntry, ExecLineQuotesThePath) {
    EXPECT_EQ(startup::desktop_exec_line("/opt/tolvane/tolvane"), "\"/opt/tolvane/tolvane\" %f");
    EXPECT_EQ(startup::desktop_exec_line("/opt/My Desk/tolvane"), "\"/opt/My Desk/tolvane\" %f");
    // Two layers of escaping meet here. Inside the quotes, a backslash goes before each quote,
    // dollar sign, backtick and backslash; then the desktop file's rule for strings doubles every
    // backslash. A dollar sign thus ends up behind two backslashes, and a single backslash becomes
    // four. The %f stays outside the quotes, as a field code has to.
    EXPECT_EQ(startup::desktop_exec_line("/opt/a\"b$c`d\\e"), "\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e\" %f");
}

TEST_F(Association, EveryFailureIsOneWarningAndTheRestGoesOn) {
    test_support::RecordedLog log;
    platform::testing::RecordingLauncher launcher;
    // Every program started reports exit code 1 with this text, so both tool runs fail.
    launcher.finish_with = {1, "no such database\n"};
    startup::register_file_association("/opt/tolvane/tolvane", root_ / "data", launcher);
    EXPECT_TRUE(fs::exists(root_ / "data/applications/tolvane.desktop"));
    EXPECT_TRUE(fs::exists(root_ / "data/mime/packages/tolvane.xml"));
    // Two starts although the first one failed: an error in one step must not keep the next from
    // running.
    ASSERT_EQ(launcher.starts.size(), 2u);
    EXPECT_EQ(launcher.starts[0].program, "update-mime-database");
    EXPECT_EQ(launcher.starts[1].arguments,
              (std::vector<std::string>{"default", "tolvane.desktop", "application/x-tolvane-project"}));
    int warnings = 0;
    for (const auto& line : log->lines()) {
        if (line.level == core::log::Level::Warn && line.text.starts_with("file association write failed for ")) ++warnings;
    }
    // One warning for each failed start, and none for the files, which were written.
    EXPECT_EQ(warnings, 2);
    EXPECT_TRUE(log->contains(core::log::Level::Warn, ": no such database\n"));
}

// The desktop entry names its icon "Icon=tolvane": the icon is installed under that name in the
// user's hicolor theme, a 460 x 460 RGBA PNG.
TEST_F(Association, TheIconTheEntryNamesIsInstalled) {
    platform::testing::RecordingLauncher launcher;
    startup::register_file_association("/opt/tolvane/tolvane", root_ / "data", launcher);
    std::ifstream entry(root_ / "data/applications/tolvane.desktop");
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
    ASSERT_NE(text.find("\nIcon=tolvane\n"), std::string::npos) << text;
    std::ifstream icon(root_ / "data/icons/hicolor/512x512/apps/tolvane.png", std::ios::binary);
    ASSERT_TRUE(icon) << "no icon where the desktop entry names it";
    // Just enough of a PNG for its basic properties: 8 bytes of signature, 4 of chunk length, 4 of
    // chunk type, then width at 16, height at 20, bit depth at 24 and colour type at 25.
    std::string head(26, '\0');
    icon.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Reads four bytes, highest first: 00 00 01 CC gives 256 + 204 = 460. The cast to uint8_t
    // comes first because char may be signed, and a byte such as CC would otherwise fill the upper
    // bits with ones.
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(head[at])) << 24) | (std::uint32_t(std::uint8_t(head[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(head[at + 2])) << 8) | std::uint32_t(std::uint8_t(head[at + 3]));
    };
    EXPECT_EQ(head.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(head.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(16), 460u);
    EXPECT_EQ(be32(20), 460u);
    EXPECT_EQ(int(head[24]), 8) << "8 bits per channel";
    EXPECT_EQ(int(head[25]), 6) << "red, green, blue and alpha";
}

// The real tools in a private data folder: a show whose path holds spaces, opened through GIO,
// reaches the registered program as one argument.
TEST_F(Association, ProjectFilesOpenTheRegisteredProgramWithTheirPathIntact) {
    if (std::system("command -v update-mime-database >/dev/null && command -v xdg-mime >/dev/null && command -v gio >/dev/null") != 0)
        GTEST_SKIP() << "shared-mime-info, xdg-utils or gio missing";
    // Spaces in the program's path put the quoting of the Exec line to the test, and those in the
    // show's path the handing over of the argument.
    const fs::path stub = root_ / "stub dir" / "tolvane stub";
    const fs::path received = root_ / "received.txt";
    fs::create_directories(stub.parent_path());
    // The script prints each argument on a line of its own, so a path split at its spaces would
    // show as several lines. It writes to a temporary name and renames that, so the waiting loop
    // cannot find a half-written file.
    std::ofstream(stub) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << received.string() << ".tmp' && mv '" << received.string()
                        << ".tmp' '" << received.string() << "'\n";
    // Without the execute permission the desktop could not start the script.
    fs::permissions(stub, fs::perms::owner_all);
    const fs::path show = root_ / "shows dir" / "My Show.tvproject";
    fs::create_directories(show.parent_path());
    std::ofstream(show) << "<x/>";

    test_support::RecordedLog log;
    startup::register_file_association(stub, root_ / "data", platform::system_launcher());
    EXPECT_FALSE(log->mentions("file association write failed"));

    auto type = platform::system_launcher().run_and_wait("gio", {"info", "-a", "standard::content-type", show.string()});
    ASSERT_TRUE(type);
    auto opened = platform::system_launcher().run_and_wait("gio", {"open", show.string()});
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->exit_code, 0) << opened->error_output;
    // The end of gio does not mean that the opened program has run, so its file is awaited for up
    // to 1500 x 20 ms = 30 s. If it never comes, read_text gives an empty string and the
    // comparison fails.
    for (int i = 0; i < 1500 && !fs::exists(received); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read_text(received), show.string() + "\n");
}

TEST(OpenFiles, FileUrlsAreQueuedUntilTheMainWindowIsBuilt) {
    // Of the three, the https address is dropped. The other two become plain paths: %20 is decoded
    // to a space, and the host name localhost is left out.
    startup::handle_open_files_event({"file:///shows/Gala%20Night.tvproject", "https://example.com/x.tvproject",
                                      "file://localhost/shows/b.tvproject"});
    EXPECT_EQ(startup::take_pending_launch_paths(),
              (std::vector<fs::path>{"/shows/Gala Night.tvproject", "/shows/b.tvproject"}));
    startup::main_window_built.store(true);
    startup::handle_open_files_event({"file:///shows/late.tvproject"});
    // Empty for two reasons that are checked together: the first take emptied the queue, and a
    // file arriving after the window is built does not enter it.
    EXPECT_TRUE(startup::take_pending_launch_paths().empty());
    // The flag belongs to the process, so leaving it set would change what later tests in the same
    // run see.
    startup::main_window_built.store(false);
}

// The toolkit's settings stay in memory only where dconf could not reach its service; on a desktop
// with a session bus, or with a backend the user chose, GLib's choice stands.
TEST(ToolkitSettings, InMemoryOnlyWithoutASessionBusOrAChosenBackend) {
    struct Case {
        const char* name;
        const char* backend;  // GSETTINGS_BACKEND before; null: unset
        const char* bus;      // DBUS_SESSION_BUS_ADDRESS; null: unset
        const char* after;    // GSETTINGS_BACKEND after
    };
    const Case cases[] = {
        {"no bus", nullptr, nullptr, "memory"},
        {"a session bus", nullptr, "unix:path=/run/user/1000/bus", nullptr},
        {"the user's backend", "keyfile", nullptr, "keyfile"},
    };
    // The variables the test changes, put back at its end.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : {"XDG_RUNTIME_DIR", "GSETTINGS_BACKEND", "DBUS_SESSION_BUS_ADDRESS"}) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);  // no bus socket there
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set or removed for every case, so that none inherits from the one before. The first case
        // leaves "memory" behind, which the second would otherwise take for a backend chosen by
        // the user.
        c.backend ? ::setenv("GSETTINGS_BACKEND", c.backend, 1) : ::unsetenv("GSETTINGS_BACKEND");
        c.bus ? ::setenv("DBUS_SESSION_BUS_ADDRESS", c.bus, 1) : ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        const auto set = startup::choose_toolkit_settings_backend();
        const char* after = std::getenv("GSETTINGS_BACKEND");
        // The placeholder text lets an unset variable be compared, as a string cannot be built
        // from a null pointer.
        EXPECT_EQ(after ? std::string(after) : "(unset)", c.after ? std::string(c.after) : "(unset)");
        // The result holds a value only when the function made the choice itself, which is the
        // first case alone.
        EXPECT_EQ(set.has_value(), c.backend == nullptr && c.bus == nullptr);
    }
    for (const auto& [name, value] : saved) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
}

TEST(MainWindowConfig, HiddenWithItsSizesMenuAndStyleHead) {
    const auto config = startup::main_window_config(true, "v1");
    EXPECT_EQ(config.window_attributes.title, "Tolvane");
    EXPECT_FALSE(config.window_attributes.visible);
    EXPECT_EQ(config.window_attributes.inner_size, (std::pair{1240, 800}));
    EXPECT_EQ(config.window_attributes.min_inner_size, (std::pair{1124, 640}));
    // Fatal, because the menu is dereferenced next.
    ASSERT_TRUE(config.menu_setting.menu);
    EXPECT_EQ(config.menu_setting.menu->submenus.size(), 3u);
    EXPECT_EQ(config.custom_head, shared_ui::app_head_html());
}

// Each shared file is served byte for byte under its hashed name, with its content type.
TEST(SharedAssets, AreServedFromTheTableUnderTheirHashedNames) {
    webview_shell::AssetTable table;
    startup::register_shared_assets(table);
    for (const auto& [source, type] : {std::pair{"main.css", "text/css; charset=utf-8"}, std::pair{"icons/minus.svg", "image/svg+xml"},
                                       std::pair{"fonts/InterVariable.woff2", "font/woff2"}}) {
        const shared_ui::Asset& asset = shared_ui::asset(source);
        // The path is taken from the asset itself, so the test does not depend on a hash that
        // changes with the file's content.
        const auto response = webview_shell::serve_asset(shared_ui::served_path(asset), table);
        EXPECT_EQ(response.status, 200) << source;
        EXPECT_EQ(response.body, asset.bytes) << source;
        const auto content_type = std::find_if(response.headers.begin(), response.headers.end(),
                                               [](const auto& header) { return header.first == "Content-Type"; });
        // Fatal, since reading through the end iterator would be undefined.
        ASSERT_NE(content_type, response.headers.end()) << source;
        EXPECT_EQ(content_type->second, type) << source;
    }
    EXPECT_EQ(webview_shell::serve_asset("/assets/main.css", table).status, 404) << "only hashed names are served";
}

}  // namespace
