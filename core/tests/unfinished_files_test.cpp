// The notes of files written under a temporary name, and the clean-up after a writer killed with
// SIGKILL: a real child process writes, the test kills it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "core/atomic_write.hpp"
#include "core/unfinished_files.hpp"

namespace fs = std::filesystem;

namespace {

class UnfinishedFiles : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("unfinished-files-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        notes_ = root_ / "config/unfinished";
        shows_ = root_ / "elsewhere";
        fs::create_directories(notes_);
        fs::create_directories(shows_);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::size_t count(const fs::path& folder) const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
    }

    fs::path root_;
    fs::path notes_;
    fs::path shows_;
};

struct KillAtEnd {
    pid_t pid;
    ~KillAtEnd() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

// A Save As to a new name, killed before its rename, leaves its temporary file beside a target
// that does not exist yet; nothing would ever look there again but the note.
TEST_F(UnfinishedFiles, AKilledWritersFileGoesWhereverItWasAndALiveOneStays) {
    const fs::path target = shows_ / "new name.tvproject";
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string show(1 << 20, 's');
        auto prepared = core::PreparedReplacement::write(target, std::as_bytes(std::span(show.data(), show.size())),
                                                         core::AtomicWriteOptions{.notes = notes_});
        const char byte = prepared ? 1 : 0;
        (void)!::write(report[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(report[1]);
    KillAtEnd writer{child};
    char byte = 0;
    ASSERT_EQ(::read(report[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    ::close(report[0]);
    ASSERT_EQ(count(shows_), 1u) << "the writer's temporary file";
    const fs::path left = fs::directory_iterator(shows_)->path();
    ASSERT_EQ(count(notes_), 1u);

    // This process's own write in progress: noted, and locked.
    auto own = core::PreparedReplacement::write(shows_ / "mine.tvproject", std::as_bytes(std::span("mine", 4)),
                                                core::AtomicWriteOptions{.notes = notes_});
    ASSERT_TRUE(own);
    // Notes that name nothing of the writer's: a garbled one, and one whose file was replaced by
    // another under the same name. Both writers are gone.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    std::ofstream(shows_ / "user's file.zip.part") << "not the noted file";
    std::ofstream(notes_ / (std::to_string(gone) + ".0.note")) << "1 1\n" << (shows_ / "user's file.zip.part").string();
    std::ofstream(notes_ / (std::to_string(gone) + ".1.note")) << "garbled";
    std::ofstream(notes_ / "readme.txt") << "not a note";

    EXPECT_TRUE(core::remove_unfinished_files(notes_).empty()) << "the child still writes, this process too";
    EXPECT_TRUE(fs::exists(left));
    EXPECT_EQ(count(notes_), 3u) << "the two live notes and the other file stay";

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    writer.pid = 0;
    const auto removed = core::remove_unfinished_files(notes_);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], left);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::exists(shows_ / "user's file.zip.part"));
    EXPECT_EQ(count(notes_), 2u) << "this process's own note and the other file";

    ASSERT_TRUE(own->commit());
    EXPECT_EQ(count(notes_), 1u) << "a finished write takes its note away";
    EXPECT_TRUE(fs::exists(notes_ / "readme.txt"));
}

}  // namespace
