// The crash record written straight into today's log file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <stdexcept>

#include "process/panic_hook.hpp"
#include "support/read_file.hpp"
#include "support/utc_stamp.hpp"

namespace fs = std::filesystem;

namespace {

class PanicHook : public testing::Test {
protected:
    void SetUp() override {
        // The fast style forks and goes on with the same root_. The threadsafe style would start
        // the test program again under another process id, and the child would write to a
        // different folder from the one logs() reads.
        GTEST_FLAG_SET(death_test_style, "fast");
        root_ = fs::temp_directory_path() / ("panic-hook-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        ::setenv("XDG_CONFIG_HOME", (root_ / "roaming").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs in the parent after the child has died. If the hook created no folder, the iterator
    // throws and the test fails here.
    std::string logs() const {
        std::string all;
        const auto folder = root_ / "roaming/welund/player/config/logs";
        for (const auto& entry : fs::directory_iterator(folder)) {
            all += test_support::read_file(entry.path());
        }
        return all;
    }
    fs::path root_;
};

// Called on a separate std::thread, where nothing catches the exception and the runtime calls
// std::terminate. In the death test's own thread GoogleTest would catch it first.
[[noreturn]] void throw_uncaught() noexcept(false) { throw std::runtime_error("cue list exploded"); }


}  // namespace

TEST_F(PanicHook, UncaughtExceptionLeavesARecordWithBacktrace) {
    EXPECT_DEATH(
        {
            tolvane::install_panic_hook();
            std::thread([] { throw_uncaught(); }).join();
        },
        "cue list exploded");  // the runtime's own handler still reports it afterwards
    const auto text = logs();
    EXPECT_TRUE(test_support::has_stamped_line(text, "PANIC uncaught exception of type std::runtime_error: cue list exploded"))
        << text;
    // std::terminate normally ends in abort, which raises SIGABRT; that signal must not add a
    // second record for the same crash.
    EXPECT_EQ(text.find("SIGABRT"), std::string::npos) << "one record per crash: " << text;
    // The backtrace follows on further lines, one frame each.
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 3) << text;
}

TEST_F(PanicHook, WithoutALogFolderTheKeptHandlerStillRuns) {
    fs::create_directories(root_);
    // No log folder can be created below a plain file, so the record has nowhere to go. The text
    // matched below comes from the runtime's own terminate handler, which must still get its turn.
    std::ofstream(root_ / "roaming") << "a file where the folder should be";
    EXPECT_DEATH(
        {
            tolvane::install_panic_hook();
            std::thread([] { throw_uncaught(); }).join();
        },
        "terminate called after throwing an instance of 'std::runtime_error'");
}

TEST_F(PanicHook, FatalSignalLeavesARecord) {
    // The child also has to die: a handler that wrote its record and simply returned from the
    // raised signal would let the statement finish, and the death test would fail.
    EXPECT_DEATH(
        {
            tolvane::install_panic_hook();
            std::raise(SIGSEGV);
        },
        "");
    const auto text = logs();
    EXPECT_TRUE(test_support::has_stamped_line(text, "PANIC fatal signal SIGSEGV")) << text;
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 3) << text;
}
