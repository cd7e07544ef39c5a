#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/notifications.hpp"
#include "engine/state/snapshots.hpp"
#include "lifecycle_harness.hpp"
#include "ui/windows/main/recovery.hpp"
#include "ui/windows/update_flow.hpp"

using namespace lifecycle_test;
namespace main_window = tolvane::ui::windows::main;

namespace {

runtime::Task<void> flag_when_done(runtime::Task<void> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

class Recovery : public Lifecycle {
protected:
    void SetUp() override {
        Lifecycle::SetUp();
        write_text(last_show(), show_text("last"));
    }
    fs::path last_show() const { return shows() / "last.tvproject"; }

    // A store over the real autosave files; the show it was built with counts as saved, as the
    // main window's state set-up leaves it.
    void build_store(bool autosave_available = true) {
        use_real_autosave(autosave_available);
        h_.store->settings().update([&](settings::Settings& s) { s.last_project = last_show(); });
        mark_project_saved(*h_.store);
    }
    void start(std::vector<std::string> arguments = {}, std::vector<fs::path> pending = {}, bool wait = true) {
        main_window::RecoverySetup setup;
        setup.autosave = files_.get();
        setup.arguments = std::move(arguments);
        setup.take_pending_open_paths = [pending] { return pending; };
        spawn_in_scope(flag_when_done(main_window::recover_autosave_prompt(*h_.store, alert(), std::move(setup)), &started_));
        if (wait) {
            ASSERT_TRUE(run_until([&] { return started_; }));
        }
    }
    bool asked() const { return shown().open && shown().title == "Recover Changes"; }
    void answer(AlertChoice choice) { alert_respond(alert(), choice); }
    std::string first_cue() const {
        const auto& cues = h_.store->peek().project.cues;
        return cues.empty() ? std::string("(none)") : cues.front().name;
    }
    bool open_shows(const fs::path& path) {
        return run_until([&] { return h_.store->peek().project_path == path; });
    }

    bool started_ = false;
};

// What the previous runs left in the autosave folder, and what the start makes of it.
TEST_F(Recovery, AutosaveFileStatesTable) {
    struct Case {
        const char* name;
        std::optional<std::string> current;      // autosave.tvproject
        std::optional<std::string> current_path;  // autosave.path
        std::optional<std::string> kept;          // autosave.kept.tvproject
        std::optional<std::string> kept_path;     // autosave.kept.path
        bool asked;
        std::string offered_cue;   // the recovered show's first cue
        std::string offered_path;  // the project file it is recovered under
        std::string offered_name;
    };
    const Case cases[] = {
        {"nothing left", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, "", "", ""},
        {"a saved show's autosave", show_text("gala"), "/shows/gala.tvproject", std::nullopt, std::nullopt, true, "gala",
         "/shows/gala.tvproject", "gala.tvproject"},
        {"a never-saved show's autosave", show_text("draft"), "", std::nullopt, std::nullopt, true, "draft", "", "New Project"},
        {"a kept pair left unanswered", std::nullopt, std::nullopt, show_text("old"), "/shows/old.tvproject", true, "old",
         "/shows/old.tvproject", "old.tvproject"},
        {"a newer autosave replaces the kept pair", show_text("new"), "/shows/new.tvproject", show_text("old"),
         "/shows/old.tvproject", true, "new", "/shows/new.tvproject", "new.tvproject"},
        // The older kept path must not come with the newer project: it would be saved over another show.
        {"a project without its path file beside an older kept pair", show_text("new"), std::nullopt, show_text("old"),
         "/shows/old.tvproject", true, "new", "", "New Project"},
        {"a path file alone", std::nullopt, "/shows/gala.tvproject", std::nullopt, std::nullopt, false, "", "", ""},
        {"an unreadable autosave", "<tolvane><cue", "/shows/broken.tvproject", std::nullopt, std::nullopt, false, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        auto put = [&](const char* name, const std::optional<std::string>& text) {
            if (text) write_text(at(name), *text);
        };
        put("autosave.tvproject", c.current);
        put("autosave.path", c.current_path);
        put("autosave.kept.tvproject", c.kept);
        put("autosave.kept.path", c.kept_path);
        build_store();
        start();
        ASSERT_EQ(asked(), c.asked);
        if (!c.asked) {
            // Straight to the last project; nothing is offered.
            ASSERT_TRUE(open_shows(last_show()));
            EXPECT_EQ(first_cue(), "last");
            continue;
        }
        EXPECT_TRUE(fs::exists(at("autosave.kept.tvproject"))) << "moved aside before the question";
        EXPECT_FALSE(fs::exists(at("autosave.tvproject")));
        EXPECT_EQ(h_.store->peek().project_path, fs::path()) << "the start-up show stays until the answer";
        answer(AlertChoice::Confirm);
        ASSERT_TRUE(run_until([&] { return first_cue() == c.offered_cue; }));
        EXPECT_EQ(h_.store->peek().project_path, fs::path(c.offered_path));
        EXPECT_EQ(h_.store->peek().project.settings.name, c.offered_name);
        EXPECT_TRUE(h_.store->peek().unsaved_changes) << "a recovered show is unsaved";
        EXPECT_TRUE(has_unsaved_changes(*h_.store));
        // The recovered show is the new autosave, written under its own path; the kept pair goes
        // once that write is done.
        drain_writer();
        EXPECT_NE(read_text(at("autosave.tvproject")).find(c.offered_cue), std::string::npos);
        EXPECT_EQ(read_text(at("autosave.path")), c.offered_path);
        EXPECT_FALSE(fs::exists(at("autosave.kept.tvproject")));
        EXPECT_FALSE(fs::exists(at("autosave.kept.path")));
    }
}

TEST_F(Recovery, AnUnreadableAutosaveIsSetAsideAndReportedOnce) {
    write_text(at("autosave.tvproject"), "<tolvane><cue");
    write_text(at("autosave.path"), "/shows/broken.tvproject");
    build_store();
    start();
    ASSERT_TRUE(open_shows(last_show()));
    std::vector<std::string> reports;
    for (const auto& n : h_.store->peek().notifications) {
        if (n.text.starts_with("Unsaved changes from the last run could not be read; the file was kept as ")) reports.push_back(n.text);
    }
    ASSERT_EQ(reports.size(), 1u);
    const std::string kept_as = reports.front().substr(reports.front().find(autosave_dir().string()));
    EXPECT_TRUE(fs::exists(kept_as)) << kept_as;
    EXPECT_TRUE(kept_as.ends_with(".tvproject"));
    EXPECT_FALSE(fs::exists(at("autosave.kept.tvproject")));
}

TEST_F(Recovery, WithAutosaveOffNothingIsTouchedAndNothingAsked) {
    write_text(at("autosave.tvproject"), show_text("other copy"));
    write_text(at("autosave.path"), "/shows/other.tvproject");
    build_store(/*autosave_available=*/false);
    start();
    EXPECT_FALSE(asked());
    ASSERT_TRUE(open_shows(last_show()));
    EXPECT_EQ(read_text(at("autosave.tvproject")), show_text("other copy"));
    EXPECT_FALSE(fs::exists(at("autosave.kept.tvproject")));
}

TEST_F(Recovery, WithoutAnyCandidateANewProjectOpens) {
    build_store();
    h_.store->settings().update([](settings::Settings& s) { s.last_project.reset(); });
    h_.store->cues().write({make_cue("left over")});
    start();
    EXPECT_FALSE(asked());
    EXPECT_TRUE(h_.store->peek().project.cues.empty());
    EXPECT_EQ(h_.store->peek().project.settings.name, "New Project");
}

TEST_F(Recovery, AnswersTable) {
    struct Case {
        const char* name;
        std::optional<AlertChoice> choice;  // none: the question is replaced by another alert
        bool kept_pair_stays;
        std::string open_question;  // the save question that comes next, if any
        std::string then_shows;     // first cue once everything settled
    };
    const Case cases[] = {
        // Discard: the kept pair goes and the start-up show opens (the built-in one is saved:
        // no save question).
        {"Discard", AlertChoice::Second, false, "", "last"},
        // Escape: asked again at the next start; the start-up show opens meanwhile.
        {"Escape", AlertChoice::Cancel, true, "", "last"},
        // Replaced without an answer: nothing happens, not even the open.
        {"replaced", std::nullopt, true, "", "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        write_text(at("autosave.tvproject"), show_text("gala"));
        write_text(at("autosave.path"), "/shows/gala.tvproject");
        build_store();
        start();
        ASSERT_TRUE(asked());
        if (c.choice) {
            answer(*c.choice);
            ASSERT_TRUE(open_shows(last_show()));
        } else {
            (void)show_ok_alert(alert(), "Something else", "");
            run_until([] { return false; }, std::chrono::milliseconds(100), 50);
            EXPECT_EQ(h_.store->peek().project_path, fs::path());
        }
        EXPECT_EQ(first_cue(), c.then_shows);
        EXPECT_EQ(fs::exists(at("autosave.kept.tvproject")), c.kept_pair_stays);
        EXPECT_EQ(fs::exists(at("autosave.kept.path")), c.kept_pair_stays);
    }
}

TEST_F(Recovery, RecoverWithACommandLineShowAsksToSaveTheRecoveredShowFirst) {
    write_text(at("autosave.tvproject"), show_text("gala"));
    write_text(at("autosave.path"), (shows() / "gala.tvproject").string());
    const fs::path given = shows() / "given.tvproject";
    write_text(given, show_text("given"));
    build_store();
    start({given.string()});
    ASSERT_TRUE(asked());
    answer(AlertChoice::Confirm);
    ASSERT_TRUE(run_until([&] { return shown().open && shown().title == "Open Project"; }));
    EXPECT_EQ(first_cue(), "gala") << "the recovered show is in place behind the question";
    EXPECT_EQ(shown().message, "Do you wish to save your current project?");
    answer(AlertChoice::Second);  // Don't Save
    ASSERT_TRUE(open_shows(given));
    EXPECT_EQ(first_cue(), "given");
}

// Started with the file the recovered show belongs to (a double-click on it after a crash):
// Recover leaves the recovered show open and asks nothing more, where opening that file again
// would offer "Don't Save" and revert to the file on disk.
TEST_F(Recovery, RecoverWithTheRecoveredShowsOwnFileOpensNothingMore) {
    const fs::path gala = shows() / "gala.tvproject";
    write_text(gala, show_text("gala on disk"));
    write_text(at("autosave.tvproject"), show_text("gala"));
    write_text(at("autosave.path"), gala.string());
    build_store();
    start({gala.string()});
    ASSERT_TRUE(asked());
    answer(AlertChoice::Confirm);
    ASSERT_TRUE(open_shows(gala));
    run_until([] { return false; }, std::chrono::milliseconds(100), 20);
    EXPECT_FALSE(shown().open) << "asked: " << shown().title;
    EXPECT_EQ(first_cue(), "gala") << "the recovered show stays";
}

TEST_F(Recovery, RecoverResolvesMediaAgainstTheStoredProjectsFolder) {
    const fs::path project_file = shows() / "gala.tvproject";
    write_text(shows() / "audio" / "intro.wav", "RIFF");
    project::Project p = show("gala");
    Track track;
    AudioTrack audio;
    audio.path = "audio/intro.wav";  // relative: only the show's own folder makes it a file
    track.kind = audio;
    p.cues.front().tracks.push_back(track);
    write_text(at("autosave.tvproject"), project::project_to_xml(p, std::nullopt));
    write_text(at("autosave.path"), project_file.string());
    build_store();
    start();
    ASSERT_TRUE(asked());
    answer(AlertChoice::Confirm);
    ASSERT_TRUE(run_until([&] { return h_.store->peek().project_path == project_file; }));
    const auto* restored = h_.store->peek().project.cues.at(0).tracks.at(0).audio();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(fs::path(restored->path), shows() / "audio" / "intro.wav");
}

// A save of the kept show killed mid-write left its temporary file beside it. Recover puts the
// show in place without opening its file, so the start itself removes what a dead writer left,
// and leaves what a running desk (here a forked copy of this program) may still be writing.
TEST_F(Recovery, TheStartRemovesWhatAKilledSaveOfTheOfferedShowLeft) {
    const fs::path project_file = shows() / "big.tvproject";
    write_text(project_file, show_text("big"));
    write_text(at("autosave.tvproject"), show_text("big edited"));
    write_text(at("autosave.path"), project_file.string());
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    struct RunningCopy {
        pid_t pid = ::fork();
        RunningCopy() {
            if (pid == 0) {
                for (;;) ::pause();
            }
        }
        ~RunningCopy() {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
        }
    } copy;
    const pid_t running = copy.pid;
    ASSERT_GT(running, 0);
    const fs::path left = shows() / ("big.tvproject." + std::to_string(dead) + ".0.tmp");
    const fs::path theirs = shows() / ("big.tvproject." + std::to_string(running) + ".0.tmp");
    write_text(left, std::string(4096, 'x'));
    write_text(theirs, std::string(4096, 'y'));

    build_store();
    start();
    ASSERT_TRUE(asked());
    EXPECT_TRUE(run_until([&] { return !fs::exists(left); })) << "waited for a dead writer's file to go at start";
    EXPECT_TRUE(fs::exists(theirs)) << "another running desk's file stays";
    answer(AlertChoice::Confirm);
    ASSERT_TRUE(run_until([&] { return h_.store->peek().project_path == project_file; }));
    EXPECT_EQ(first_cue(), "big edited");
    EXPECT_TRUE(fs::exists(theirs));
}

// The recovery question and the other start-up alerts: none replaces another.
TEST_F(Recovery, TheQuestionWaitsForAnOpenAlertAndOutlastsTheStartUpUpdateCheck) {
    write_text(at("autosave.tvproject"), show_text("gala"));
    write_text(at("autosave.path"), "/shows/gala.tvproject");
    build_store();
    (void)show_ok_alert(alert(), "Earlier", "an alert that was up first");
    start({}, {}, /*wait=*/false);
    EXPECT_EQ(shown().title, "Earlier") << "not replaced";
    run_until([] { return false; }, std::chrono::milliseconds(100), 20);
    EXPECT_EQ(shown().title, "Earlier");
    answer(AlertChoice::Confirm);
    ASSERT_TRUE(run_until([&] { return asked(); }));

    // The background update check fails (a refused connection on this machine) while the question is up.
    ::setenv("TOLVANE_SERVER_URL", "http://127.0.0.1:9", 1);
    auto check = h_.executor.spawn(tolvane::ui::windows::check_for_updates(*h_.store, alert(), false, tolvane::ui::windows::UpdateSetup{}));
    const bool finished = run_until([&] { return check.is_finished(); });
    ::unsetenv("TOLVANE_SERVER_URL");
    ASSERT_TRUE(finished);
    EXPECT_TRUE(asked()) << "still the recovery question";
    answer(AlertChoice::Confirm);
    ASSERT_TRUE(run_until([&] { return first_cue() == "gala"; }));
    EXPECT_EQ(h_.store->peek().project_path, fs::path("/shows/gala.tvproject"));
}

TEST(StartUpPath, ExplicitStartUpPathTable) {
    const fs::path dir = fs::temp_directory_path() / ("startup-path-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    fs::create_directories(dir / "folder.tvproject");
    write_text(dir / "show.tvproject", "x");
    fs::create_symlink(dir / "folder", dir / "link-to-folder");
    fs::create_symlink(dir / "show.tvproject", dir / "link-to-show");
    const std::string show = (dir / "show.tvproject").string();
    struct Case {
        const char* name;
        std::vector<fs::path> pending;
        std::vector<std::string> arguments;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"the last pending path wins", {"/a.tvproject", "/b.tvproject"}, {show}, fs::path("/b.tvproject")},
        {"a file on the command line", {}, {show}, fs::path(show)},
        {"a folder is no file", {}, {(dir / "folder").string()}, std::nullopt},
        {"a link to a folder is no file", {}, {(dir / "link-to-folder").string()}, std::nullopt},
        {"a link to a file is followed", {}, {(dir / "link-to-show").string()}, dir / "link-to-show"},
        // Named as a show: opening it says what is wrong, rather than another show opening.
        {"a missing show", {}, {(dir / "gone.tvproject").string()}, dir / "gone.tvproject"},
        {"a folder named as a show", {}, {(dir / "folder.tvproject").string()}, dir / "folder.tvproject"},
        {"a missing file not named as a show", {}, {(dir / "gone.txt").string()}, std::nullopt},
        {"the second argument is never looked at", {}, {(dir / "gone.txt").string(), show}, std::nullopt},
        {"nothing", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(main_window::explicit_startup_path(c.pending, c.arguments), c.expected);
    }
    // A relative argument is made absolute against the current folder.
    const fs::path here = fs::current_path();
    fs::current_path(dir);
    const auto relative = main_window::explicit_startup_path({}, {"show.tvproject"});
    fs::current_path(here);
    EXPECT_EQ(relative, fs::path(show));
    fs::remove_all(dir);
}

}  // namespace

// The question says which show the changes belong to, how old they are, and where copies left
// from earlier crashes are kept.
TEST(RecoveryQuestion, NamesTheShowTheCopysAgeAndTheOlderCopies) {
    const auto now = std::chrono::system_clock::from_time_t(1'800'000'000);
    const struct {
        const char* show;
        std::optional<std::chrono::seconds> age;
        std::vector<fs::path> older;
        std::string expected;
    } cases[] = {
        {"/shows/gala.tvproject", std::chrono::seconds(20), {},
         "The last run ended with unsaved changes to /shows/gala.tvproject, autosaved less than a minute ago. Recover them?"},
        {"/shows/gala.tvproject", std::chrono::minutes(1), {"/c/autosave.kept-2.tvproject"},
         "The last run ended with unsaved changes to /shows/gala.tvproject, autosaved 1 minute ago. Recover them? An older "
         "copy is kept as /c/autosave.kept-2.tvproject."},
        {"", std::chrono::hours(50), {"/c/autosave.kept-2.tvproject", "/c/autosave.kept-3.tvproject", "/c/autosave.kept-4.tvproject"},
         "The last run ended with unsaved changes to a show that was never saved, autosaved 2 days ago. Recover them? Older "
         "copies are kept as /c/autosave.kept-2.tvproject, /c/autosave.kept-3.tvproject and /c/autosave.kept-4.tvproject."},
        {"/shows/gala.tvproject", std::nullopt, {}, "The last run ended with unsaved changes to /shows/gala.tvproject. Recover them?"},
    };
    for (const auto& c : cases) {
        main_window::RecoveryCandidate candidate{{}, c.show, std::nullopt, c.older};
        if (c.age) candidate.written = now - *c.age;
        EXPECT_EQ(main_window::recovery_message(candidate, now), c.expected);
    }
}
