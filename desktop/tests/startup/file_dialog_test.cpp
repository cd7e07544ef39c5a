#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
    EXPECT_EQ(file_dialog::audio_start_folder(shows / "gone" / "Missing.tvproject"), shows / "gone");
    EXPECT_EQ(file_dialog::audio_start_folder(""), std::nullopt) << "never saved: where the system chooses";
    fs::remove_all(shows);

    const auto request = file_dialog::audio_dialog_request("");
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "Audio");
    EXPECT_EQ(request.filters[0].extensions,
              (std::vector<std::string>{"flac", "mp3", "mp2", "wav", "ogg", "aiff", "caf", "mp4", "m4a", "mkv", "webm", "wma", "asf"}));
    EXPECT_EQ(file_dialog::case_insensitive_pattern("flac"), "*.[fF][lL][aA][cC]");
    EXPECT_EQ(file_dialog::case_insensitive_pattern("mp3"), "*.[mM][pP]3");
}

TEST(AudioFileDialog, ChosenFilesInOrderAndCancelIsEmpty) {
    runtime::UiExecutor executor;
    platform::testing::PresetFileDialog dialog;
    dialog.multi_answers.push_back({"/a/3.wav", "/a/1.wav", "/a/2.wav"});
    std::vector<std::vector<fs::path>> results;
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

}  // namespace
