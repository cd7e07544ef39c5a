#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/program_launcher.hpp"

namespace fs = std::filesystem;

TEST(ProgramLauncher, PassesEachArgumentUnchangedWithoutAShell) {
    const auto marker = fs::temp_directory_path() / ("launcher $(echo x); 'q' " + std::to_string(::getpid()));
    fs::remove(marker);
    ASSERT_TRUE(platform::system_launcher().start("touch", {marker.string()}));
    for (int i = 0; i < 200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(marker)) << "the whole text is one file name, nothing of it was interpreted";
    fs::remove(marker);
}

TEST(ProgramLauncher, MissingProgramIsAnError) {
    const auto started = platform::system_launcher().start("tolvane-no-such-program", {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), std::errc::no_such_file_or_directory);
}
