/*
 * Drives the quit handler through close requests and checks what it refuses, asks, closes and
 * winds down. A busy alert refuses a request, unsaved changes raise the Exit question, and only a
 * quit that goes ahead closes the secondary windows and runs the wind-down steps up to exit. The
 * fixture replaces those steps with recorders, while project and autosave files are real. The
 * secondary window list and the two busy flags are global, so they are reset around each test and
 * set up again for the table rows that use them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/settings/settings_file.hpp"
#include "engine/state/snapshots.hpp"
#include "lifecycle_harness.hpp"
#include "support/recording_sink.hpp"
#include "ui/windows/main/quit.hpp"
#include "ui/windows/main/quit_state.hpp"

using namespace lifecycle_test;
using namespace std::chrono_literals;
namespace main_window = tolvane::ui::windows::main;

namespace {

class Quit : public Lifecycle {
protected:
    void SetUp() override {
        Lifecycle::SetUp();
        // Saves go through the real atomic writer, because the answer table reads the project
        // files back from disk.
        base_services_.write_file = &engine::settings::write_file_atomically;
        use_real_autosave();
        // The show counts as saved at the start, so the Exit question appears only after a test
        // edits it.
        mark_project_saved(*h_.store);
        main_window::secondary_window_ids().clear();
        main_window::edit_cue_busy().store(false);
        main_window::multitrack_busy().store(false);
        make_handler();
    }
    void TearDown() override {
        main_window::edit_cue_busy().store(false);
        main_window::multitrack_busy().store(false);
        main_window::secondary_window_ids().clear();
        // The handler was built on the harness's store and its callbacks point to this fixture, so
        // it goes before the base class tears its part down.
        handler_.reset();
        Lifecycle::TearDown();
    }

    void make_handler() {
        main_window::QuitDependencies deps;
        deps.close_window = [this](webview_shell::WindowId id) { closed_windows_.push_back(id); };
        deps.spawn = [this](runtime::Task<void> task) { spawn_in_scope(std::move(task)); };
        auto& steps = deps.steps;
        steps.append_to_today_log = [this](std::string_view text) { steps_.push_back("today's log: " + std::string(text)); };
        steps.cancel_export = [this] {
            steps_.push_back("cancel export");
            // A filled result, even with a null job inside, lets the wait step show that it was
            // given what the cancel step returned.
            return std::optional(engine::exporting::CancelledJob{nullptr, std::chrono::steady_clock::now()});
        };
        steps.wait_export_finished = [this](std::optional<engine::exporting::CancelledJob> job) {
            steps_.push_back(job ? "wait for the cancelled job" : "wait for nothing");
        };
        steps.flush_settings = [this] { steps_.push_back("flush settings"); };
        steps.close_network_midi_sessions = [this] { steps_.push_back("network MIDI goodbye"); };
        steps.announce_link_shutdown = [this] { steps_.push_back("audio link goodbye"); };
        // Only noted, so the test process lives on and anything run after exit would show up as a
        // later entry.
        steps.exit = [this](int code) { steps_.push_back("exit " + std::to_string(code)); };
        handler_ = std::make_unique<main_window::QuitHandler>(*h_.store, alert(), std::move(deps));
    }

    // One close request; the window never closes by itself.
    void request() { EXPECT_FALSE(handler_->request_quit()); }
    // Exit must be the last step: another one recorded after it makes this false.
    bool exited() const { return !steps_.empty() && steps_.back() == "exit 0"; }
    bool asked() const { return shown().open && shown().title == "Exit"; }
    // The condition never holds, so the whole time limit is used up; this gives late steps the
    // chance to appear.
    void settle() { run_until([] { return false; }, 10ms, 100); }

    // An edited show whose autosave pair is on disk.
    void edit_and_autosave(const std::string& name) {
        // Writing the cues makes the show differ from its saved state. Draining the writer then
        // puts the autosave on disk before the request, so that finding it gone later proves the
        // quit removed it.
        h_.store->cues().write({make_cue(name)});
        schedule_autosave(*h_.store);
        drain_writer();
        ASSERT_TRUE(fs::exists(at("autosave.tvproject")));
    }
    bool autosave_pair_left() {
        drain_writer();  // whatever was handed over is on disk now
        return fs::exists(at("autosave.tvproject")) || fs::exists(at("autosave.path"));
    }

    std::unique_ptr<main_window::QuitHandler> handler_;
    std::vector<webview_shell::WindowId> closed_windows_;
    std::vector<std::string> steps_;
};

TEST_F(Quit, WithNothingUnsavedClosesTheSecondaryWindowsDropsTheAutosaveAndWindsDownInOrder) {
    // Plays the leftovers of an earlier run: with nothing unsaved, quitting must remove the pair
    // even though this run did not write it.
    write_text(at("autosave.tvproject"), show_text("stale"));
    write_text(at("autosave.path"), "");
    main_window::secondary_window_ids() = {7, 9};
    request();
    EXPECT_EQ(closed_windows_, (std::vector<webview_shell::WindowId>{7, 9}));
    EXPECT_TRUE(main_window::secondary_window_ids().empty());
    EXPECT_FALSE(shown().open) << "no question";
    // Comparing the whole list checks the order and also that nothing runs twice.
    EXPECT_EQ(steps_, (std::vector<std::string>{"today's log: INFO quit", "cancel export", "wait for the cancelled job",
                                                "flush settings", "network MIDI goodbye", "audio link goodbye", "exit 0"}));
    EXPECT_FALSE(autosave_pair_left()) << "the next start offers nothing";
}

// Each row: who shows a busy alert, and the close requests (seconds after the first) with
// whether each one goes on to quit.
TEST_F(Quit, BusyRefusalTable) {
    enum class Busy { MainAlert, EditCue, Multitrack, Nothing };
    struct Request {
        runtime::Duration at;
        bool quits;
    };
    struct Case {
        const char* name;
        Busy busy;
        std::vector<Request> requests;
    };
    // A repeated request quits only when less than 5 s have passed since the last refusal: 4999 ms
    // goes through, 5 s is refused. That second refusal starts a new 5 s, so the request at 7 s,
    // being 2 s after it, quits.
    const Case cases[] = {
        {"busy alert, again 2 s later", Busy::MainAlert, {{0s, false}, {2s, true}}},
        {"busy alert, again just under 5 s later", Busy::MainAlert, {{0s, false}, {4999ms, true}}},
        {"busy alert, again 5 s later", Busy::MainAlert, {{0s, false}, {5s, false}, {7s, true}}},
        {"busy alert, again 6 s later restarts the window", Busy::MainAlert, {{0s, false}, {6s, false}, {8s, true}}},
        {"Edit Cue busy", Busy::EditCue, {{0s, false}, {3s, true}}},
        {"Add Multitrack busy", Busy::Multitrack, {{0s, false}, {1s, true}}},
        {"nothing busy", Busy::Nothing, {{0s, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        test_support::RecordedLog log;
        if (c.busy == Busy::MainAlert) {
            show_busy_alert(alert(), "Exporting", "Writing the archive");
            set_alert_message(alert(), "12 of 40 files");
        }
        if (c.busy == Busy::EditCue) main_window::edit_cue_busy().store(true);
        if (c.busy == Busy::Multitrack) main_window::multitrack_busy().store(true);
        main_window::secondary_window_ids() = {4};
        const runtime::TimePoint first = h_.clock.now();
        int refusals = 0;
        for (const auto& r : c.requests) {
            SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(r.at).count());
            // Request times count from the first one, so the time settle() has already used is
            // taken off.
            runtime::testing::advance(h_.executor, h_.clock, first + r.at - h_.clock.now());
            request();
            settle();
            EXPECT_EQ(exited(), r.quits);
            if (!r.quits) {
                ++refusals;
                // The text is stored in the main window's alert even when that alert is not the
                // busy one (then only the log line shows it).
                EXPECT_EQ(shown().message, main_window::quit_refused_text);
                EXPECT_EQ(shown().message_html, std::nullopt) << "the progress text does not hide it";
                EXPECT_EQ(closed_windows_.size(), 0u) << "a refused request closes nothing";
            }
        }
        // One line is expected for each refusal and none for the request that quits.
        int logged = 0;
        for (const auto& line : log->lines()) {
            logged += line.level == core::log::Level::Info && line.target == "Tolvane::ui::windows::main" &&
                      line.text == "quit refused: busy alert is up";
        }
        EXPECT_EQ(logged, refusals);
        EXPECT_EQ(closed_windows_, (std::vector<webview_shell::WindowId>{4}));
        main_window::edit_cue_busy().store(false);
        main_window::multitrack_busy().store(false);
        closed_windows_.clear();
        steps_.clear();
        make_handler();
    }
}

// With unsaved changes: the "Exit" question and what each answer leaves behind.
TEST_F(Quit, UnsavedChangesAnswersTable) {
    struct Case {
        const char* name;
        bool saved_before;                             // the show has a file
        std::optional<AlertChoice> choice;              // none: the alert is replaced
        std::optional<const char*> dialog_answer;       // the save dialog (never-saved shows)
        bool quits;
        bool file_written;
        bool autosave_left;
        bool slow_write = false;  // the write outlasts the store's quick-save limit
    };
    // Quitting after Save writes the file and drops the autosave; Don't Save drops the autosave
    // but leaves the file as it was. Whenever no quit follows, the autosave stays, because it is
    // then the only copy of the edits on disk.
    const Case cases[] = {
        {"Save a show with a file", true, AlertChoice::Confirm, std::nullopt, true, true, false},
        {"Save a show with a file, slowly", true, AlertChoice::Confirm, std::nullopt, true, true, false, true},
        {"Save a never-saved show, file chosen", false, AlertChoice::Confirm, "chosen.tvproject", true, true, false},
        {"Save a never-saved show, dialog cancelled", false, AlertChoice::Confirm, std::nullopt, false, false, true},
        {"Don't Save", true, AlertChoice::Second, std::nullopt, true, false, false},
        {"Cancel", true, AlertChoice::Cancel, std::nullopt, false, false, true},
        {"replaced without an answer", true, std::nullopt, std::nullopt, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        const fs::path own_file = shows() / "gala.tvproject";
        const fs::path chosen = shows() / "chosen.tvproject";
        fs::create_directories(shows());
        if (c.saved_before) {
            write_text(own_file, show_text("gala"));
            // The path is set without opening the file, then the state is marked saved, so the
            // later edit is the only unsaved change.
            h_.store->root().update([&](GlobalStore& g) { g.project_path = own_file; });
            mark_project_saved(*h_.store);
        }
        const std::string on_disk_before = c.saved_before ? read_text(own_file) : "";
        h_.dialog.answers.clear();
        // An empty answer stands for a cancelled dialog; it is also queued in rows that expect no
        // dialog.
        h_.dialog.answers.push_back(c.dialog_answer ? std::optional(shows() / *c.dialog_answer) : std::nullopt);
        main_window::secondary_window_ids() = {3};
        if (c.slow_write) {
            // Real time while the virtual clock runs on: seconds pass for the store.
            h_.store->services().write_file = [](const fs::path& path, std::string_view text) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return engine::settings::write_file_atomically(path, text);
            };
        }
        edit_and_autosave("edited");
        request();
        // No time is run between the request and this check, so the question has to be up when the
        // request returns.
        ASSERT_TRUE(asked());
        EXPECT_EQ(shown().message, "Do you wish to save your current project?");
        EXPECT_EQ(shown().confirm_label, "Save");
        EXPECT_EQ(shown().second_label, std::optional<std::string>("Don't Save"));
        EXPECT_TRUE(shown().cancellable);
        EXPECT_TRUE(closed_windows_.empty()) << "the question comes before any window closes";
        EXPECT_TRUE(steps_.empty());
        // A row without a choice puts another alert in place of the question, which ends it
        // without any answer.
        if (c.choice) {
            alert_respond(alert(), *c.choice);
        } else {
            (void)show_ok_alert(alert(), "Something else", "");
        }
        // Rows that must not quit run on to a limit, so a late exit would be caught; the others
        // stop at the exit.
        run_until([&] { return exited(); }, 10ms, c.quits ? 0 : 300);
        EXPECT_EQ(exited(), c.quits);
        // Only an answer that quits takes the windows; otherwise they stay, and stay listed for
        // the next quit.
        EXPECT_EQ(closed_windows_, c.quits ? std::vector<webview_shell::WindowId>{3} : std::vector<webview_shell::WindowId>{});
        EXPECT_EQ(main_window::secondary_window_ids(),
                  c.quits ? std::vector<webview_shell::WindowId>{} : std::vector<webview_shell::WindowId>{3});
        const fs::path written = c.saved_before ? own_file : chosen;
        const std::string on_disk = fs::exists(written) ? read_text(written) : "";
        // The cue name serves as the mark of the edited show. For a never-saved show whose dialog
        // was cancelled the chosen file does not exist, so the text is empty and the mark is
        // missing.
        EXPECT_EQ(on_disk.find("edited") != std::string::npos, c.file_written) << on_disk;
        if (!c.file_written && c.saved_before) {
            EXPECT_EQ(on_disk, on_disk_before);
        }
        EXPECT_EQ(autosave_pair_left(), c.autosave_left);
        if (!c.quits) {
            EXPECT_TRUE(has_unsaved_changes(*h_.store)) << "the changes stay";
        }
        steps_.clear();
        closed_windows_.clear();
        make_handler();
    }
}

// The second request puts up a new question in place of the first, whose reply is then never
// given. Counting matters here: exited() looks at the last step alone and would miss a second
// exit.
TEST_F(Quit, ASecondRequestAsksAgainAndOneAnswerQuitsOnce) {
    edit_and_autosave("edited");
    request();
    ASSERT_TRUE(asked());
    const auto first_reply = shown().reply;
    request();
    ASSERT_TRUE(asked());
    EXPECT_NE(shown().reply, first_reply) << "a fresh reply channel";
    alert_respond(alert(), AlertChoice::Second);
    settle();
    EXPECT_EQ(std::count(steps_.begin(), steps_.end(), "exit 0"), 1);
}

}  // namespace

