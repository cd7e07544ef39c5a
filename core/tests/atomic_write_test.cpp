#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/atomic_write.hpp"

namespace fs = std::filesystem;

namespace {

class AtomicWrite : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("atomic-write-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }

    fs::path dir_;
};

TEST_F(AtomicWrite, ReplacesContentAndLeavesNothingElse) {
    const auto target = dir_ / "settings.ron";
    ASSERT_TRUE(core::atomic_write(target, std::string_view("first")));
    ASSERT_TRUE(core::atomic_write(target, std::string_view("second, longer")));
    EXPECT_EQ(read(target), "second, longer");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, ModeIsExactWhateverTheUmask) {
    const auto target = dir_ / "secret.ron";
    const mode_t old = ::umask(0);
    ASSERT_TRUE(core::atomic_write(target, std::string_view("password"), {.mode = 0600}));
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicWrite, TempNameCarriesTargetPidAndCounter) {
    const auto target = dir_ / "autosave.tvproject";
    const auto a = core::atomic_write_temp_path(target).filename().string();
    const auto b = core::atomic_write_temp_path(target).filename().string();
    const std::string prefix = "autosave.tvproject." + std::to_string(::getpid()) + ".";
    EXPECT_EQ(a.rfind(prefix, 0), 0u) << a;
    EXPECT_TRUE(a.ends_with(".tmp")) << a;
    EXPECT_NE(a, b);
}

TEST_F(AtomicWrite, FailedRenameKeepsTargetAndRemovesTemp) {
    // A non-empty folder cannot be replaced by a file.
    const auto target = dir_ / "occupied";
    fs::create_directories(target / "inside");
    auto result = core::atomic_write(target, std::string_view("data"));
    ASSERT_FALSE(result);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, FailedWriteKeepsOldContentAndRemovesTemp) {
    const auto target = dir_ / "project.tvproject";
    ASSERT_TRUE(core::atomic_write(target, std::string_view("old content")));
    // In a child whose file-size limit is too small for the new content, the write fails
    // part-way (EFBIG); the child reports what atomic_write returned.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(1 << 20, 'x');
        auto result = core::atomic_write(target, std::string_view(big));
        ::_exit(result ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the failed write must be reported";
    EXPECT_EQ(read(target), "old content");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, KilledWriterNeverLeavesATornFile) {
    const auto target = dir_ / "show.tvproject";
    const std::string a(512 * 1024, 'a');
    const std::string b(768 * 1024, 'b');
    ASSERT_TRUE(core::atomic_write(target, std::string_view(a)));
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) (void)core::atomic_write(target, std::string_view(i % 2 ? a : b));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + round * 2));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const auto content = read(target);
        ASSERT_TRUE(content == a || content == b) << "torn file of " << content.size() << " bytes in round " << round;
    }
}

}  // namespace
