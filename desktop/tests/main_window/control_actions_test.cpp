/*
 * Runs the commands that reach the main window from OSC on a test desk and checks what is played
 * or stopped, where the selection ends up, and what is logged or told to the operator. The table
 * test spawns one command per case and settles the desk before it reads the results, because the
 * command runs as a task. The flood tests dispatch events with a sender and advance the harness
 * clock by hand, so the play interval and the notices follow simulated time. The other tests call
 * the text, look-up and list play functions directly.
 */
#include <gtest/gtest.h>

#include <optional>

#include <fmt/format.h>

#include "main_window_harness.hpp"
#include "support/recording_sink.hpp"
#include "ui/windows/main/control_actions.hpp"
#include "ui/windows/main/cue_commands.hpp"
#include "ui/windows/main/log_target.hpp"

namespace main_window_test {
namespace {

namespace action = playback_action;
using std::chrono::milliseconds;

// Keeps the main window's INFO texts in the order they were logged. Warnings and lines from other
// targets are left out, so an empty result does not mean an empty log.
std::vector<std::string> main_window_texts(test_support::RecordedLog& log) {
    std::vector<std::string> texts;
    for (const auto& line : log->lines()) {
        if (line.target == ui::log_target && line.level == core::log::Level::Info) texts.push_back(line.text);
    }
    return texts;
}

TEST(ControlActions, CommandsOnNumbersTheSelectionAndThePadView) {
    struct Case {
        const char* name;
        PlaybackAction command;
        bool pad_view;
        // An index into the list, not a cue number: with 2 selected, a plain GO plays c, whereas
        // Go{12} plays b at index 1, the first of the two cues with that number.
        std::uint64_t selected;  // before
        // The desk's record of playback as text; empty means that nothing was played or stopped.
        std::string playback;
        std::uint64_t selected_after;
        std::string line;  // the INFO record, empty for none
    };
    // Cues a #1, b #12, c #12, d #3.
    const Case cases[] = {
        {"go 12 plays the first cue numbered 12, even in the pad view", action::Go{12}, true, 0, "play b", 0, ""},
        {"go without a number plays the selected cue and leaves the selection", action::Go{}, false, 2, "play c", 2,
         ""},
        {"go without a number in the pad view", action::Go{}, true, 2, "", 2, "pad view, OSC Go(None) ignored"},
        {"go with a number no cue has", action::Go{99}, false, 0, "", 0, "osc: no cue number 99"},
        {"stop 3", action::Stop{3}, true, 0, "stop d", 0, ""},
        {"stop without a number stops the selected cue", action::Stop{}, false, 1, "stop b", 1, ""},
        {"stop without a number in the pad view", action::Stop{}, true, 1, "", 1, "pad view, OSC Stop(None) ignored"},
        {"stop without a number past the end of the list", action::Stop{}, false, 9, "", 9, ""},
        {"stop all spares the protected cues", action::StopAll{}, false, 0, "stop-all", 0, ""},
        {"force stop all", action::ForceStopAll{}, false, 0, "force-stop-all", 0, ""},
        {"next, in the pad view too", action::Next{}, true, 1, "", 2, ""},
        {"next at the last cue stays", action::Next{}, false, 3, "", 3, ""},
        {"previous", action::Previous{}, false, 1, "", 0, ""},
        {"previous at the first cue stays", action::Previous{}, false, 0, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the desk, so it records for as long as the desk exists.
        test_support::RecordedLog log;
        Desk desk;
        desk.h.set_cues({numbered_cue("a", 1), numbered_cue("b", 12), numbered_cue("c", 12), numbered_cue("d", 3)});
        desk.store().settings().update([&](settings::Settings& s) { s.pad_view = c.pad_view; });
        // Written directly: a selection past the end is what a shrinking list can leave behind.
        desk.store().selected_index().write(c.selected);
        desk.scope.spawn(ui::run_control_action(desk.store(), c.command));
        desk.h.settle();
        EXPECT_EQ(desk.playback(), c.playback);
        EXPECT_EQ(desk.store().selected_index().peek(), c.selected_after);
        // A case without a line expects no INFO record at all, not just the absence of a certain
        // text.
        EXPECT_EQ(main_window_texts(log), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

// Counts exact matches, so a changed sender, number or interval in the text gives 0.
std::size_t warnings(test_support::RecordedLog& log, std::string_view text) {
    std::size_t n = 0;
    for (const auto& line : log->lines())
        if (line.target == ui::log_target && line.level == core::log::Level::Warn && line.text == text) ++n;
    return n;
}

// Sixteen addresses send twenty stops a second of a cue that is not playing; a console at
// another address sends one GO a second. Every GO plays: a stop that stops nothing does not start
// the play interval again. A GO the interval does refuse (one sent right after another) is named
// in a warning with its sender.
TEST(ControlActions, AStopFloodOfAStoppedCueRefusesNoGoAndARefusedGoIsNamed) {
    test_support::RecordedLog log;
    Desk desk;
    desk.h.set_cues({numbered_cue("a", 1), numbered_cue("b", 2)});
    desk.store().settings().update([](settings::Settings& s) { s.play_cue_min_interval_ms = 250; });
    // Stamps the command with the desk's present time, the same simulated time that the loop below
    // advances.
    const auto osc = [&](PlaybackAction command, std::string sender) {
        desk.dispatch(PlaybackActionEvent{std::move(command), desk.now(), {}, std::move(sender)});
    };
    // The condition holds at ticks 10, 30, 50, 70, 90 and 110, which makes six GOs one second
    // apart. In those ticks the sixteen stops come first with no time in between, so a stop that
    // restarted the interval would refuse the GO.
    for (int tick = 0; tick < 120; ++tick) {  // 50 ms each: six seconds
        for (int a = 1; a <= 16; ++a) osc(action::Stop{2}, fmt::format("127.0.0.{}", a));
        if (tick % 20 == 10) osc(action::Go{1}, "127.0.0.100");
        desk.h.clock.advance(milliseconds(50));
    }
    EXPECT_EQ(desk.h.playback.plays.size(), 6u) << "of six GOs";
    EXPECT_EQ(warnings(log, "osc: Go(Some(1)) from 127.0.0.100 refused, within the play interval (250 ms) of the "
                            "last play or stop"),
              0u);

    // The last GO was at tick 110, and ten advances of 50 ms have followed, so 500 ms have passed
    // and the next GO is accepted. The one 100 ms later falls within the 250 ms. Its different
    // address shows that the warning names the refused sender and not the one that played.
    desk.h.playback.plays.clear();
    osc(action::Go{1}, "127.0.0.100");
    desk.h.clock.advance(milliseconds(100));
    osc(action::Go{1}, "127.0.0.101");
    EXPECT_EQ(desk.h.playback.plays.size(), 1u) << "the second GO is a double GO";
    EXPECT_EQ(warnings(log, "osc: Go(Some(1)) from 127.0.0.101 refused, within the play interval (250 ms) of the "
                            "last play or stop"),
              1u);
}

// A neighbour's flood of GOs that the play interval holds back: the operator gets one notice
// naming the sender when it starts and one when it has stopped, not one per GO; a new flood
// after that is told again.
TEST(ControlActions, AGoFloodTheIntervalRefusesIsToldWhenItStartsAndWhenItEnds) {
    Desk desk;
    desk.h.set_cues({numbered_cue("a", 1)});
    desk.store().settings().update([](settings::Settings& s) { s.play_cue_min_interval_ms = 250; });
    const auto notices = [&] {
        std::vector<std::string> texts;
        for (const auto& n : desk.store().peek().notifications) texts.push_back(n.text);
        return texts;
    };
    // The desk is settled after each step, so work that waits for the clock runs at its time and
    // not in one go at the end.
    const auto flood = [&] {
        for (int tick = 0; tick < 40; ++tick) {  // twenty a second for two seconds
            desk.dispatch(PlaybackActionEvent{action::Go{1}, desk.now(), {}, "127.0.0.9"});
            desk.h.clock.advance(milliseconds(50));
            desk.h.settle();
        }
    };
    const auto quiet = [&](int seconds) {
        // Goes forward in single seconds for the same reason: a check that repeats itself has to
        // get its turn at each step.
        for (int i = 0; i < seconds; ++i) {
            desk.h.clock.advance(std::chrono::seconds(1));
            desk.h.settle();
        }
    };
    const std::string started = "GOs refused by the play interval from 127.0.0.9";
    // GOs come every 50 ms and every fifth one plays, at 0, 250, 500 ms and so on: 8 of 40 play
    // and 32 are refused. The refused ones span 50 to 1950 ms, 1.9 s, which the text gives as 1 s.
    const std::string ended = started + " ended (32 in 1 s)";
    flood();
    EXPECT_EQ(notices(), std::vector<std::string>{started});
    quiet(5);
    EXPECT_EQ(notices(), std::vector<std::string>{started}) << "five quiet seconds are not the end yet";
    // Together with the five seconds before, this makes eleven quiet seconds, the same length as
    // after the second flood.
    quiet(6);
    EXPECT_EQ(notices(), (std::vector<std::string>{started, ended}));
    flood();
    quiet(11);
    EXPECT_EQ(notices(), (std::vector<std::string>{started, ended, started, ended}));
}

TEST(ControlActions, LogForms) {
    EXPECT_EQ(ui::playback_action_text(action::Go{3}), "Go(Some(3))");
    EXPECT_EQ(ui::playback_action_text(action::Go{}), "Go(None)");
    // Zero is a number like any other here and must not be written as None.
    EXPECT_EQ(ui::playback_action_text(action::Stop{0}), "Stop(Some(0))");
    EXPECT_EQ(ui::playback_action_text(action::Next{}), "Next");
    EXPECT_EQ(ui::playback_action_text(action::ForceStopAll{}), "ForceStopAll");
}

TEST(CueCommands, FindCueByNumber) {
    test_support::RecordedLog log;
    Desk desk;
    desk.h.set_cues({numbered_cue("a", 1), numbered_cue("b", 7), numbered_cue("c", 7)});
    // The result is a position in the list, and of the two cues with number 7 the first one
    // counts.
    EXPECT_EQ(ui::find_cue_by_number(desk.store(), 7), std::optional<std::size_t>(1));
    EXPECT_EQ(ui::find_cue_by_number(desk.store(), 1), std::optional<std::size_t>(0));
    EXPECT_TRUE(main_window_texts(log).empty());
    // Only the failed look-up writes a line; the check before it makes sure the two hits left
    // none.
    EXPECT_EQ(ui::find_cue_by_number(desk.store(), 12), std::nullopt);
    EXPECT_EQ(main_window_texts(log), std::vector<std::string>{"osc: no cue number 12"});
}

TEST(CueCommands, PlayFromTheListKeepsTheSelectionAndItsPosition) {
    Desk desk;
    desk.h.set_cues({make_cue("a"), make_cue("b")});
    desk.scope.spawn(ui::play_cue_from_list(desk.store(), 0, 0.4));
    // Index 5 lies past the end of the two cues. The call must be ignored, so a single play is
    // expected below.
    desk.scope.spawn(ui::play_cue_from_list(desk.store(), 5, 0.0));
    desk.h.settle();
    ASSERT_EQ(desk.h.playback.plays.size(), 1u);
    EXPECT_EQ(desk.h.playback.plays[0].cue_id, "a");
    // An exact comparison is right here, as the position is to be handed on and not calculated.
    EXPECT_EQ(desk.h.playback.plays[0].position, 0.4);
    EXPECT_EQ(desk.store().selected_index().peek(), 0u) << "select-next-on-play does not apply to a list play";
}

}  // namespace
}  // namespace main_window_test
