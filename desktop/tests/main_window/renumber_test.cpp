/*
 * Drives the renumber question from start to finish: a spawned task shows it in the shared alert,
 * the test answers or replaces that alert, and the cue numbers and the next-number counter are
 * compared afterwards. The fixture sets both up first, since the outcome depends on the list order
 * as well as on the counter.
 */
#include <gtest/gtest.h>

#include "engine/state/cue_list.hpp"
#include "keys_harness.hpp"
#include "ui/windows/main/renumber.hpp"

namespace main_window_test {
namespace {

using state::AlertChoice;

struct Renumber : ::testing::Test {
    KeysRig rig;

    // Makes one cue per number with ids "a", "b" and so on, then overwrites the numbers: {5, 2, 9}
    // gives a=5, b=2, c=9. The counter is set apart from them, so an empty list can still have a
    // high one.
    void set_numbers(std::vector<std::uint32_t> numbers, std::uint32_t counter) {
        std::string ids;
        for (std::size_t i = 0; i < numbers.size(); ++i) ids += static_cast<char>('a' + i);
        rig.set_cues(ids);
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            rig.store().cue(i).update([&](tolvane::engine::Cue& c) { c.number = numbers[i]; });
        }
        rig.store().project().update([&](auto& p) { p.next_cue_number = counter; });
    }
    std::vector<std::uint32_t> numbers() {
        std::vector<std::uint32_t> out;
        for (const auto& c : rig.store().peek().project.cues) out.push_back(c.number);
        return out;
    }
    // The question as shown, then the answer given (none: the alert is replaced by another).
    std::string ask(std::optional<AlertChoice> answer) {
        auto task = rig.h.executor.spawn(main::confirm_renumber_cues(rig.store(), rig.alert));
        rig.settle();
        const auto& a = rig.alert.peek();
        // Copied out before the answer, because the reference follows the live alert and would
        // show its later state.
        std::string shown = a.title + " / " + a.message + " / " + a.confirm_label + (a.cancellable ? " + Cancel" : "");
        if (answer) {
            state::alert_respond(rig.alert, *answer);
        } else {
            (void)state::show_ok_alert(rig.alert, "Other", "replaces it");
        }
        rig.settle();
        // The task has to end in either case; a replaced question must not leave it waiting for an
        // answer that cannot come.
        EXPECT_TRUE(task.is_finished());
        return shown;
    }
};

TEST_F(Renumber, ConfirmGivesListOrderNumbersAndTheNextCueFollows) {
    set_numbers({5, 2, 9}, 9);
    EXPECT_EQ(ask(AlertChoice::Confirm),
              "Renumber Cues / Renumber all cues 1, 2, 3\u2026 in their current list order? / Renumber + Cancel");
    // Numbers follow the position in the list, not the old values: ranking 5, 2, 9 by size would
    // give 2, 1, 3.
    EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(state::next_cue_number(rig.store()), 4u);
}

TEST_F(Renumber, EmptyListResetsTheCounter) {
    set_numbers({}, 12);
    ask(AlertChoice::Confirm);
    EXPECT_EQ(state::next_cue_number(rig.store()), 1u);
}

TEST_F(Renumber, AnythingButConfirmChangesNothing) {
    // Second is a choice this question does not offer, and the empty entry stands for the replaced
    // alert. Both must count as a no.
    for (std::optional<AlertChoice> answer : {std::optional(AlertChoice::Cancel), std::optional(AlertChoice::Second),
                                              std::optional<AlertChoice>()}) {
        set_numbers({5, 2, 9}, 9);
        ask(answer);
        EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{5, 2, 9}));
        EXPECT_EQ(rig.store().peek().project.next_cue_number, 9u);
        // An alert left open would hold back the question of the next round.
        state::close_alert(rig.alert);
    }
}

TEST_F(Renumber, QuestionWaitsForAnOpenAlertInsteadOfReplacingIt) {
    set_numbers({5, 2}, 5);
    auto recovery = state::show_alert(rig.alert, state::AlertQuestion{"Recover Changes", "Recover them?", "Recover", std::string("Discard"),
                                                                          state::AlertButtonStyle::Submit, false, std::nullopt});
    auto task = rig.h.executor.spawn(main::confirm_renumber_cues(rig.store(), rig.alert));
    // Two seconds pass with the first alert unanswered, and it must still be the one on screen.
    rig.settle(std::chrono::seconds(2));
    EXPECT_EQ(rig.alert.peek().title, "Recover Changes");
    state::alert_respond(rig.alert, AlertChoice::Second);
    rig.settle(std::chrono::seconds(1));
    EXPECT_EQ(rig.alert.peek().title, "Renumber Cues");
    state::alert_respond(rig.alert, AlertChoice::Confirm);
    rig.settle();
    EXPECT_TRUE(task.is_finished());
    EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{1, 2}));
}

}  // namespace
}  // namespace main_window_test
