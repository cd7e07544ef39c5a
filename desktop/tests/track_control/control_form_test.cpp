// The control track editor's form as it renders: the "Device" row, the command
// choice and the value rows that follow the stored command whatever the device,
// the channel rows of an OSC fader or mute, the rows of a command shown as a
// preset message, and the hex warning.
#include <gtest/gtest.h>

#include "control_harness.hpp"

namespace {

using namespace control_test;
using Rows = std::vector<std::string>;

// Each OSC entry leads to a different set of rows: "osc" has neither model nor preset, "digico"
// has the console's types and channel kinds, and "preset" takes its groups from the Mixer preset.
// "nofile" names a preset that these tests do not write, so it falls back to its console model.
const std::vector<ControlDevice> show_devices = {
    device<DeviceGrandMA2>("ma2", "Desk"),
    device<DeviceBehringerWing>("wing", "Wing"),
    device<DeviceAllenHeathSQ>("sq", "SQ"),
    osc_device("osc", "Plain OSC"),
    osc_device("digico", "Console", ConsoleModel::DigicoS),
    osc_device("preset", "Preset OSC", ConsoleModel::None, "Mixer"),
    osc_device("nofile", "Lost preset", ConsoleModel::DigicoS, "Missing"),
};
const std::vector<MidiDevice> show_midis = {midi_device("keys", "Keys")};

// Each group pairs a message that takes a value with one that does not, so both shapes of preset
// rows can be shown. The device names this preset "Mixer", without the extension, and the
// upper-case ".TXT" is still found.
void write_mixer_preset() {
    write_preset("Mixer.TXT",
                 "[Mutes]\nStrip mute = /strip/{}/mute\nAll off = /mute/all\n"
                 "[Scenes]\nNext = /scene/next\nGo to = /scene/{}\n");
}

// The rows come from the stored command, so a command stays visible and editable on a device that
// does not offer it; an OSC type is then marked "(not in device preset)". In the expected texts,
// square brackets hold a dropdown's choice, quotes a text field, # a number and angle brackets a
// button.
TEST(ControlForm, RowsFollowTheStoredCommand) {
    write_mixer_preset();
    struct Case {
        const char* what;
        std::string device;
        ControlCommand command;
        Rows rows;
    };
    // Channel 72 shows as bus 3 because buses start at 70, while 65, between inputs and buses, and
    // 0 show as raw OSC numbers. Master has one channel and so no Number row. A preset message is
    // matched past leading spaces but not a trailing one: "  /strip/12/mute" gives the value 12,
    // "/strip/12/mute " is Custom. Hex of spaces alone brings no warning, and no placeholder
    // either, since the field is not empty.
    const Case cases[] = {
        {"a new track", "", {}, {"Device: [Select device]"}},
        {"device removed, timed command kept",
         "gone",
         grandma(GrandMaCustomDuration{"Go 1", "Off 1", core::Duration::from_secs(65)}),
         {"Device: [Select device]", "Command Type: [Custom Duration]", "Command 1: \"Go 1\"",
          "Duration: \"00:01:05.000\"", "Command 2: \"Off 1\""}},
        {"grandMA custom",
         "ma2",
         grandma(GrandMaCustom{"Go"}),
         {"Device: [Desk]", "Command Type: [Custom]", "Command: \"Go\""}},
        {"Behringer",
         "wing",
         ControlCommand{BehringerCommand{"/ch/1/mute"}},
         {"Device: [Wing]", "OSC: \"/ch/1/mute\""}},
        {"plain OSC custom: no type row", "osc", osc(ActionCustom{"/go"}), {"Device: [Plain OSC]", "OSC: \"/go\""}},
        {"DiGiCo custom", "digico", osc(ActionCustom{}), {"Device: [Console]", "Command Type: [Custom]", "OSC: \"\""}},
        {"snapshot left on a plain OSC device",
         "osc",
         osc(ActionSnapshot{12}),
         {"Device: [Plain OSC]", "Command Type: [Snapshot (not in device preset)]", "Snapshot: #12"}},
        {"next snapshot", "digico", osc(ActionNextSnapshot{}), {"Device: [Console]", "Command Type: [Next Snapshot]"}},
        {"preset file missing: as without a preset",
         "nofile",
         osc(ActionPreviousSnapshot{}),
         {"Device: [Lost preset]", "Command Type: [Previous Snapshot]"}},
        {"DiGiCo fader on a bus",
         "digico",
         osc(ActionFader{72, ""}),
         {"Device: [Console]", "Command Type: [Fader]", "Channel: [Bus (aux/group)]", "Number: #3",
          "Level (dB): \"\" (-inf \u2026 +10)"}},
        {"DiGiCo mute on the master",
         "digico",
         osc(ActionMute{120, true}),
         {"Device: [Console]", "Command Type: [Mute]", "Channel: [Master]", "Mute: <On*>"}},
        {"DiGiCo fader outside the kinds",
         "digico",
         osc(ActionFader{65, "-3"}),
         {"Device: [Console]", "Command Type: [Fader]", "Channel: [OSC number]", "OSC number: #65",
          "Level (dB): \"-3\""}},
        {"DiGiCo fader on channel 0",
         "digico",
         osc(ActionFader{0, "0"}),
         {"Device: [Console]", "Command Type: [Fader]", "Channel: [OSC number]", "OSC number: #0",
          "Level (dB): \"0\""}},
        {"fader on a plain OSC device",
         "osc",
         osc(ActionMute{72, false}),
         {"Device: [Plain OSC]", "Command Type: [Mute (not in device preset)]", "OSC number: #72", "Mute: <Off>"}},
        {"fader on a device with a preset",
         "preset",
         osc(ActionFader{72, "0"}),
         {"Device: [Preset OSC]", "Command Type: [Fader (not in device preset)]", "Level (dB): \"0\""}},
        {"fader of a MIDI device's track",
         "keys",
         osc(ActionFader{72, "0"}),
         {"Device: [Keys (MIDI)]", "Command Type: [Fader (not in device preset)]", "OSC number: #72",
          "Level (dB): \"0\""}},
        {"preset message with a value",
         "preset",
         osc(ActionCustom{"  /strip/12/mute"}),
         {"Device: [Preset OSC]", "Command Type: [Mutes]", "Mutes: [Strip mute]", "Value: \"12\""}},
        {"preset message without one",
         "preset",
         osc(ActionCustom{"/scene/next"}),
         {"Device: [Preset OSC]", "Command Type: [Scenes]", "Scenes: [Next]"}},
        {"text of no preset message",
         "preset",
         osc(ActionCustom{"/strip/12/mute "}),
         {"Device: [Preset OSC]", "Command Type: [Custom]", "OSC: \"/strip/12/mute \""}},
        {"SQ on an OSC device keeps its types",
         "osc",
         sq(SqScene{7}),
         {"Device: [Plain OSC]", "Command Type: [Scene]", "Scene: #7"}},
        {"SQ fader to LR",
         "sq",
         sq(SqFaderCmd{MixerRoute::Lr, 1, 1, "-5"}),
         {"Device: [SQ]", "Command Type: [Fader]", "Fader: [LR master]", "Level (dB): \"-5\""}},
        {"SQ fader to an aux",
         "sq",
         sq(SqFaderCmd{MixerRoute::InputToAux, 3, 4, ""}),
         {"Device: [SQ]", "Command Type: [Fader]", "Fader: [Input \u2192 Aux]", "Channel: #3", "Aux: #4",
          "Level (dB): \"\" (-inf \u2026 +10)"}},
        {"SQ fader of a group",
         "sq",
         sq(SqFaderCmd{MixerRoute::GroupToLr, 2, 9, "0"}),
         {"Device: [SQ]", "Command Type: [Fader]", "Fader: [Group \u2192 LR]", "Channel: #2", "Level (dB): \"0\""}},
        {"SQ MIDI: no warning, no placeholder",
         "sq",
         sq(SqMidi{"zz"}),
         {"Device: [SQ]", "Command Type: [Midi]", "MIDI (hex): \"zz\""}},
        {"program change",
         "keys",
         midi(MidiProgramChange{2, 5}),
         {"Device: [Keys (MIDI)]", "Message: [Program Change]", "Channel: #2", "Program: #5"}},
        {"note on",
         "keys",
         midi(MidiNoteOn{1, 60, 100}),
         {"Device: [Keys (MIDI)]", "Message: [Note On]", "Channel: #1", "Note: #60", "Velocity: #100"}},
        {"control change",
         "keys",
         midi(MidiControlChange{16, 7, 0}),
         {"Device: [Keys (MIDI)]", "Message: [Control Change]", "Channel: #16", "Controller: #7", "Value: #0"}},
        {"hex that is not hex",
         "keys",
         midi(MidiCustom{"zz"}),
         {"Device: [Keys (MIDI)]", "Message: [Custom (hex)]", "MIDI (hex): \"zz\"",
          "! Not hex bytes: nothing will be sent"}},
        {"hex bytes",
         "keys",
         midi(MidiCustom{"90 3C 7F"}),
         {"Device: [Keys (MIDI)]", "Message: [Custom (hex)]", "MIDI (hex): \"90 3C 7F\""}},
        {"blank hex",
         "keys",
         midi(MidiCustom{"  "}),
         {"Device: [Keys (MIDI)]", "Message: [Custom (hex)]", "MIDI (hex): \"  \""}},
        {"empty hex shows the placeholder",
         "keys",
         midi(MidiCustom{""}),
         {"Device: [Keys (MIDI)]", "Message: [Custom (hex)]", "MIDI (hex): \"\" (90 3C 7F)"}},
    };
    for (const Case& c : cases) {
        Form f(control_track(c.device, c.command), show_devices, show_midis);
        EXPECT_EQ(f.rows(), c.rows) << c.what;
        // The outer column has to be there in every case, even for a new track with just the
        // Device row.
        EXPECT_EQ(f.r->dom().query(".vertical.stretch-2") != nullptr, true) << c.what;
    }
}

// An option prints as "value=label", or as one word when the two are equal. Control devices come
// before MIDI devices, whose labels get "(MIDI)" added. The form stays the same throughout, so the
// lists must follow each change of device or command.
TEST(ControlForm, OptionListsOfTheChoiceRows) {
    write_mixer_preset();
    Form f(control_track("digico", osc(ActionFader{72, "0"})), show_devices, show_midis);
    EXPECT_EQ(f.options("Device"),
              "ma2=Desk, wing=Wing, sq=SQ, osc=Plain OSC, digico=Console, "
              "preset=Preset OSC, nofile=Lost preset, "
              "keys=Keys (MIDI)");
    EXPECT_EQ(f.options("Command Type"), "Custom, Snapshot, Next Snapshot, Previous Snapshot, Fader, Mute");
    EXPECT_EQ(f.options("Channel"),
              "Input, Bus=Bus (aux/group), ControlGroup=Control Group, Master, "
              "Raw=OSC number");

    f.edit([](ControlTrack& t) { t.device = "preset"; });
    // The preset's groups are listed by index in place of the console's types. Fader is not among
    // them but is the current command, so it is added at the end to keep the choice showable; once
    // the command is custom text, the extra entry goes.
    EXPECT_EQ(f.options("Command Type"), "Custom, 0=Mutes, 1=Scenes, Fader=Fader (not in device preset)");
    f.set_command(osc(ActionCustom{"/scene/4"}));
    EXPECT_EQ(f.options("Command Type"), "Custom, 0=Mutes, 1=Scenes");
    // "/scene/4" fits the "Go to" template with the value 4, so the Scenes group is the one shown
    // and its messages are listed by index.
    EXPECT_EQ(f.options("Scenes"), "0=Next, 1=Go to");

    f.set_command(sq(SqFaderCmd{}));
    EXPECT_EQ(f.options("Fader"),
              "InputToLr=Input \u2192 LR, InputToAux=Input \u2192 Aux, GroupToLr=Group "
              "\u2192 LR, "
              "FxReturnToLr=FX Return \u2192 LR, Lr=LR master, AuxMaster=Aux master, "
              "FxSendMaster=FX Send master, MatrixMaster=Matrix master, Dca=DCA");
    EXPECT_EQ(f.options("Command Type"), "Midi, Scene, Fader");
    f.set_command(midi(MidiCustom{}));
    EXPECT_EQ(f.options("Message"),
              "Custom=Custom (hex), NoteOn=Note On, NoteOff=Note Off, "
              "ProgramChange=Program Change, ControlChange=Control Change");
    f.set_command(grandma(GrandMaCustom{}));
    EXPECT_EQ(f.options("Command Type"), "Custom, Custom Duration");
}

// Devices are told apart by id, so a shared name hides neither. The track's id "keys" is looked up
// in both lists at each render, and the row follows whichever list has it.
TEST(ControlForm, DevicesOfOneNameAreBothListedAndEitherListChangingRendersAgain) {
    Form f(control_track("keys"), {device<DeviceGrandMA3>("ma3", "Keys")}, {midi_device("keys", "Keys")});
    EXPECT_EQ(f.options("Device"), "ma3=Keys, keys=Keys (MIDI)");
    EXPECT_EQ(f.rows(), Rows{"Device: [Keys (MIDI)]"});
    // The track still stores "keys", but no device has that id now, so the row falls back to its
    // prompt. Adding a control device with the same id below makes the stored id resolve again
    // without an edit of the track.
    f.devices([](project::Project& p) { p.mididevices.clear(); });
    EXPECT_EQ(f.rows(), Rows{"Device: [Select device]"});
    f.devices(
        [](project::Project& p) { p.control_devices.push_back(osc_device("keys", "Now OSC", ConsoleModel::DigicoS)); });
    EXPECT_EQ(f.rows(), Rows{"Device: [Now OSC]"});
}

// The command text stays "/two" throughout and only the device changes, so each difference in the
// rows comes from the preset being looked up again.
TEST(ControlForm, ThePresetFollowsTheDevicesPresetFile) {
    write_preset("First.txt", "[One]\n/one\n");
    write_preset("Second.txt", "[Two]\n/two\n");
    Form f(control_track("o", osc(ActionCustom{"/two"})), {osc_device("o", "O", ConsoleModel::None, "First")});
    EXPECT_EQ(f.rows(), (Rows{"Device: [O]", "Command Type: [Custom]", "OSC: \"/two\""}));
    // std::get throws if the device is not of the OSC kind, so this edit relies on the device
    // given to the form above. "Second" has a message that equals the text, which turns Custom
    // into the group Two.
    f.devices([](project::Project& p) { std::get<DeviceOSC>(p.control_devices[0].kind).preset_file = "Second"; });
    EXPECT_EQ(f.rows(), (Rows{"Device: [O]", "Command Type: [Two]", "Two: [/two]"}));
    f.devices([](project::Project& p) { std::get<DeviceOSC>(p.control_devices[0].kind).preset_file = ""; });
    EXPECT_EQ(f.rows(), (Rows{"Device: [O]", "OSC: \"/two\""}));
}

// Showing the raw number is a state of the form and not of the command: channel 5 would be shown
// as an Input again by a form that had not made this choice. The stored command must come through
// the switch unchanged.
TEST(ControlForm, RawNumberSwitchShowsTheWholeChannel) {
    Form f(control_track("digico", osc(ActionFader{5, "0"})), show_devices);
    EXPECT_EQ(f.rows()[2], "Channel: [Input]");
    f.choose("Channel", "OSC number");
    EXPECT_EQ(f.rows(), (Rows{"Device: [Console]", "Command Type: [Fader]", "Channel: [OSC number]", "OSC number: #5",
                              "Level (dB): \"0\""}));
    EXPECT_EQ(f.command(), "Osc(Fader { channel: 5, level: \"0\" })") << "the channel stays";
}

// The editor can be handed a track of another kind, and must then leave out the whole grid and not
// show rows with made-up values.
TEST(ControlForm, OtherKindsOfTrackRenderNothing) {
    Track audio = new_audio_track("out");
    Form f(std::move(audio));
    EXPECT_EQ(f.r->dom().query(".grid-track"), nullptr);
    EXPECT_EQ(f.r->dom().query(".label"), nullptr);
}

}  // namespace
