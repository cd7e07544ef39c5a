// What the control track editor's controls store: the device change and its
// default commands, the command type and message kind choices, the channel kind
// change, the preset choices and value, and the value rows with their clamps.
// Each edit is read back from the store.
#include <gtest/gtest.h>

#include "control_harness.hpp"

namespace {

using namespace control_test;

// The "Device" row is chosen by id, so the tests pass "ma2" or "osc2" and not the names. The three
// OSC entries differ in what the form offers: "osc" is plain, "osc2" has the DiGiCo model and with
// it the channel kinds, and "strip" has no model but names the preset "Strips", which the preset
// test supplies through write_preset.
const std::vector<ControlDevice> devices = {
    device<DeviceNone>("none", "Untyped"),
    device<DeviceGrandMA2>("ma2", "MA2"),
    device<DeviceGrandMA3>("ma3", "MA3"),
    device<DeviceBehringerWing>("wing", "Wing"),
    device<DeviceAllenHeathSQ>("sq", "SQ"),
    osc_device("osc", "OSC"),
    osc_device("osc2", "OSC 2", ConsoleModel::DigicoS),
    osc_device("strip", "Strips", ConsoleModel::None, "Strips"),
};
const std::vector<MidiDevice> midis = {midi_device("keys", "Keys"), midi_device("pads", "Pads")};

// The chosen id is stored even when no device has it. The command survives only if the new device
// takes the same family; otherwise it becomes that family's default, or None for an untyped or
// unknown device. MA2 to MA3 keeps the timed command whole, while MA2 to OSC gives an empty
// Custom.
TEST(ControlEdits, DeviceChangeKeepsACommandOfTheSameFamily) {
    struct Case {
        std::string from;
        ControlCommand command;
        std::string to;
        std::string stored;
    };
    const ControlCommand timed = grandma(GrandMaCustomDuration{"Go", "Off", core::Duration::from_secs(3)});
    // The SQ default is an empty Midi command, where the other families start with an empty
    // Custom. In the last row the fader survives a move between two OSC devices with different
    // models, because only the family counts.
    const Case cases[] = {
        {"ma2", timed, "ma3",
         "GrandMa(CustomDuration { text: \"Go\", text2: \"Off\", duration: 3s "
         "})"},
        {"ma2", timed, "osc", "Osc(Custom(\"\"))"},
        {"ma2", timed, "gone", "None"},
        {"", {}, "ma2", "GrandMa(Custom(\"\"))"},
        {"", {}, "wing", "Behringer(Custom(\"\"))"},
        {"", {}, "sq", "AllenHeath(Midi(\"\"))"},
        {"ma2", timed, "none", "None"},
        {"keys", midi(MidiNoteOn{3, 61, 99}), "pads", "Midi(NoteOn { channel: 3, note: 61, velocity: 99 })"},
        {"sq", sq(SqScene{5}), "keys", "Midi(Custom(\"\"))"},
        {"osc", osc(ActionFader{72, "-3"}), "osc2", "Osc(Fader { channel: 72, level: \"-3\" })"},
    };
    for (const Case& c : cases) {
        Form f(control_track(c.from, c.command), devices, midis);
        f.choose("Device", c.to);
        EXPECT_EQ(f.control().device, c.to);
        EXPECT_EQ(f.command(), c.stored) << c.from << " -> " << c.to;
        EXPECT_EQ(f.track().name, "Control Track") << "the name is not the editor's";
    }
}

// Picking a type builds the command anew even when it is already the current type: a Fader at "-9"
// chosen as Fader again returns to level "0". Fader and Mute pass their channel on, so 72 stays
// 72, while a snapshot has none to pass and Mute starts on channel 1.
TEST(ControlEdits, CommandTypeChoicesStartTheirCommandEveryTime) {
    struct Case {
        std::string device;
        ControlCommand command;
        std::string row, value, stored;
    };
    // Only an exact option value counts, and its spelling varies by row: grandMA takes "Custom
    // Duration" and ignores "CustomDuration", while MIDI takes "NoteOn" and ignores the label
    // "Note On". An ignored choice leaves the command as it was.
    const Case cases[] = {
        {"ma2", grandma(GrandMaCustom{"Go"}), "Command Type", "Custom", "GrandMa(Custom(\"\"))"},
        {"ma2", grandma(GrandMaCustom{"Go"}), "Command Type", "Custom Duration",
         "GrandMa(CustomDuration { text: \"\", text2: \"\", duration: 0s })"},
        {"ma2", grandma(GrandMaCustom{"Go"}), "Command Type", "CustomDuration", "GrandMa(Custom(\"Go\"))"},
        {"sq", sq(SqMidi{"F0"}), "Command Type", "Scene", "AllenHeath(Scene(1))"},
        {"sq", sq(SqMidi{"F0"}), "Command Type", "Fader",
         "AllenHeath(Fader(SqFaderCmd { target: InputToLr, channel: 1, aux: 1, "
         "level: \"0\" }))"},
        {"sq", sq(SqScene{9}), "Command Type", "Midi", "AllenHeath(Midi(\"\"))"},
        {"osc2", osc(ActionMute{72, false}), "Command Type", "Fader", "Osc(Fader { channel: 72, level: \"0\" })"},
        {"osc2", osc(ActionFader{72, "-9"}), "Command Type", "Mute", "Osc(Mute { channel: 72, on: true })"},
        {"osc2", osc(ActionFader{72, "-9"}), "Command Type", "Fader", "Osc(Fader { channel: 72, level: \"0\" })"},
        {"osc2", osc(ActionSnapshot{4}), "Command Type", "Mute", "Osc(Mute { channel: 1, on: true })"},
        {"osc2", osc(ActionSnapshot{4}), "Command Type", "Snapshot", "Osc(Snapshot(1))"},
        {"osc2", osc(ActionSnapshot{4}), "Command Type", "Next Snapshot", "Osc(NextSnapshot)"},
        {"osc2", osc(ActionSnapshot{4}), "Command Type", "Snapshots", "Osc(Snapshot(4))"},
        {"keys", midi(MidiNoteOn{2, 1, 2}), "Message", "NoteOn",
         "Midi(NoteOn { channel: 1, note: 60, velocity: 127 })"},
        {"keys", midi(MidiCustom{"F0"}), "Message", "ControlChange",
         "Midi(ControlChange { channel: 1, controller: 0, value: 127 })"},
        {"keys", midi(MidiNoteOn{}), "Message", "Custom", "Midi(Custom(\"\"))"},
        {"keys", midi(MidiNoteOn{2, 1, 2}), "Message", "Note On", "Midi(NoteOn { channel: 2, note: 1, velocity: 2 })"},
    };
    for (const Case& c : cases) {
        Form f(control_track(c.device, c.command), devices, midis);
        f.choose(c.row, c.value);
        EXPECT_EQ(f.command(), c.stored) << c.row << " " << c.value;
    }
}

// The number carried to the new kind is the one on screen. Channel 72 is bus 3, as buses start at
// 70, so Input stores 3 and Control Group, starting at 110, stores 110 + 3 - 1 = 112. Once shown
// raw, the number is 72 itself, which Input limits to 60 and Bus to its 24th channel, 70 + 24 - 1
// = 93.
TEST(ControlEdits, ChannelKindChangeUsesTheShownNumber) {
    struct Case {
        std::uint16_t channel;
        bool raw_first;
        std::string kind;
        std::uint16_t stored;
    };
    // Here the value and the label both work, as "ControlGroup" and "Control Group" show. Master
    // is the single channel 120 and counts as number 1 when left, so Bus gives 70. An unknown kind
    // such as "Output" changes nothing.
    const Case cases[] = {
        {72, false, "Input", 3},
        {72, false, "Control Group", 112},
        {72, true, "Input", 60},
        {72, true, "Bus", 93},
        {30, false, "Bus", 93},
        {110, true, "Bus (aux/group)", 93},
        {113, false, "ControlGroup", 113},
        {4, false, "Control Group", 113},
        {5, false, "Master", 120},
        {120, false, "Bus", 70},
        {7, false, "Raw", 7},
        {7, false, "Output", 7},
    };
    for (const Case& c : cases) {
        Form f(control_track("osc2", osc(ActionMute{c.channel, true})), devices);
        if (c.raw_first) f.choose("Channel", "Raw");
        f.choose("Channel", c.kind);
        EXPECT_EQ(f.command(), fmt::format("Osc(Mute {{ channel: {}, on: true }})", c.stored))
            << c.channel << " " << c.kind << (c.raw_first ? " (shown raw)" : "");
    }
}

// Groups and messages are chosen by index, but the store holds only the finished text, so the form
// gets the value back by matching that text against the message's template. Each step starts from
// the text the previous one left, so their order matters.
TEST(ControlEdits, PresetChoicesBuildTheCommandTextAndKeepTheValue) {
    // Solo and Same share one template, so the text alone cannot tell them apart. Empty has a
    // heading but no messages, and the message under Scenes has neither a name nor a {} for a
    // value.
    write_preset("Strips.txt",
                 "[Strips]\nMute = /strip/{}/mute\nSolo = "
                 "/strip/{}/solo\nSame = /strip/{}/solo\n"
                 "[Empty]\n[Scenes]\n/scene/next\n");
    Form f(control_track("strip", osc(ActionFader{3, "0"})), devices);
    f.choose("Command Type", "0");
    EXPECT_EQ(f.command(), "Osc(Custom(\"/strip//mute\"))");
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"Device: [Strips]", "Command Type: [Strips]", "Strips: [Mute]",
                                                  "Value: \"\""}));
    f.type("Value", "5");
    EXPECT_EQ(f.command(), "Osc(Custom(\"/strip/5/mute\"))");
    f.choose("Strips", "1");
    EXPECT_EQ(f.command(), "Osc(Custom(\"/strip/5/solo\"))");
    f.choose("Strips", "9");
    EXPECT_EQ(f.command(), "Osc(Custom(\"/strip/5/solo\"))") << "no such message";
    // Two messages of one template: the one chosen stays shown while its template
    // fits.
    f.choose("Strips", "2");
    EXPECT_EQ(f.rows()[2], "Strips: [Same]");
    f.type("Value", " 7 ");
    EXPECT_EQ(f.command(), "Osc(Custom(\"/strip/ 7 /solo\"))");
    EXPECT_EQ(f.rows()[2], "Strips: [Same]");

    f.choose("Command Type",
             "1");  // a group without messages is not in the preset: 1 is "Scenes"
    // This message has no {}, so its text is stored as it stands and the Value row disappears.
    // Lacking a name, it is listed by its address.
    EXPECT_EQ(f.command(), "Osc(Custom(\"/scene/next\"))");
    EXPECT_EQ(f.rows(),
              (std::vector<std::string>{"Device: [Strips]", "Command Type: [Scenes]", "Scenes: [/scene/next]"}));

    // "Custom" frees the text, which stays, even though it matches a message.
    f.choose("Command Type", "Custom");
    EXPECT_EQ(f.command(), "Osc(Custom(\"/scene/next\"))");
    EXPECT_EQ(f.rows(),
              (std::vector<std::string>{"Device: [Strips]", "Command Type: [Custom]", "OSC: \"/scene/next\""}));
    f.type("OSC", "/strip/8/mute");
    // The typed text fits Mute of the Strips group, yet the choice of Custom holds. Otherwise the
    // text field would turn into preset rows in the middle of typing.
    EXPECT_EQ(f.rows()[1], "Command Type: [Custom]");
    f.choose("Command Type", "7");
    EXPECT_EQ(f.command(), "Osc(Custom(\"/strip/8/mute\"))") << "a group beyond the list changes no command";

    // The index is read as a number, so "+0" still means group 0. The 8 in the free text is not
    // taken over: the group starts with a blank value.
    f.choose("Command Type", "+0");
    EXPECT_EQ(f.command(), "Osc(Custom(\"/strip//mute\"))");
    f.set_command(osc(ActionFader{3, "0"}));
    f.choose("Command Type", "Custom");
    EXPECT_EQ(f.command(), "Osc(Custom(\"\"))");
}

// A number outside the field's range is moved to the nearest limit and not refused, and a fraction
// is cut off, so 17.9 gives 17. The command's other fields are written back unchanged.
TEST(ControlEdits, ValueRowsClampAndKeepTheShownFields) {
    struct Case {
        std::string device;
        ControlCommand command;
        std::string row, typed, stored;
    };
    const auto fader = [](MixerRoute r, std::uint8_t ch, std::uint8_t aux) { return sq(SqFaderCmd{r, ch, aux, "-5"}); };
    const std::string sq_fader =
        "AllenHeath(Fader(SqFaderCmd {{ target: {}, "
        "channel: {}, aux: {}, level: \"-5\" }}))";
    // "Number" counts within the channel kind: on a bus, 5 stores 70 + 5 - 1 = 74, and 0 is raised
    // to 1 and stores 70. "OSC number" is the channel itself, held to 1 to 127. SQ channels are
    // limited by the route, with 12 for a group.
    const Case cases[] = {
        {"osc2", osc(ActionSnapshot{5}), "Snapshot", "0", "Osc(Snapshot(1))"},
        {"osc2", osc(ActionSnapshot{5}), "Snapshot", "12000", "Osc(Snapshot(9999))"},
        {"osc2", osc(ActionSnapshot{5}), "Snapshot", "17.9", "Osc(Snapshot(17))"},
        {"sq", sq(SqScene{5}), "Scene", "301", "AllenHeath(Scene(300))"},
        {"sq", fader(MixerRoute::GroupToLr, 2, 3), "Channel", "20",
         fmt::format(fmt::runtime(sq_fader), "GroupToLr", 12, 3)},
        {"sq", fader(MixerRoute::InputToAux, 2, 3), "Aux", "13",
         fmt::format(fmt::runtime(sq_fader), "InputToAux", 2, 12)},
        {"sq", fader(MixerRoute::InputToAux, 2, 3), "Aux", "-1",
         fmt::format(fmt::runtime(sq_fader), "InputToAux", 2, 1)},
        {"keys", midi(MidiNoteOn{5, 60, 100}), "Channel", "0", "Midi(NoteOn { channel: 1, note: 60, velocity: 100 })"},
        {"keys", midi(MidiNoteOn{5, 60, 100}), "Channel", "17",
         "Midi(NoteOn { channel: 16, note: 60, velocity: 100 })"},
        {"keys", midi(MidiNoteOn{5, 60, 100}), "Channel", "2.9",
         "Midi(NoteOn { channel: 2, note: 60, velocity: 100 })"},
        {"keys", midi(MidiNoteOn{5, 60, 100}), "Note", "200", "Midi(NoteOn { channel: 5, note: 127, velocity: 100 })"},
        {"keys", midi(MidiNoteOn{5, 60, 100}), "Velocity", "-4", "Midi(NoteOn { channel: 5, note: 60, velocity: 0 })"},
        {"keys", midi(MidiNoteOff{5, 60}), "Note", "61", "Midi(NoteOff { channel: 5, note: 61 })"},
        {"keys", midi(MidiProgramChange{5, 60}), "Program", "128", "Midi(ProgramChange { channel: 5, program: 127 })"},
        {"keys", midi(MidiControlChange{5, 1, 2}), "Controller", "9",
         "Midi(ControlChange { channel: 5, controller: 9, value: 2 })"},
        {"keys", midi(MidiControlChange{5, 1, 2}), "Value", "64",
         "Midi(ControlChange { channel: 5, controller: 1, value: 64 })"},
        {"osc2", osc(ActionFader{72, "0"}), "Number", "3", "Osc(Fader { channel: 72, level: \"0\" })"},
        {"osc2", osc(ActionFader{72, "0"}), "Number", "5", "Osc(Fader { channel: 74, level: \"0\" })"},
        {"osc2", osc(ActionFader{72, "0"}), "Number", "0", "Osc(Fader { channel: 70, level: \"0\" })"},
        {"osc2", osc(ActionFader{3, "0"}), "Number", "61", "Osc(Fader { channel: 60, level: \"0\" })"},
        {"osc2", osc(ActionMute{112, true}), "Number", "0", "Osc(Mute { channel: 110, on: true })"},
        {"osc", osc(ActionMute{12, false}), "OSC number", "130", "Osc(Mute { channel: 127, on: false })"},
        {"osc", osc(ActionMute{12, false}), "OSC number", "0", "Osc(Mute { channel: 1, on: false })"},
    };
    for (const Case& c : cases) {
        Form f(control_track(c.device, c.command), devices, midis);
        f.type_number(c.row, c.typed);
        EXPECT_EQ(f.command(), c.stored) << c.row << " " << c.typed;
    }
}

// Each route has its own channel range, and the stored channel moves to the nearest end of it: 20
// becomes 12 for a group and 8 for a DCA, while 30 still fits an input. Aux and level text stay
// untouched.
TEST(ControlEdits, RouteChoiceRebindsTheChannel) {
    struct Case {
        std::uint8_t channel;
        std::string route;
        std::string stored_route;
        std::uint8_t stored_channel;
    };
    // A route is accepted by value or by label, "Dca" or "DCA", but in exact case: "dca" is
    // neither, so route and channel both stay. Channel 0 lies below the range and comes out as 1.
    const Case cases[] = {
        {5, "Lr", "Lr", 1},
        {30, "InputToAux", "InputToAux", 30},
        {0, "GroupToLr", "GroupToLr", 1},
        {20, "DCA", "Dca", 8},
        {20, "Dca", "Dca", 8},
        {20, "Group \u2192 LR", "GroupToLr", 12},
        {20, "dca", "InputToLr", 20},
        {20, "", "InputToLr", 20},
    };
    for (const Case& c : cases) {
        Form f(control_track("sq", sq(SqFaderCmd{MixerRoute::InputToLr, c.channel, 4, " -6 dB"})), devices);
        f.choose("Fader", c.route);
        EXPECT_EQ(f.command(), fmt::format("AllenHeath(Fader(SqFaderCmd {{ target: {}, channel: {}, aux: 4, "
                                           "level: \" -6 dB\" }}))",
                                           c.stored_route, c.stored_channel))
            << c.route;
    }
}

// Text is stored as typed, surrounding spaces included; only the duration is parsed, so "1:30"
// becomes 90 seconds. set_command swaps the command under the same form, and the rows typed into
// next are those of the new command.
TEST(ControlEdits, TextRowsStoreEveryKeystrokeWithTheOtherShownValues) {
    Form f(control_track("ma2", grandma(GrandMaCustomDuration{"", "Off", core::Duration::from_secs(2)})), devices);
    f.type("Command 1", "G");
    f.type("Command 1", "Go 1");
    EXPECT_EQ(f.command(),
              "GrandMa(CustomDuration { text: \"Go 1\", text2: "
              "\"Off\", duration: 2s })");
    f.type("Duration", "1:30");
    EXPECT_EQ(f.command(),
              "GrandMa(CustomDuration { text: \"Go 1\", text2: "
              "\"Off\", duration: 90s })");
    f.type("Command 2", "");
    EXPECT_EQ(f.command(), "GrandMa(CustomDuration { text: \"Go 1\", text2: \"\", duration: 90s })");

    f.set_command(sq(SqFaderCmd{MixerRoute::InputToAux, 7, 3, "0"}));
    f.type("Level (dB)", " -inf ");
    EXPECT_EQ(f.command(),
              "AllenHeath(Fader(SqFaderCmd { target: InputToAux, "
              "channel: 7, aux: 3, level: \" -inf \" }))");
    f.set_command(osc(ActionFader{72, "0"}));
    f.type("Level (dB)", "-10");
    EXPECT_EQ(f.command(), "Osc(Fader { channel: 72, level: \"-10\" })");
    f.set_command(ControlCommand{BehringerCommand{"/a"}});
    f.type("OSC", "/ch/01/mix/on");
    EXPECT_EQ(f.command(), "Behringer(Custom(\"/ch/01/mix/on\"))");
    f.set_command(midi(MidiCustom{}));
    // Text that is not hex is stored all the same, so a half-typed byte is not lost; the form only
    // adds a warning row.
    f.type("MIDI (hex)", "zz");
    EXPECT_EQ(f.command(), "Midi(Custom(\"zz\"))");
    EXPECT_EQ(f.rows().back(), "! Not hex bytes: nothing will be sent");
    f.set_command(sq(SqMidi{}));
    f.type("MIDI (hex)", "B0 00");
    EXPECT_EQ(f.command(), "AllenHeath(Midi(\"B0 00\"))");
}

// The second click starts from what the first one stored, so a handler that kept the state of the
// first render would fail here.
TEST(ControlEdits, MuteButtonTogglesTheShownState) {
    Form f(control_track("osc2", osc(ActionMute{72, true})), devices);
    f.click("Mute");
    EXPECT_EQ(f.command(), "Osc(Mute { channel: 72, on: false })");
    EXPECT_EQ(f.rows().back(), "Mute: <Off>");
    f.click("Mute");
    EXPECT_EQ(f.command(), "Osc(Mute { channel: 72, on: true })");
}

// A dropdown's handler can outlive the render that made it. This one is taken from a control track
// and called after the track has become a go track, so it must look at the present kind before it
// writes.
TEST(ControlEdits, AHandlerOfATrackGoneOrChangedWritesNothing) {
    Form f(control_track("ma2", grandma(GrandMaCustom{"Go"})), devices);
    const auto list = f.open("Command Type");
    f.lens().update([](Track& t) { t.kind = GoTrack{}; });
    list.on_select({"Custom Duration", "Custom Duration"});
    EXPECT_TRUE(f.track().go()) << "the track stays what it became";
}

}  // namespace
