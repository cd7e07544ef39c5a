/*
 * Plays a scripted user against the update offer and checks which questions appear, whether the
 * installer runs and how many autosaves were discarded. The fixture opens the offer, hands its
 * reply to the task under test, then turns the loop and answers each question that opens until the
 * task ends. The installer only records that it was called and returns, so the state left behind
 * can be examined too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "engine/state/snapshots.hpp"
#include "keys_harness.hpp"
#include "ui/windows/main/update_prompts.hpp"

namespace main_window_test {
namespace {

using state::AlertChoice;

// Shares its name with the offer type in tolvane::ui::windows, which is why that one is written
// with its full namespace below.
struct UpdateOffer : ::testing::Test {
    KeysRig rig;
    std::vector<std::string> questions;  // title / message of each question answered
    std::string installs;                // "2.0 (discards 1)" per installer run

    UpdateOffer() {
        // Reports success without writing, so a save can complete and no file is touched.
        rig.store().services().write_file = [](const std::filesystem::path&, std::string_view)
            -> core::expected<void, std::error_code> { return {}; };
        state::mark_project_saved(rig.store());
    }

    main::InstallOffered installer() {
        return [this](api::UpdateInfo info) -> runtime::Task<void> {
            // The discard count is taken at the moment of the call: "discards 1" proves the
            // autosave was dropped before the installer ran, not after.
            installs += info.version_display + " (discards " + std::to_string(rig.h.autosave.discards) + ")";
            co_return;  // returned: the program was not restarted
        };
    }

    // Offers 2.0 and answers each question as it opens: the offer first. An empty optional
    // replaces the open question with another alert instead of answering it.
    void run(std::vector<std::optional<AlertChoice>> answers) {
        api::UpdateInfo info;
        info.version_display = "2.0";
        // The offer is opened here, not by the task, which receives only the reply to wait on.
        auto reply = state::show_alert(rig.alert, state::AlertQuestion{"Update available: 2.0", "", "Update", std::string("Later"),
                                                                       state::AlertButtonStyle::Plain, false, std::nullopt});
        auto task = rig.h.executor.spawn(main::answer_update_offer(
            rig.store(), rig.alert, tolvane::ui::windows::UpdateOffer{std::move(info), std::move(reply)}, installer()));
        // Bounded, so a task that waits for an answer that never comes ends in the assertion below
        // instead of hanging the test.
        for (int i = 0; i < 2000 && !task.is_finished(); ++i) {
            rig.settle(std::chrono::milliseconds(10));
            const auto& a = rig.alert.peek();
            if (a.open && !answers.empty()) {
                // Recorded before the answer is given, since answering may change the alert that
                // is being read.
                questions.push_back(a.title + " / " + a.message);
                if (answers.front()) {
                    state::alert_respond(rig.alert, *answers.front());
                } else {
                    (void)state::show_ok_alert(rig.alert, "Other", "replaces it");
                    // The replacing alert is closed as well, so it does not stay open into the
                    // next case.
                    state::close_alert(rig.alert);
                }
                // One answer per question, in order. A question too many stays open and
                // unanswered, and the task does not finish.
                answers.erase(answers.begin());
            }
            // A short wait in real time: a save does its file work on another thread, which the
            // loop's own clock does not move forward.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // A failure here leaves only this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(task.is_finished());
    }
};

TEST_F(UpdateOffer, AnswersLeadToTheInstallerOnlyWithUnsavedWorkSavedOrKnowinglyDropped) {
    // Ends in " / " because the offer has an empty message.
    const std::string offer = "Update available: 2.0 / ";
    const std::string save = "Update / Do you wish to save your current project?";
    struct Case {
        const char* name;
        bool unsaved;
        std::vector<std::optional<AlertChoice>> answers;
        std::vector<std::string> questions;
        std::string installs;
        int discards;
    };
    const std::vector<Case> cases = {
        {"Later", false, {AlertChoice::Second}, {offer}, "", 0},
        {"Escape", true, {AlertChoice::Cancel}, {offer}, "", 0},
        {"offer replaced", true, {std::nullopt}, {offer}, "", 0},
        // Nothing to lose: the autosave pair goes so the restarted program offers no recovery.
        {"Update, saved", false, {AlertChoice::Confirm}, {offer}, "2.0 (discards 1)", 1},
        {"Update, then Cancel", true, {AlertChoice::Confirm, AlertChoice::Cancel}, {offer, save}, "", 0},
        {"Update, then Don't Save", true, {AlertChoice::Confirm, AlertChoice::Second}, {offer, save},
         "2.0 (discards 1)", 1},
        // No path yet: Save asks for one, and the dialog is cancelled: no installation.
        {"Update, then Save cancelled", true, {AlertChoice::Confirm, AlertChoice::Confirm}, {offer, save}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        installs.clear();
        // The rig serves all cases, so the counter and both records start afresh each time;
        // otherwise the second installing case would report "discards 2".
        rig.h.autosave.discards = 0;
        state::mark_project_saved(rig.store());
        // Comes after the project was marked saved: the new cue is what makes it differ from the
        // saved state.
        if (c.unsaved) rig.set_cues("x");
        run(c.answers);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(installs, c.installs);
        EXPECT_EQ(rig.h.autosave.discards, c.discards);
        rig.set_cues("");
    }
}

TEST_F(UpdateOffer, InstallerThatReturnsAfterDontSaveLeavesTheWorkOpenAndAutosavedAgain) {
    rig.set_cues("ab");
    run({AlertChoice::Confirm, AlertChoice::Second});
    EXPECT_EQ(installs, "2.0 (discards 1)");
    // The user chose to drop the work, but the program is still running, so both cues and the
    // unsaved mark must survive.
    EXPECT_EQ(rig.cue_ids(), "ab");
    EXPECT_TRUE(rig.store().peek().unsaved_changes);
    EXPECT_EQ(rig.h.autosave.handed.size(), 1u) << "a new autosave of the unsaved project";
}

TEST_F(UpdateOffer, SaveWithAPathSavesThenInstalls) {
    rig.store().field(&state::GlobalStore::project_path, state::StoreField::project_path).write("/tmp/unused/Gala.tvproject");
    rig.set_cues("ab");
    // The same two answers as in the cancelled save above; with a path set, the save goes through
    // without asking for one.
    run({AlertChoice::Confirm, AlertChoice::Confirm});
    EXPECT_EQ(installs, "2.0 (discards 1)") << "the save itself clears the autosave pair";
    EXPECT_FALSE(state::has_unsaved_changes(rig.store()));
}

}  // namespace
}  // namespace main_window_test
