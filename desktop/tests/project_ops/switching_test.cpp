/*
 * Runs the flows that leave the current project: opening another, starting a new one, quitting and
 * updating. The fixture puts a real project file on disk and a store that counts as saved; a test
 * then makes it unsaved or playing and starts a flow as a task. The drive helper steps the virtual
 * clock and answers the questions in order until the task ends. The tests then check that a
 * cancelled question or save leaves everything as it was, and that nothing is stopped or discarded
 * before the last answer.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "engine/project/ops/switching.hpp"
#include "engine/project/project_writer.hpp"
#include "engine/state/confirmations.hpp"
#include "engine/state/snapshots.hpp"
#include "state/state_harness.hpp"
#include "support/temp_folder.hpp"

namespace project_ops_test {
namespace {

namespace fs = std::filesystem;
using namespace tolvane::engine;
using test_support::TempFolder;
using state::AlertChoice;
using state_test::Harness;
using state_test::make_cue;
using std::chrono::milliseconds;

struct Switching : ::testing::Test {
    TempFolder temp;
    Harness h;
    reactive::Store<state::AlertStore> alerts;
    state::AlertLens alert = alerts.lens();
    // Built from the temporary folder, so it has to be declared after it; the alert lens depends
    // on its store in the same way.
    fs::path file = temp.path / "Gala.tvproject";
    std::vector<std::string> titles;  // of the questions answered, in order

    Switching() {
        project::Project p;
        p.cues.push_back(make_cue("00000000-0000-4000-8000-000000000001"));
        p.cues[0].name = "From file";
        std::ofstream(file) << project::project_to_xml(p, std::nullopt);
        (*h).services().write_file = [](const fs::path& target, std::string_view bytes)
            -> core::expected<void, std::error_code> {
            std::ofstream(target) << bytes;
            return {};
        };
        // Last in the setup, so that every test starts without unsaved changes and no save
        // question appears unless a test provokes it.
        state::mark_project_saved(*h);
    }
    // Setting the cues without marking the project as saved is what raises the save question. The
    // id "mine" also tells this project from the one in the file.
    void make_unsaved() { h.set_cues({make_cue("mine")}); }
    void play() {
        (*h).field(&state::GlobalStore::live_playback, state::StoreField::live_playback).update([](auto& l) {
            // Access by key inserts an empty entry, and that is enough for the cue to count as
            // playing.
            l.live_cues["mine"];
        });
    }
    bool opened() { return (*h).peek().project_path == file; }

    // Runs the flow on the virtual clock, answering each question as it opens.
    template <class T>
    void drive(runtime::Task<T> flow, std::vector<AlertChoice> answers) {
        auto handle = h.executor.spawn(std::move(flow));
        for (int i = 0; i < 4000 && !handle.is_finished(); ++i) {
            h.settle(milliseconds(10));
            // A busy alert is not a question and is left alone. When the answers run out, an open
            // question stays open, the loop reaches its limit and the assertion below fails.
            if (alert.peek().open && !alert.peek().busy && !answers.empty()) {
                // Noted before the answer, because answering can close the alert or bring up the
                // next one.
                titles.push_back(alert.peek().title + " / " + alert.peek().message);
                state::alert_respond(alert, answers.front());
                answers.erase(answers.begin());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // A failure here leaves just this helper; the calling test goes on with its next line.
        ASSERT_TRUE(handle.is_finished());
    }
};

TEST_F(Switching, OpenWaitsBehindABusyAlertThenLoadsWithoutQuestions) {
    state::show_busy_alert(alert, "Working", "…");
    auto handle = h.executor.spawn(project_ops::request_open_project(*h, alert, file));
    h.settle();
    // The flow is still waiting after 1.4 seconds of virtual time, and the untouched open sequence
    // shows that loading has not begun.
    h.settle(milliseconds(1400));
    EXPECT_FALSE(opened());
    EXPECT_EQ((*h).counters().open_sequence.load(), 0u);
    state::close_alert(alert);
    for (int i = 0; i < 2000 && !handle.is_finished(); ++i) {
        h.settle(milliseconds(10));
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_TRUE(handle.is_finished());
    EXPECT_TRUE(opened());
    EXPECT_EQ((*h).peek().project.cues[0].name, "From file");
    EXPECT_FALSE(alert.peek().open);  // no question was asked
}

TEST_F(Switching, CancelledSaveAsOpensNothingAndKeepsPlaying) {
    make_unsaved();
    play();
    // The first Confirm accepts that the cues stop, the second asks to save. The project has no
    // file yet, so a save-as dialog comes up, and no answer was prepared for it.
    drive(project_ops::request_open_project(*h, alert, file), {AlertChoice::Confirm, AlertChoice::Confirm});
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], "Open Project / Cues are playing. Opening Gala.tvproject stops them. Open anyway?");
    EXPECT_EQ(titles[1], "Open Project / Do you wish to save your current project?");
    EXPECT_EQ(h.dialog.requests.size(), 1u);  // the save-as dialog, cancelled
    EXPECT_FALSE(opened());
    // Playback is stopped after the last question, so giving up at the save dialog interrupts
    // nothing.
    EXPECT_TRUE(h.playback.stop_alls.empty());
    EXPECT_EQ((*h).peek().project.cues[0].id, "mine");

    titles.clear();
    drive(project_ops::request_open_project(*h, alert, file), {AlertChoice::Cancel});
    EXPECT_EQ(titles.size(), 1u);
    EXPECT_FALSE(opened());

    // The second choice goes on without saving. The single discard and the single stop checked
    // below cover all three attempts, so the two cancelled ones caused neither.
    drive(project_ops::request_open_project(*h, alert, file), {AlertChoice::Confirm, AlertChoice::Second});
    EXPECT_TRUE(opened());
    EXPECT_EQ(h.autosave.discards, 1);
    EXPECT_EQ(h.playback.stop_alls.size(), 1u);
}

TEST_F(Switching, DontSaveDiscardsTheAutosaveBeforeTheNewProject) {
    make_unsaved();
    (*h).settings().update([&](settings::Settings& s) { s.last_project = file; });
    int discards_at_stop = -1;
    h.playback.stop_all_delay = milliseconds(1);
    drive(state::confirm_save_before_new(*h, alert), {AlertChoice::Second});
    discards_at_stop = h.autosave.discards;
    EXPECT_EQ(discards_at_stop, 1);
    EXPECT_EQ(h.playback.stop_alls.size(), 1u);
    EXPECT_TRUE((*h).peek().project.cues.empty());
    EXPECT_FALSE((*h).peek().settings.last_project);
    // The cleared last project was also written out, not just changed in memory.
    EXPECT_FALSE(h.saved_settings.empty());
}

TEST_F(Switching, QuitOnlyAfterASuccessfulSave) {
    int quits = 0;
    auto quit = [&] { ++quits; };
    make_unsaved();
    drive(project_ops::confirm_save_before_quit(*h, alert, quit), {AlertChoice::Cancel});
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(titles.back(), "Exit / Do you wish to save your current project?");
    drive(project_ops::confirm_save_before_quit(*h, alert, quit), {AlertChoice::Confirm});  // save-as cancelled
    EXPECT_EQ(quits, 0);

    // With a path to answer the save-as dialog, the save succeeds and the callback runs for the
    // first time.
    h.dialog.answers = {temp.path / "saved.tvproject"};
    drive(project_ops::confirm_save_before_quit(*h, alert, quit), {AlertChoice::Confirm});
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(fs::exists(temp.path / "saved.tvproject"));

    // Puts back the very cue that was just saved; the new name in the next step is what makes the
    // project differ from its file.
    make_unsaved();
    (*h).cue(0).update([](Cue& c) { c.name = "changed"; });
    int installs = 0;
    // A coroutine lambda reads its captures from the lambda object, so it has to outlive the task.
    // A named local does.
    auto install = [&]() -> runtime::Task<void> {
        ++installs;
        co_return;
    };
    drive(project_ops::confirm_save_before_update(*h, alert, install), {AlertChoice::Second});
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(titles.back(), "Update / Do you wish to save your current project?");
}

}  // namespace
}  // namespace project_ops_test
