// A control track's command as five stored texts: parsing with its fallbacks, and the texts the
// writer puts back.
#include <gtest/gtest.h>

#include "engine/project/stored_command.hpp"

namespace tolvane::engine::project {
namespace {

// Checks the two directions of the stored form: texts go through parse_control_command and the
// resulting ControlCommand is compared whole, then commands go through stored_command and the
// texts are compared one by one. The parse helper passes an empty duration, so the case that needs
// one calls parse_control_command itself. Every parse case yields a command, with a fallback in
// place of a value that cannot be used.
ControlCommand parse(std::string_view family, std::string_view type, std::string_view value = "",
                     std::string_view value2 = "") {
    return parse_control_command(family, type, value, value2, {});
}

ControlCommand action(ControlAction a) { return ControlCommand{std::move(a)}; }
ControlCommand sq(SqCommand c) { return ControlCommand{std::move(c)}; }

TEST(StoredCommand, NumberRulesAndFallbacks) {
    // Out of range falls back to 1, not to the nearest bound: 300 is kept, 301 becomes 1. A
    // leading blank also makes the number unreadable.
    EXPECT_EQ(parse("AllenHeath", "Scene", "301"), sq(SqScene{1}));
    EXPECT_EQ(parse("AllenHeath", "Scene", "300"), sq(SqScene{300}));
    EXPECT_EQ(parse("AllenHeath", "Scene", " 3"), sq(SqScene{1}));
    EXPECT_EQ(parse("Resolume", "Snapshot", "10000"), action(ActionSnapshot{1}));
    EXPECT_EQ(parse("Resolume", "Snapshot", "+9999"), action(ActionSnapshot{9999}));
    // A mute's number is held within bounds instead: 200 becomes 127 and 0 becomes 1. The state is
    // true for the exact text "true"; "True" gives false.
    EXPECT_EQ(parse("Osc", "Mute", "200", "true"), action(ActionMute{127, true}));
    EXPECT_EQ(parse("Osc", "Mute", "0", "True"), action(ActionMute{1, false}));
    EXPECT_EQ(parse("ChamSys", "Fader", "x", "-5"), action(ActionFader{1, "-5"}));
    EXPECT_EQ(parse("Resolume", "Fader", "70000"), action(ActionFader{1, ""}));
    EXPECT_EQ(parse("Resolume", "Fader", "+64", " -3 "), action(ActionFader{64, " -3 "}));
    EXPECT_EQ(parse("Resolume", "Other", "x"), action(ActionCustom{""}));
    EXPECT_EQ(parse("Resolume", "NextSnapshot", "9"), action(ActionNextSnapshot{}));

    // The second value splits at blanks into two numbers and a level, so "3 4 -10.5" gives 3, 4
    // and "-10.5". The route is also accepted in its arrow spelling.
    EXPECT_EQ(parse("AllenHeath", "Fader", "Group \u2192 LR", "3 4 -10.5"),
              sq(SqFaderCmd{MixerRoute::GroupToLr, 3, 4, "-10.5"}));
    EXPECT_EQ(parse("AllenHeath", "Fader", "Dca", "7"), sq(SqFaderCmd{MixerRoute::Dca, 7, 1, "0"}));
    EXPECT_EQ(parse("AllenHeath", "Fader", "AuxMaster", "1 2 -3 dB"), sq(SqFaderCmd{MixerRoute::AuxMaster, 1, 2, "-3 dB"}));
    // The blank after the second number starts a level that is empty; with no such blank the level
    // is "0", as for "7" above.
    EXPECT_EQ(parse("AllenHeath", "Fader", "Lr", "1 2 "), sq(SqFaderCmd{MixerRoute::Lr, 1, 2, ""}));
    EXPECT_EQ(parse("AllenHeath", "Fader", "grouptolr", "x 256"), sq(SqFaderCmd{MixerRoute::InputToLr, 1, 1, "0"}));
    EXPECT_EQ(parse("AllenHeath", "Other", "x"), sq(SqMidi{""}));

    EXPECT_EQ(parse("GrandMa", "Macro", "x"), ControlCommand{GrandMaCommand{GrandMaCustom{""}}});
    EXPECT_EQ(parse_control_command("GrandMa", "CustomDuration", "a", "b", {2, 0}),
              (ControlCommand{GrandMaCommand{GrandMaCustomDuration{"a", "b", {2, 0}}}}));
    EXPECT_EQ(parse("Behringer", "Scene", "x"), ControlCommand{BehringerCommand{""}});
    // Family names are matched by case, so "midi" gives the empty command while "Midi" below is
    // read.
    EXPECT_EQ(parse("midi", "NoteOn", "1 60 100"), ControlCommand{});
    EXPECT_EQ(parse("", ""), ControlCommand{});
    EXPECT_EQ(parse("Midi", "NoteOn", "1 60 100"), (ControlCommand{MidiCommand{MidiNoteOn{1, 60, 100}}}));
}

TEST(StoredCommand, WrittenTexts) {
    EXPECT_FALSE(stored_command(ControlCommand{}));
    const auto fader = stored_command(sq(SqFaderCmd{MixerRoute::FxReturnToLr, 3, 4, "  -10.5\t"}));
    ASSERT_TRUE(fader);
    EXPECT_EQ(fader->family, "AllenHeath");
    EXPECT_EQ(fader->type, "Fader");
    EXPECT_EQ(fader->value, "FxReturnToLr");
    EXPECT_EQ(fader->value2, "3 4 -10.5");
    EXPECT_FALSE(fader->duration);
    const auto mute = stored_command(action(ActionMute{5, false}));
    // Osc and ChamSys texts parse to the same action types, so the family written for an action is
    // Resolume whichever it was read from.
    EXPECT_EQ(mute->family, "Resolume");
    EXPECT_EQ(mute->value2, "false");
    const auto next = stored_command(action(ActionNextSnapshot{}));
    EXPECT_FALSE(next->value || next->value2);
    const auto timed = stored_command((ControlCommand{GrandMaCommand{GrandMaCustomDuration{"a", "b", {}}}}));
    // A zero duration is still a stored duration, distinct from the absent one of the fader above.
    EXPECT_EQ(timed->duration, core::Duration{});
}

}  // namespace
}  // namespace tolvane::engine::project
