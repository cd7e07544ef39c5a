// Opening folders and revealing files through the desktop's opener, with a recorder in place of
// the real program. Here no bus answers, so a file's folder is opened (desktop/bus-tests/ has the
// file manager).
#include <gtest/gtest.h>

#include "platform/testing/recording_launcher.hpp"
#include "process/explorer.hpp"
#include "support/recording_sink.hpp"

using platform::testing::RecordingLauncher;
using Start = RecordingLauncher::Start;

// Without a folder nothing is started. The space in the path must not split it, or the opener
// would get "/home/stage/osc" and "presets" as two arguments.
TEST(Explorer, OpensAFolderAsOneArgument) {
    RecordingLauncher launcher;
    tolvane::open_folder_in_explorer(std::nullopt, launcher);
    EXPECT_TRUE(launcher.starts.empty());
    tolvane::open_folder_in_explorer(std::filesystem::path("/home/stage/osc presets"), launcher);
    EXPECT_EQ(launcher.starts, (std::vector<Start>{{"xdg-open", {"/home/stage/osc presets"}}}));
}

// Passed explicitly so that the result does not depend on whether the machine running the test has
// a session bus.
constexpr const char* no_bus = "unix:path=/nonexistent/tolvane-no-bus";

TEST(Explorer, RevealWithoutABusOpensTheContainingFolder) {
    RecordingLauncher launcher;
    tolvane::reveal_in_explorer("/shows/Opening Night/main show.tvproject", launcher, no_bus);
    EXPECT_EQ(launcher.starts, (std::vector<Start>{{"xdg-open", {"/shows/Opening Night"}}}));
}

// A leading dash would make the opener read the path as an option. Made absolute, "--help" arrives
// as a path that begins with '/'.
TEST(Explorer, RelativePathsCannotPassForOptions) {
    RecordingLauncher launcher;
    tolvane::open_folder_in_explorer(std::filesystem::path("--help"), launcher);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].arguments.at(0).front(), '/');
}

// Both calls return normally and leave an error line instead. For a reveal the line names the file
// that was asked for, not the folder that could not be opened.
TEST(Explorer, FailureToStartIsLogged) {
    test_support::RecordedLog log;
    RecordingLauncher launcher;
    launcher.fail_with = std::make_error_code(std::errc::no_such_file_or_directory);
    tolvane::open_folder_in_explorer(std::filesystem::path("/logs"), launcher);
    tolvane::reveal_in_explorer("/shows/a.tvproject", launcher, no_bus);
    EXPECT_TRUE(log->contains(core::log::Level::Error, "Tolvane: failed to open folder /logs: No such file or directory"));
    EXPECT_TRUE(log->contains(core::log::Level::Error, "Tolvane: failed to reveal /shows/a.tvproject: "));
}
