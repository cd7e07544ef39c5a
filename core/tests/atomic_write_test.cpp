/*
 * Checks that core::atomic_write replaces a file whole or leaves it as it was, and that
 * remove_stale_temp_files clears only what dead writers left. Each fixture test gets a folder of
 * its own, and the number of entries in it shows whether a temporary file stayed behind. Several
 * tests fork: the child fails, is killed or holds a write open, while the parent learns of its
 * progress through an exit status or a byte on a pipe and then looks at the folder. The last test
 * covers link_target.
 */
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
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <thread>

#include "core/atomic_write.hpp"

namespace fs = std::filesystem;

namespace {

class AtomicWrite : public testing::Test {
protected:
    void SetUp() override {
        // The pid and the test name keep test programs that run side by side out of each other's
        // folders; the removal below clears a leftover under the same name.
        dir_ = fs::temp_directory_path() / ("atomic-write-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file that cannot be opened reads as empty, so a match with non-empty text also shows that
    // the file exists.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts direct children only: a folder counts as one, whatever it holds.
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
    // With no bits masked, nothing but the requested mode can keep group and others out. The umask
    // belongs to the whole process, hence the restore.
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

// Every name the folder takes can be written, however little room it leaves for the suffix; the
// clean-up finds what a killed writer of such a name left (the cut is the same), and only that.
TEST_F(AtomicWrite, NamesUpTo255BytesAreWrittenAndCleanedUp) {
    std::string japanese;
    // 80 times three bytes is 240, and the extension makes it 250.
    for (int i = 0; i < 80; ++i) japanese += "\u516c";  // three bytes each
    // The child exits at once and is reaped, which gives a pid that belonged to a real process and
    // is now dead.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    for (const std::string& name : {japanese + ".tvproject", std::string(255, 'a'), std::string(220, 'b'), std::string(219, 'c')}) {
        SCOPED_TRACE(name.size());
        const auto target = dir_ / name;
        const auto temp = core::atomic_write_temp_path(target);
        EXPECT_LE(temp.filename().string().size(), 255u) << temp;
        EXPECT_EQ(temp.parent_path(), dir_);
        ASSERT_TRUE(core::atomic_write(target, std::string_view("show")));
        EXPECT_EQ(read(target), "show");
        // What a dead writer left, with the longest pid: its name is the target's own temporary name.
        auto stale = temp.filename().string();
        // Swaps the pid alone and keeps the dot and the counter: with pid 4321 and a dead 4330, a
        // name ending in "4321.7.tmp" ends in "4330.7.tmp".
        stale.replace(stale.find(std::to_string(::getpid()) + "."), std::to_string(::getpid()).size(), std::to_string(gone));
        std::ofstream(dir_ / stale) << "left";
        const auto removed = core::remove_stale_temp_files(target);
        ASSERT_EQ(removed.size(), 1u);
        EXPECT_EQ(removed[0].filename(), stale);
        fs::remove(target);
        EXPECT_EQ(entries(), 0u);
    }
}

TEST_F(AtomicWrite, FailedRenameKeepsTargetAndRemovesTemp) {
    // A non-empty folder cannot be replaced by a file.
    const auto target = dir_ / "occupied";
    fs::create_directories(target / "inside");
    auto result = core::atomic_write(target, std::string_view("data"));
    ASSERT_FALSE(result);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // The one entry is the occupied folder itself, so no temporary file is left beside it.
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
        // The limit is set in a child because it would otherwise bind the test program too. Going
        // over it raises SIGXFSZ, which kills a process by default; with the signal ignored, the
        // write returns an error that atomic_write can report.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(1 << 20, 'x');
        auto result = core::atomic_write(target, std::string_view(big));
        ::_exit(result ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells an ordinary exit from death by a signal, for which the exit status below would mean
    // nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the failed write must be reported";
    EXPECT_EQ(read(target), "old content");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, KilledWriterNeverLeavesATornFile) {
    const auto target = dir_ / "show.tvproject";
    // The two contents differ in letter and in length, so a cut or mixed file equals neither.
    const std::string a(512 * 1024, 'a');
    const std::string b(768 * 1024, 'b');
    ASSERT_TRUE(core::atomic_write(target, std::string_view(a)));
    // The kill comes at a moment after the child's first whole write, so that a slow start on a
    // busy machine cannot use up the round; it then spends nearly all its time inside a write.
    int killed_mid_write = 0;
    for (int round = 0; round < 12; ++round) {
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writes b first and then takes turns, so each successful write changes the content.
            // The loop ends only with the kill.
            for (int i = 0;; ++i) {
                (void)core::atomic_write(target, std::string_view(i % 2 ? a : b));
                // Sends the terminating zero of the empty literal as the one-byte signal that the
                // first write is over.
                if (i == 0) (void)!::write(started[1], "", 1);
            }
        }
        ::close(started[1]);
        char byte = 0;
        // Blocks until the child's signal. The parent has closed its own writing end, so a child
        // that dies early gives end of file and a failed assertion, not an endless wait.
        ASSERT_EQ(::read(started[0], &byte, 1), 1);
        ::close(started[0]);
        // The delay grows from 500 microseconds in round 0 to 6000 in round 11, which spreads the
        // kills over different points of a write.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + round * 500));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const auto content = read(target);
        ASSERT_TRUE(content == a || content == b) << "torn file of " << content.size() << " bytes in round " << round;
        // A second entry beside the target is the temporary file of a write the kill cut off.
        if (entries() > 1) ++killed_mid_write;
        // Brings the folder back to one entry, so that the count in the next round speaks for that
        // round alone.
        core::remove_stale_temp_files(target);
        ASSERT_EQ(entries(), 1u) << "a temporary file outlived the clean-up in round " << round;
    }
    // Without this the test could pass with each kill falling between two writes, and prove
    // nothing.
    EXPECT_GT(killed_mid_write, 0) << "no round killed the writer inside a write";
}

TEST_F(AtomicWrite, ReplacedFileKeepsItsModeUnlessItHoldsSecrets) {
    struct Case {
        const char* name;
        // The mode of the file already in place, or nothing when the target does not exist yet.
        std::optional<mode_t> existing;
        core::AtomicWriteOptions options;
        mode_t expected;
    };
    const Case cases[] = {
        {"new file", std::nullopt, {}, 0644},
        {"new secret", std::nullopt, {.mode = 0600, .keep_replaced_mode = false}, 0600},
        {"shared project", 0664, {}, 0664},
        {"private project", 0600, {}, 0600},
        {"group-readable project", 0640, {}, 0640},
        {"secret over a readable file", 0644, {.mode = 0600, .keep_replaced_mode = false}, 0600},
    };
    // Makes a wrongly applied umask visible: it would turn the kept 0664 of the shared project
    // into 0644.
    const mode_t old = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = dir_ / "show.tvproject";
        fs::remove(target);
        if (c.existing) {
            std::ofstream(target) << "old";
            // The stream creates the file under the umask, so the wanted mode has to be set
            // afterwards.
            ASSERT_EQ(::chmod(target.c_str(), *c.existing), 0);
        }
        ASSERT_TRUE(core::atomic_write(target, std::string_view("new"), c.options));
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // The wider mask also catches a stray set-user-ID, set-group-ID or sticky bit.
        EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << (st.st_mode & 07777);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    ::umask(old);
}

// A writer killed before its rename leaves its temporary file; the next clean-up removes it, while
// a write in progress (its lock held), the target and every other name stay.
TEST_F(AtomicWrite, CleanUpRemovesOnlyTheFilesOfKilledWriters) {
    const auto target = dir_ / "show.tvproject";
    ASSERT_TRUE(core::atomic_write(target, std::string_view("saved show")));
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string big(4 << 20, 'n');
        // Prepared but not committed: the temporary file exists while the target keeps its old
        // content, and the child then sleeps in that state.
        auto prepared = core::PreparedReplacement::write(target, std::as_bytes(std::span(big.data(), big.size())));
        const char byte = prepared ? 1 : 0;
        (void)!::write(report[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(report[1]);
    // An ASSERT that fails returns from the test early; the destructor still ends and reaps the
    // child, which would otherwise sleep on.
    struct KillAtEnd {
        pid_t pid;
        ~KillAtEnd() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } writer{child};
    char byte = 0;
    ASSERT_EQ(::read(report[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    fs::path left;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        // The writer's pid in the name picks out its file; the counter after it need not be known.
        if (entry.path().filename().string().starts_with("show.tvproject." + std::to_string(child) + ".")) left = entry.path();
    }
    ASSERT_FALSE(left.empty()) << "the writer's temporary file";

    // A dead process's id for names that must stay because of their shape.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    // Each name misses the pattern in one way: no counter, something after the suffix, a letter
    // before the pid, another target, a negative counter, a longer target name.
    const std::vector<std::string> kept_names = {
        "show.tvproject." + dead + ".tmp",        "show.tvproject." + dead + ".0.tmp.bak",
        "show.tvproject.x" + dead + ".0.tmp",     "other.tvproject." + dead + ".0.tmp",
        "show.tvproject." + dead + ".-1.tmp",     "xshow.tvproject." + dead + ".0.tmp",
    };
    for (const auto& name : kept_names) std::ofstream(dir_ / name) << "not ours";
    // This folder and the link below have a fitting name but are not regular files, so they must
    // stay; of the three fitting names only the third may go.
    fs::create_directory(dir_ / ("show.tvproject." + dead + ".1.tmp"));
    fs::create_symlink(target, dir_ / ("show.tvproject." + dead + ".2.tmp"));
    std::ofstream(dir_ / ("show.tvproject." + dead + ".3.tmp")) << "left by a dead writer";
    // Eleven entries: the target, the child's temporary file, the six kept names, the folder, the
    // link and the dead writer's file.
    const std::size_t before = entries();

    // This process's own write in progress holds its lock.
    auto own = core::PreparedReplacement::write(target, std::as_bytes(std::span("mine", 4)));
    ASSERT_TRUE(own);
    auto removed = core::remove_stale_temp_files(target);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].filename(), "show.tvproject." + dead + ".3.tmp");
    EXPECT_TRUE(fs::exists(left)) << "the writer is still at work";

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The same call as before, but the writer is now dead and reaped, so its file goes this time.
    removed = core::remove_stale_temp_files(target);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], left);
    EXPECT_EQ(read(target), "saved show");
    for (const auto& name : kept_names) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir_ / ("show.tvproject." + dead + ".1.tmp")));
    EXPECT_TRUE(fs::is_symlink(dir_ / ("show.tvproject." + dead + ".2.tmp")));
    // From eleven, the dead writer's file and the killed child's are gone and this process's own
    // temporary file has come, which makes ten.
    EXPECT_EQ(entries(), before - 2 + 1) << "the own write in progress is still there";
    // The clean-up must have left the prepared file usable: only now does the target change from
    // "saved show" to "mine".
    ASSERT_TRUE(own->commit());
    EXPECT_EQ(read(target), "mine");
}

}  // namespace

// A dangling end is still a target (the write creates it); a loop is refused, not followed for ever.
TEST_F(AtomicWrite, LinkTargetFollowsAChainToItsEndAndRefusesALoop) {
    // The first link is relative and has to be resolved against its own folder, the second is
    // absolute, and "end" is never created.
    fs::create_symlink("middle", dir_ / "link");
    fs::create_symlink(dir_ / "end", dir_ / "middle");
    EXPECT_EQ(core::link_target(dir_ / "link").value(), dir_ / "end");
    // A path that is no link, and here does not even exist, comes back unchanged.
    EXPECT_EQ(core::link_target(dir_ / "plain").value(), dir_ / "plain");
    fs::create_symlink("loop-b", dir_ / "loop-a");
    fs::create_symlink("loop-a", dir_ / "loop-b");
    const auto looped = core::link_target(dir_ / "loop-a");
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error(), std::errc::too_many_symbolic_link_levels);
}
