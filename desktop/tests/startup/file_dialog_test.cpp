/*
 * Checks where file dialogs open, which audio extensions they offer and what a pick hands back.
 * The folder rules run against real directories below the system's temporary folder, with the
 * process id in their names so that parallel runs do not meet. The picks run as coroutines on an
 * executor, against a preset dialog that takes its answers from a list and keeps the requests it
 * was given.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/preset_file_dialog.hpp"
#include "process/file_dialog.hpp"
#include "runtime/executor.hpp"

namespace fs = std::filesystem;
using namespace tolvane;

namespace {

TEST(AudioFileDialog, StartFolderAndFilter) {
    const fs::path shows = fs::temp_directory_path() / ("dialog-" + std::to_string(::getpid()));
    fs::create_directories(shows);
    std::ofstream(shows / "Gala.tvproject") << "x";
    EXPECT_EQ(file_dialog::audio_start_folder(shows / "Gala.tvproject"), shows) << "a saved project: its folder";
    EXPECT_EQ(file_dialog::audio_start_folder(shows), shows) << "a folder as it is";
    // Neither the file nor its folder exists, and the parent path still comes back: this function
    // does not look whether the folder is there.
    EXPECT_EQ(file_dialog::audio_start_folder(shows / "gone" / "Missing.tvproject"), shows / "gone");
    EXPECT_EQ(file_dialog::audio_start_folder(""), std::nullopt) << "never saved: where the system chooses";
    fs::remove_all(shows);

    const auto request = file_dialog::audio_dialog_request("");
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "Audio");
    EXPECT_EQ(request.filters[0].extensions,
              (std::vector<std::string>{"flac", "mp3", "mp2", "wav", "ogg", "aiff", "caf", "mp4", "m4a", "mkv", "webm", "wma", "asf"}));
    // Each letter turns into a bracket pair with both cases and a digit stays as it is, so "mp3"
    // gives *.[mM][pP]3.
    EXPECT_EQ(file_dialog::case_insensitive_pattern("flac"), "*.[fF][lL][aA][cC]");
    EXPECT_EQ(file_dialog::case_insensitive_pattern("mp3"), "*.[mM][pP]3");
}

TEST(AudioFileDialog, ChosenFilesInOrderAndCancelIsEmpty) {
    runtime::UiExecutor executor;
    platform::testing::PresetFileDialog dialog;
    // One answer for two picks: the second finds none left, which stands for a cancelled dialog.
    // The names are out of order on purpose, so that any sorting would show.
    dialog.multi_answers.push_back({"/a/3.wav", "/a/1.wav", "/a/2.wav"});
    std::vector<std::vector<fs::path>> results;
    // The coroutine reaches its captures through this lambda object, so the lambda has to outlive
    // both tasks; a temporary lambda would leave them dangling.
    auto pick = [&]() -> runtime::Task<void> {
        results.push_back(co_await file_dialog::pick_audio_files(dialog, "/shows/Gala.tvproject"));
    };
    auto first = executor.spawn(pick());
    auto second = executor.spawn(pick());
    executor.run_ready();
    ASSERT_TRUE(first.is_finished() && second.is_finished());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (std::vector<fs::path>{"/a/3.wav", "/a/1.wav", "/a/2.wav"}));
    EXPECT_TRUE(results[1].empty());
    ASSERT_EQ(dialog.requests.size(), 2u);
    EXPECT_EQ(dialog.requests[0].kind, platform::testing::PresetFileDialog::Kind::OpenMany);
    EXPECT_EQ(dialog.requests[0].request.start_folder, fs::path("/shows"));
}

// Where a dialog asked for without a folder opens, never the working directory: the folder of the
// last chosen file while it is there, then the user's documents, then home.
TEST(FileDialogStart, LastFolderThenDocumentsThenHome) {
    // The variables the test changes, put back at its end.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
        const char* value = std::getenv(name);
        // The value is copied, since a later setenv may invalidate the pointer from getenv. An
        // unset variable is kept as nullopt, to be unset again and not set to an empty text.
        saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    const fs::path home = fs::temp_directory_path() / ("dialog-home-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "config");
    fs::create_directories(home / "Shows");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    // $HOME stands literally in the file, so the lookup has to expand it. The folder it names is
    // created only further down, which lets the fallback to home be checked first.
    std::ofstream(home / "config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";

    platform::FileDialogRequest given;
    given.start_folder = "/srv/given";
    EXPECT_EQ(file_dialog::dialog_start_folder(given, home / "Shows"), fs::path("/srv/given")) << "the caller's folder";
    const platform::FileDialogRequest none;
    EXPECT_EQ(file_dialog::dialog_start_folder(none, home / "Shows"), home / "Shows") << "the last folder used";
    EXPECT_EQ(file_dialog::dialog_start_folder(none, home / "Gone"), home) << "no documents folder yet: home";
    fs::create_directories(home / "Dokumente");
    EXPECT_EQ(file_dialog::dialog_start_folder(none, home / "Gone"), home / "Dokumente") << "a last folder since removed";
    EXPECT_EQ(file_dialog::dialog_start_folder(none, std::nullopt), home / "Dokumente") << "the first dialog";
    fs::remove_all(home);
    // Reached even when a check fails, because EXPECT does not leave the test as ASSERT would.
    for (const auto& [name, value] : saved) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
}

}  // namespace
