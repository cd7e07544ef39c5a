#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <span>
#include <thread>

#include "core/atomic_write.hpp"
#include "engine/autosave/autosave.hpp"
#include "engine/project/project_writer.hpp"
#include "support/recording_sink.hpp"
#include "support/small_disk.hpp"

namespace fs = std::filesystem;
using namespace tolvane::engine;
using autosave::AutosaveFiles;
using autosave::AutosaveJob;

namespace {

std::string show_text(const std::string& name) {
    project::Project p;
    p.settings.name = name;
    Cue cue;
    cue.id = "c1";
    cue.name = name;  // the recovered project tells which show it was
    p.cues.push_back(cue);
    return project::project_to_xml(p, std::nullopt);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class Autosave : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("autosave-" + std::to_string(::getpid()) + "-" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::unique_ptr<AutosaveFiles> files(AutosaveFiles::WallClock clock = std::chrono::system_clock::now) {
        return std::make_unique<AutosaveFiles>([dir = folder_] { return std::optional(dir); }, std::move(clock));
    }
    AutosaveJob job(AutosaveFiles& f, const std::string& project_path, const std::string& text) {
        auto pair = f.paths().value();
        return AutosaveJob{pair.path_file, project_path, pair.project, text, f.draw_generation(), std::hash<std::string>{}(text)};
    }
    fs::path at(const char* name) const { return folder_ / name; }

    fs::path folder_;
};

TEST_F(Autosave, JobWritesThePairAndRemembersItsHash) {
    auto f = files();
    auto j = job(*f, "/shows/gala.tvproject", show_text("gala"));
    const auto hash = j.hash;
    f->run_job(std::move(j));
    EXPECT_EQ(read_file(at("autosave.tvproject")), show_text("gala"));
    EXPECT_EQ(read_file(at("autosave.path")), "/shows/gala.tvproject");
    EXPECT_EQ(f->written_hash(), hash);
    f->discard();
    EXPECT_FALSE(fs::exists(at("autosave.tvproject")));
    EXPECT_FALSE(fs::exists(at("autosave.path")));
    EXPECT_EQ(f->written_hash(), std::nullopt);
}

TEST_F(Autosave, DiscardBeatsAJobThatIsStillWaiting) {
    auto f = files();
    auto waiting = job(*f, "", show_text("late"));
    f->discard();
    f->run_job(std::move(waiting));
    EXPECT_FALSE(fs::exists(at("autosave.tvproject")));
    EXPECT_FALSE(fs::exists(at("autosave.path")));
    EXPECT_EQ(f->written_hash(), std::nullopt);
}

TEST_F(Autosave, SecondOwnerRunsWithAutosaveOff) {
    test_support::RecordedLog log;
    auto first = files();
    ASSERT_TRUE(first->paths());
    first->run_job(job(*first, "", show_text("mine")));
    auto second = files();
    EXPECT_FALSE(second->paths());
    EXPECT_FALSE(second->kept_paths());
    EXPECT_TRUE(log->contains(core::log::Level::Warn, "autosave: off, another instance is running"));
    // Off means hands off: not even after the first owner is gone.
    first.reset();
    second->set_aside();
    second->discard();
    EXPECT_EQ(second->read_kept(), std::nullopt);
    EXPECT_EQ(read_file(at("autosave.tvproject")), show_text("mine"));
}

TEST_F(Autosave, NoFolderMeansOffWithoutAMessage) {
    test_support::RecordedLog log;
    AutosaveFiles f([] { return std::optional<fs::path>(); });
    EXPECT_FALSE(f.paths());
    f.discard();
    EXPECT_TRUE(log->lines().empty());
}

TEST_F(Autosave, StartUpRecoveryTable) {
    const auto stamp_time = std::chrono::system_clock::from_time_t(1'700'000'000);
    struct Case {
        const char* name;
        std::optional<std::string> project;  // autosave.tvproject left by the last run
        std::optional<std::string> path;     // autosave.path left by the last run
        bool offered;
        std::string offered_path;
        bool set_aside_as_bad;
    };
    const Case cases[] = {
        {"never saved", show_text("untitled"), "", true, "", false},
        {"saved show", show_text("gala"), "/shows/gala.tvproject", true, "/shows/gala.tvproject", false},
        {"project without path file", show_text("gala"), std::nullopt, true, "", false},
        {"corrupt project", "<tolvane><cue", "/shows/broken.tvproject", false, "", true},
        {"path file alone", std::nullopt, "/shows/gala.tvproject", false, "", false},
        {"nothing", std::nullopt, std::nullopt, false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        if (c.project) write_file(at("autosave.tvproject"), *c.project);
        if (c.path) write_file(at("autosave.path"), *c.path);
        test_support::RecordedLog log;
        auto f = files([&] { return stamp_time; });
        f->set_aside();
        auto kept = f->read_kept();
        ASSERT_EQ(kept.has_value(), c.offered);
        if (kept) {
            EXPECT_EQ(kept->project_path, c.offered_path);
        }
        const std::string bad = autosave::set_aside_stem(stamp_time);
        EXPECT_EQ(fs::exists(folder_ / (bad + ".tvproject")), c.set_aside_as_bad);
        EXPECT_EQ(fs::exists(folder_ / (bad + ".path")), c.set_aside_as_bad);
        if (c.set_aside_as_bad) {
            EXPECT_EQ(read_file(folder_ / (bad + ".path")), "/shows/broken.tvproject");
            EXPECT_EQ(f->take_unreadable(), folder_ / (bad + ".tvproject"));
            EXPECT_EQ(f->take_unreadable(), std::nullopt) << "the notice is given once";
            EXPECT_TRUE(log->contains(core::log::Level::Warn, "autosave: unreadable, kept as "));
        } else {
            EXPECT_EQ(f->take_unreadable(), std::nullopt);
        }
        // The path file alone is left where it was.
        EXPECT_EQ(fs::exists(at("autosave.path")), c.path && !c.project);
    }
}

TEST_F(Autosave, SetAsideStampIsLocalTime) {
    std::tm local{};
    std::time_t t = 1'700'000'000;
    localtime_r(&t, &local);
    char expected[40];
    std::strftime(expected, sizeof expected, "autosave.bad-%Y%m%d-%H%M%S", &local);
    EXPECT_EQ(autosave::set_aside_stem(std::chrono::system_clock::from_time_t(t)), expected);
    EXPECT_EQ(autosave::set_aside_stem(std::chrono::system_clock::from_time_t(t)).size(), 28u);
}

TEST_F(Autosave, RecoverKeepsTheKeptPairUntilAWriteCompletes) {
    fs::create_directories(folder_);
    write_file(at("autosave.tvproject"), show_text("gala"));
    write_file(at("autosave.path"), "/shows/gala.tvproject");
    auto f = files();
    f->set_aside();
    ASSERT_TRUE(f->read_kept());
    f->remove_kept_after_next_write();
    // A failing write (the project file's place is a folder) leaves the kept pair.
    fs::create_directories(at("autosave.tvproject"));
    f->run_job(job(*f, "/shows/gala.tvproject", show_text("gala edited")));
    EXPECT_TRUE(fs::exists(at("autosave.kept.tvproject")));
    fs::remove_all(at("autosave.tvproject"));
    f->run_job(job(*f, "/shows/gala.tvproject", show_text("gala edited")));
    EXPECT_FALSE(fs::exists(at("autosave.kept.tvproject")));
    EXPECT_FALSE(fs::exists(at("autosave.kept.path")));
}

TEST_F(Autosave, AnUnansweredQuestionOffersTheKeptPairAgain) {
    fs::create_directories(folder_);
    write_file(at("autosave.tvproject"), show_text("gala"));
    { auto f = files(); f->set_aside(); ASSERT_TRUE(f->read_kept()); }
    auto again = files();
    again->set_aside();
    auto kept = again->read_kept();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->project.cues.at(0).name, "gala");
}

TEST_F(Autosave, WriterThreadWritesHandedContentAndDrainsOnExit) {
    auto f = files();
    {
        autosave::AutosaveWriter writer(*f);
        ASSERT_TRUE(writer.available());
        writer.hand_over(show_text("one"), "/shows/one.tvproject", 1);
        writer.hand_over(show_text("two"), "/shows/two.tvproject", 2);
    }
    EXPECT_EQ(read_file(at("autosave.tvproject")), show_text("two"));
    EXPECT_EQ(read_file(at("autosave.path")), "/shows/two.tvproject");
    EXPECT_EQ(f->written_hash(), 2u);
}

// A pair that cannot be written (here a folder is in the way of the project copy, so the rename
// fails as on a full or read-only folder) is said once with the system's reason, however many
// jobs fail, and its return once too.
TEST_F(Autosave, WriterSaysOnceWhenAutosaveStopsAndWhenItWorksAgain) {
    fs::create_directories(at("autosave.tvproject") / "in the way");
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> notices;
    auto wait_for_notices = [&](std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return notices.size() >= count; });
    };
    auto f = files();
    {
        autosave::AutosaveWriter writer(*f, [&](state::NotificationLevel level, std::string text) {
            std::lock_guard lock(mutex);
            notices.push_back(std::to_string(static_cast<int>(level)) + " " + text);
            changed.notify_all();
        });
        for (std::uint64_t i = 1; i <= 3; ++i) writer.hand_over(show_text("gala"), "/shows/gala.tvproject", i);
        ASSERT_TRUE(wait_for_notices(1)) << "waited for the notice that autosave stopped";
        fs::remove_all(at("autosave.tvproject"));
        writer.hand_over(show_text("gala 2"), "/shows/gala.tvproject", 4);
        ASSERT_TRUE(wait_for_notices(2)) << "waited for the notice that autosave works again";
        writer.hand_over(show_text("gala 3"), "/shows/gala.tvproject", 5);
    }
    EXPECT_EQ(read_file(at("autosave.tvproject")), show_text("gala 3"));
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "2 Autosave stopped working: Is a directory. Unsaved changes are not kept for recovery "
                           "until it works again; save the project.",
                           "0 Autosave works again"}));
}

// On a full configuration folder the real write fails with the system's reason, and says so.
TEST_F(Autosave, AFullFolderStopsAutosaveWithTheSystemsReason) {
    if (!test_support::run_on_small_disk()) return;
    const fs::path disk = *test_support::small_disk_folder();
    AutosaveFiles f([disk] { return std::optional(disk); });
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> notices;
    {
        autosave::AutosaveWriter writer(f, [&](state::NotificationLevel, std::string text) {
            std::lock_guard lock(mutex);
            notices.push_back(std::move(text));
            changed.notify_all();
        });
        ASSERT_TRUE(writer.available());
        test_support::fill_small_disk(disk);
        writer.hand_over(show_text("gala") + std::string(8192, ' '), "/shows/gala.tvproject", 1);
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return !notices.empty(); }))
            << "waited for the notice that autosave stopped";
    }
    EXPECT_EQ(notices.at(0).rfind("Autosave stopped working: No space left on device.", 0), 0u) << notices.at(0);
    EXPECT_FALSE(fs::exists(disk / "autosave.tvproject"));
}

// A configuration folder where the lock file cannot be made turns autosave off; the first change
// that would be autosaved says so, with the reason, and later ones say nothing more.
TEST_F(Autosave, AnAutosaveThatCannotStartSaysWhyOnce) {
    if (!test_support::run_on_small_disk()) return;
    const fs::path disk = *test_support::small_disk_folder();
    ASSERT_TRUE(test_support::make_small_disk_read_only(disk));
    AutosaveFiles f([disk] { return std::optional(disk); });
    std::vector<std::string> notices;
    autosave::AutosaveWriter writer(f, [&](state::NotificationLevel, std::string text) { notices.push_back(std::move(text)); });
    EXPECT_FALSE(writer.available());
    EXPECT_FALSE(writer.available());
    EXPECT_EQ(notices, std::vector<std::string>{"Autosave is off: its lock file " + (disk / "autosave.lock").string() +
                                                " cannot be made (Read-only file system). Unsaved changes are not kept "
                                                "for recovery; save the project."});
}

// A job stopped after some of its file writes (a kill, or a failure that skips the rest) leaves
// the next start a pair whose project keeps its own path, or nothing: never a project without
// its path (an unsaved show), never one show's project under another's path.
TEST_F(Autosave, AJobCutShortKeepsEachProjectWithItsOwnPath) {
    struct Case {
        const char* before;  // the pair on disk: none, or a show at "/shows/<show>.tvproject"
        int writes;          // file writes of the job that complete
        const char* offered; // "show@path" the next start offers, or "none"
    };
    const Case cases[] = {
        // A new path is written with its base file, then the project.
        {"none", 0, "none"},
        {"none", 1, "none"},
        {"none", 2, "none"},
        {"none", 3, "alpha edited@/shows/alpha.tvproject"},
        {"alpha", 0, "alpha@/shows/alpha.tvproject"},
        {"alpha", 1, "alpha edited@/shows/alpha.tvproject"},
        {"beta", 0, "none"},
        {"beta", 1, "none"},
        {"beta", 2, "none"},
        {"beta", 3, "alpha edited@/shows/alpha.tvproject"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " then " << c.writes << " writes");
        fs::remove_all(folder_);
        if (std::string(c.before) != "none") {
            auto f = files();
            ASSERT_TRUE(f->run_job(job(*f, std::string("/shows/") + c.before + ".tvproject", show_text(c.before)))->has_value());
        }
        {
            int left = c.writes;
            AutosaveFiles f([dir = folder_] { return std::optional(dir); }, std::chrono::system_clock::now,
                            [&left](const fs::path& target, std::string_view text) -> core::expected<void, std::error_code> {
                                if (left-- <= 0) return core::unexpected(std::make_error_code(std::errc::io_error));
                                return settings::write_file_atomically(target, text);
                            });
            f.run_job(job(f, "/shows/alpha.tvproject", show_text("alpha edited")));
        }
        auto f = files();
        f->set_aside();
        auto kept = f->read_kept();
        EXPECT_EQ(kept ? kept->project.cues.at(0).name + "@" + kept->project_path : std::string("none"), c.offered);
    }
}

// The start-up move of the last run's pair to the kept pair, cut short at each of its steps: the
// next start still offers the newest project under its own path, never under the older kept
// pair's, never without it.
TEST_F(Autosave, AStartUpMoveCutShortKeepsTheProjectWithItsPath) {
    struct Case {
        const char* left;  // what the cut-short move left: "A" is the pair, "K" the kept pair
        bool pair_project, pair_path, kept_project, kept_path;
    };
    // The last run's pair is "new" at /shows/new; the kept pair before the move was "old" at /shows/old.
    const Case cases[] = {
        {"nothing moved yet", true, true, true, true},
        {"the older kept path removed", true, true, true, false},
        {"the older kept pair removed", true, true, false, false},
        {"the path moved", true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        if (c.pair_project) write_file(at("autosave.tvproject"), show_text("new"));
        if (c.pair_path) write_file(at("autosave.path"), "/shows/new.tvproject");
        if (c.kept_project) write_file(at("autosave.kept.tvproject"), show_text("old"));
        // The kept path file names the new show once the move has moved it.
        if (c.kept_path) write_file(at("autosave.kept.path"), c.pair_path ? "/shows/old.tvproject" : "/shows/new.tvproject");
        auto f = files();
        f->set_aside();
        auto kept = f->read_kept();
        EXPECT_EQ(kept ? kept->project.cues.at(0).name + "@" + kept->project_path : std::string("none"),
                  "new@/shows/new.tvproject");
    }
}

// A child process autosaves two shows in turn (and moves the pair aside now and then, as a start
// does) and is killed at a random moment of its writing; the next start must read a whole
// project, and the path it comes with must be its own or none. The child reports each finished
// step and waits for the next go, so the kill moments are counted in the writer's own steps: half
// the runs kill it between two steps (after a write with its path, a pair with that path must be
// offered), half at a random moment of the step after.
TEST_F(Autosave, KilledAtAnyMomentLeavesAWholeProjectUnderItsOwnPathOrNone) {
    std::mt19937 random(12345);
    const std::string shows[] = {"alpha", "beta"};
    int recovered_with_path = 0;
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE(run);
        int go[2];
        int done[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(go[1]);
            ::close(done[0]);
            auto f = files();
            char byte = 0;
            for (unsigned i = 0; ::read(go[0], &byte, 1) == 1; ++i) {
                const std::string& show = shows[i % 2];
                if (i % 5 == 4) f->set_aside();
                else if (i % 11 == 10) f->discard();
                else f->run_job(job(*f, "/shows/" + show + ".tvproject", show_text(show) + std::string(i % 7 * 1000, ' ')));
                (void)!::write(done[1], &byte, 1);
            }
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(done[1]);
        const unsigned steps = 1 + random() % 12;
        const bool between_steps = run % 2 == 0;
        char byte = 1;
        for (unsigned i = 0; i < steps; ++i) {
            ASSERT_EQ(::write(go[1], &byte, 1), 1);
            ASSERT_EQ(::read(done[0], &byte, 1), 1);
        }
        if (!between_steps) {
            ASSERT_EQ(::write(go[1], &byte, 1), 1);
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 2'000));
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(go[1]);
        ::close(done[0]);
        const unsigned last = steps - 1;
        const bool last_wrote_a_pair = last % 5 != 4 && last % 11 != 10;
        auto f = files();
        f->set_aside();
        ASSERT_EQ(f->take_unreadable(), std::nullopt);
        auto kept = f->read_kept();
        ASSERT_EQ(f->take_unreadable(), std::nullopt) << "a torn project was found";
        if (between_steps && last_wrote_a_pair) {
            ASSERT_TRUE(kept) << "the pair written last";
            EXPECT_EQ(kept->project_path, "/shows/" + shows[last % 2] + ".tvproject");
        }
        if (kept && !kept->project_path.empty()) {
            ++recovered_with_path;
            EXPECT_EQ(kept->project_path, "/shows/" + kept->project.cues.at(0).name + ".tvproject");
        }
        f.reset();
        fs::remove(at("autosave.kept.tvproject"));
        fs::remove(at("autosave.kept.path"));
    }
    EXPECT_GT(recovered_with_path, 0);
}

// A child process saves the show over its project file while an older autosave pair, and the
// previous run's kept pair of the same file, are on disk; it stops at a step of the save it
// reports and is killed there. The next start may offer only a pair newer than the project file
// it would replace, and must still offer one that is. Show versions: "v1" autosaved, then the
// save of "v2" (its text rendered), then, in some rows, "v3" autosaved while the save writes.
TEST_F(Autosave, SaveKilledAtAnyStepNeverOffersAPairOlderThanTheFile) {
    enum class Step { BeforeWrite, WrittenBeside, InPlace, Done };
    struct Case {
        const char* name;
        Step stop;
        bool edited_while_saving;
        const char* project;  // the project file's show after the next start
        std::optional<std::string> offered;
        bool quit_without_saving = false;  // discards the newer autosave after the save
    };
    const Case cases[] = {
        {"before the write", Step::BeforeWrite, false, "v0", "v1"},
        {"written beside the file", Step::WrittenBeside, false, "v0", "v1"},
        {"in place, copies not yet removed", Step::InPlace, false, "v2", std::nullopt},
        {"done", Step::Done, false, "v2", std::nullopt},
        {"written beside, newer autosave", Step::WrittenBeside, true, "v0", "v3"},
        {"in place, newer autosave", Step::InPlace, true, "v2", "v3"},
        {"done, newer autosave", Step::Done, true, "v2", "v3"},
        {"done, newer autosave, quit without saving", Step::Done, true, "v2", std::nullopt, true},
    };
    const fs::path shows = folder_.parent_path() / (folder_.filename().string() + "-shows");
    const fs::path project = shows / "show.tvproject";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::remove_all(shows);
        fs::create_directories(folder_);
        fs::create_directories(shows);
        write_file(project, show_text("v0"));
        write_file(at("autosave.kept.tvproject"), show_text("v-1"));
        write_file(at("autosave.kept.path"), project.string());
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            auto stop_at = [&](Step step) {
                if (step != c.stop) return;
                const char byte = 1;
                (void)!::write(report[1], &byte, 1);
                for (;;) ::pause();
            };
            auto f = files();
            f->run_job(job(*f, project.string(), show_text("v1")));
            const std::uint64_t generation = f->draw_generation();
            const std::string saved = show_text("v2");
            if (c.edited_while_saving) f->run_job(job(*f, project.string(), show_text("v3")));
            stop_at(Step::BeforeWrite);
            auto prepared = core::PreparedReplacement::write(project, std::as_bytes(std::span(saved.data(), saved.size())));
            if (!prepared) ::_exit(3);
            auto placed = f->commit_save(generation, project, prepared->identity(), [&] {
                stop_at(Step::WrittenBeside);
                auto committed = prepared->commit();
                stop_at(Step::InPlace);
                return committed;
            });
            if (!placed) ::_exit(4);
            if (c.quit_without_saving) f->discard();
            stop_at(Step::Done);
            ::_exit(5);
        }
        ::close(report[1]);
        char byte = 0;
        const bool stopped = ::read(report[0], &byte, 1) == 1;
        ::close(report[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(stopped) << "the child ended with status " << status;

        auto f = files();
        f->set_aside();
        core::remove_stale_temp_files(project);  // as opening the project does
        auto kept = f->read_kept();
        EXPECT_EQ(read_file(project), show_text(c.project));
        EXPECT_EQ(kept ? std::optional(kept->project.cues.at(0).name) : std::nullopt, c.offered);
        for (const auto& folder : {folder_, shows}) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
            }
        }
        EXPECT_FALSE(fs::exists(at("autosave.saved")));
    }
    fs::remove_all(shows);
}

// A path file of megabytes names no file, and a named pipe or a device is none: each is refused
// at once with a line saying why (a pipe with no writer would hold the start-up for good), and the
// show is offered without a path.
TEST_F(Autosave, PathFileThatIsNoPathIsRefusedAtOnceAndSaysSo) {
    const auto path_file = at("autosave.kept.path");
    const struct {
        const char* what;
        std::function<void()> make;
        std::string reason;
    } cases[] = {
        {"megabytes", [&] { write_file(path_file, std::string(6 << 20, 'x')); }, "it is larger than 12 KiB"},
        {"a named pipe with no writer", [&] { ASSERT_EQ(::mkfifo(path_file.c_str(), 0600), 0); }, "it is a named pipe"},
        {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", path_file); }, "it is a device"},
    };
    fs::create_directories(folder_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path_file);
        write_file(at("autosave.kept.tvproject"), show_text("gala"));
        c.make();
        test_support::RecordedLog log;
        auto f = files();
        auto reading = std::async(std::launch::async, [&] { return f->read_kept(); });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "waited 10 s for the kept pair to be read";
            ::close(::open(path_file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));  // lets the stuck read end
        }
        auto kept = reading.get();
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->project_path.empty()) << kept->project_path.size() << " bytes of path";
        EXPECT_TRUE(log->contains(core::log::Level::Warn, "autosave: " + path_file.string() + " is refused: " + c.reason))
            << "the refusal is logged";
    }
}

}  // namespace

// A kept pair is offered over the show file only when that file still holds what the pair's
// changes were made to, judged by content: a later save, or an old pair brought back by a backup
// of the configuration folder, must not undo newer work, whatever time stamps the copies carry.
TEST_F(Autosave, AKeptPairIsOfferedOnlyOverTheShowItWasMadeFrom) {
    const fs::path shows = folder_.parent_path() / (folder_.filename().string() + "-shows");
    const fs::path show = shows / "gala.tvproject";
    const fs::path backup = shows / "backup";
    const auto save_over = [&](AutosaveFiles& f, const std::string& text) {
        auto prepared = core::PreparedReplacement::write(show, std::as_bytes(std::span(text.data(), text.size())));
        ASSERT_TRUE(prepared);
        ASSERT_TRUE(f.commit_save(f.draw_generation(), show, prepared->identity(), [&] { return prepared->commit(); }));
    };
    const struct {
        const char* what;
        std::function<void(AutosaveFiles&)> then;  // after the autosave of "17 cues", before the crash
        bool offered;
    } cases[] = {
        {"the show as it was", [](AutosaveFiles&) {}, true},
        {"the same bytes written again, with a new time", [&](AutosaveFiles&) { write_file(show, show_text("12 cues")); }, true},
        {"the show saved by another program", [&](AutosaveFiles&) { write_file(show, show_text("other")); }, false},
        {"saved here, then the old pair brought back by a backup",
         [&](AutosaveFiles& f) {
             for (const char* name : {"autosave.tvproject", "autosave.path", "autosave.base"}) fs::copy_file(at(name), backup / name);
             save_over(f, show_text("12 cues, saved"));
             ASSERT_FALSE(fs::exists(at("autosave.tvproject"))) << "the save removed the pair";
             for (const auto& entry : fs::directory_iterator(backup)) fs::copy_file(entry.path(), folder_ / entry.path().filename());
         },
         false},
        {"saved here while a newer autosave outlives the save",
         [&](AutosaveFiles& f) {
             const auto generation = f.draw_generation();
             f.run_job(job(f, show.string(), show_text("18 cues")));
             const std::string saved = show_text("12 cues, saved");
             auto prepared = core::PreparedReplacement::write(show, std::as_bytes(std::span(saved.data(), saved.size())));
             ASSERT_TRUE(prepared);
             ASSERT_TRUE(f.commit_save(generation, show, prepared->identity(), [&] { return prepared->commit(); }));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::remove_all(shows);
        fs::create_directories(folder_);
        fs::create_directories(backup);
        write_file(show, show_text("12 cues"));
        {
            auto f = files();
            f->run_job(job(*f, show.string(), show_text("17 cues")));
            c.then(*f);
        }
        auto f = files();
        f->set_aside();
        const auto kept = f->read_kept();
        EXPECT_EQ(kept.has_value(), c.offered);
        const auto superseded = f->take_superseded();
        EXPECT_EQ(superseded.has_value(), !c.offered);
        if (superseded) {
            EXPECT_EQ(superseded->show, show);
            EXPECT_EQ(superseded->kept_as, at("autosave.kept-2.tvproject"));
            EXPECT_EQ(read_file(at("autosave.kept-2.tvproject")), show_text("17 cues")) << "nothing of it is lost";
            EXPECT_EQ(read_file(at("autosave.kept-2.path")), show.string());
        }
    }
    fs::remove_all(shows);
}

// The operator left the first crash's copy for later (Escape at the question); a second crash
// must not replace it: the newest is offered and the older ones are named, with their paths.
TEST_F(Autosave, ACopyLeftForLaterOutlivesTheNextCrashes) {
    const auto crash_with = [&](const char* name) {
        auto f = files();
        f->set_aside();
        (void)f->read_kept();  // asked, and left for the next start
        f->run_job(job(*f, std::string("/shows/") + name + ".tvproject", show_text(name)));
    };
    crash_with("first");
    crash_with("second");
    crash_with("third");
    auto f = files();
    f->set_aside();
    const auto kept = f->read_kept();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->project.cues.at(0).name, "third");
    EXPECT_EQ(kept->project_path, "/shows/third.tvproject");
    EXPECT_EQ(kept->older, (std::vector<fs::path>{at("autosave.kept-2.tvproject"), at("autosave.kept-3.tvproject")}));
    EXPECT_EQ(read_file(at("autosave.kept-2.tvproject")), show_text("first"));
    EXPECT_EQ(read_file(at("autosave.kept-2.path")), "/shows/first.tvproject");
    EXPECT_EQ(read_file(at("autosave.kept-3.tvproject")), show_text("second"));
    EXPECT_EQ(read_file(at("autosave.kept-3.path")), "/shows/second.tvproject");
    // Discard at the question removes the offered copy only.
    f->remove_kept();
    EXPECT_FALSE(fs::exists(at("autosave.kept.tvproject")));
    EXPECT_TRUE(fs::exists(at("autosave.kept-2.tvproject")));
}
