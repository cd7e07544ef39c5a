/*
 * Starts real programs and judges the launcher by what they leave behind: a file, an error code or
 * a nice value they print. A plain start does not wait for the program, so those tests poll for
 * the result, while run_and_wait hands back the program's error output directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/program_launcher.hpp"
#include "platform/realtime_priority.hpp"

namespace fs = std::filesystem;

TEST(ProgramLauncher, PassesEachArgumentUnchangedWithoutAShell) {
    // A shell would run the $(echo x), split the text at the semicolon and spaces and strip the
    // quotes, so the file exists under this exact name only if none of that happened.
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
    // The failure has to come from the start itself, not from a later exit status.
    EXPECT_EQ(started.error(), std::errc::no_such_file_or_directory);
}

// A program the desk starts gets the nice value the desk started with, not the raised one of the
// thread that starts it (the interface's), whichever way it is started.
TEST(ProgramLauncher, StartsProgramsAtTheOrdinaryPriority) {
    const auto file = fs::temp_directory_path() / ("launcher-nice-" + std::to_string(::getpid()));
    fs::remove(file);
    // Field 19 of /proc/self/stat is the nice value (the program's name, "cut", has no space).
    const std::string nice_of_cut = "cut -d ' ' -f 19 /proc/self/stat";
    // Filled in by the thread and checked after the join, since a failed ASSERT inside the lambda
    // would only leave the lambda and let the test go on.
    core::expected<platform::NiceGrant, std::string> raised = core::unexpected(std::string("not run"));
    core::expected<platform::ProgramLauncher::Finished, std::error_code> waited =
        core::unexpected(std::make_error_code(std::errc::not_supported));
    bool started = false;
    // On Linux the nice value is per thread, so the raise ends with this thread and the test's
    // main thread keeps its own.
    std::thread([&] {
        raised = platform::raise_nice(-10);
        // Sent to standard error because that is the output checked below.
        waited = platform::system_launcher().run_and_wait("sh", {"-c", nice_of_cut + " >&2"});
        started = static_cast<bool>(platform::system_launcher().start("sh", {"-c", nice_of_cut + " > '" + file.string() + "'"}));
    }).join();
    ASSERT_TRUE(raised) << raised.error();
    ASSERT_EQ(raised->nice, -10);
    const std::string ordinary = std::to_string(platform::ordinary_nice()) + "\n";
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited->error_output, ordinary) << "run and waited for";
    ASSERT_TRUE(started);
    std::string text;
    // The shell creates the file before cut writes to it, so the wait is for text, not for the
    // file. getline drops the newline, which is put back to match the expected text.
    for (int i = 0; i < 500 && text.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file);
        std::getline(in, text);
        if (!text.empty()) text += "\n";
    }
    EXPECT_EQ(text, ordinary) << "started (5 s at most)";
    fs::remove(file);
}
