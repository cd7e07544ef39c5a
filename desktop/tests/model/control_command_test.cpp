// MIDI command text and byte forms, hexadecimal bytes, and DiGiCo console OSC texts.
#include <gtest/gtest.h>

#include "engine/control_command.hpp"

namespace tolvane::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fields are read by position. One that is absent, not a number or too large takes the default of
// its own position and does not shift the others: "x 300 +5" gives channel 1, note 60 and velocity
// 5. Surplus fields are ignored. Type names are case-sensitive, and an unknown type becomes a
// custom command with the text kept as it is.
TEST(MidiCommandText, ReadsFieldsWithDefaults) {
    struct Case {
        const char* type;
        const char* value;
        MidiCommand expected;
    };
    const Case cases[] = {
        {"NoteOn", "  3 64\t100 ", MidiNoteOn{3, 64, 100}},
        {"NoteOn", "", MidiNoteOn{1, 60, 127}},
        {"NoteOn", "x 300 +5", MidiNoteOn{1, 60, 5}},
        {"NoteOn", "+ - 007 9 9", MidiNoteOn{1, 60, 7}},
        {"NoteOn", "2\u00A0\u300070", MidiNoteOn{2, 70, 127}},  // Unicode white space separates
        {"NoteOff", "4 10 99", MidiNoteOff{4, 10}},
        {"ProgramChange", "5", MidiProgramChange{5, 0}},
        {"ControlChange", "16 7", MidiControlChange{16, 7, 127}},
        {"noteon", "3 64", MidiCustom{"3 64"}},
        {"Custom", " F0 7E ", MidiCustom{" F0 7E "}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_midi_command(c.type, c.value), c.expected) << c.type << " " << c.value;
}

TEST(MidiCommandText, WritesWhatReadsBack) {
    // Channel 0 and program 255 are included on purpose: the text form keeps such values as they
    // are, and they are limited only when bytes are made.
    const MidiCommand commands[] = {MidiNoteOn{3, 64, 100}, MidiNoteOff{1, 2}, MidiProgramChange{16, 255},
                                    MidiControlChange{0, 7, 0}, MidiCustom{"F0 7E"}};
    for (const MidiCommand& command : commands) {
        const auto [kind, value] = midi_command_kind_name(command);
        EXPECT_EQ(parse_midi_command(kind, value), command) << kind << " " << value;
    }
    // The round trip would also pass if writer and reader agreed on another spelling, so the exact
    // texts are pinned here.
    EXPECT_EQ(midi_command_kind_name(MidiNoteOn{3, 64, 100}), (std::pair<std::string, std::string>{"NoteOn", "3 64 100"}));
    EXPECT_EQ(midi_command_kind_name(MidiProgramChange{2, 9}), (std::pair<std::string, std::string>{"ProgramChange", "2 9"}));
}

TEST(MidiCommandBytes, WireForms) {
    // The status byte is the message type plus the channel less one: 0x90 + (3 - 1) = 0x92.
    EXPECT_EQ(midi_command_bytes(MidiNoteOn{3, 64, 100}), (Bytes{0x92, 0x40, 0x64}));
    EXPECT_EQ(midi_command_bytes(MidiNoteOn{1, 60, 127}), (Bytes{0x90, 0x3C, 0x7F}));
    EXPECT_EQ(midi_command_bytes(MidiControlChange{16, 7, 127}), (Bytes{0xBF, 0x07, 0x7F}));
    // A note off carries no velocity in the command, so the third byte is 0.
    EXPECT_EQ(midi_command_bytes(MidiNoteOff{2, 61}), (Bytes{0x81, 0x3D, 0x00}));
    // A program change has just two bytes. 130 keeps its low 7 bits and becomes 2.
    EXPECT_EQ(midi_command_bytes(MidiProgramChange{10, 130}), (Bytes{0xC9, 0x02}));
    // Channel 0 sends on 1, above 16 on 16; data keeps its low 7 bits.
    EXPECT_EQ(midi_command_bytes(MidiNoteOn{0, 200, 255}), (Bytes{0x90, 72, 0x7F}));
    EXPECT_EQ(midi_command_bytes(MidiNoteOn{20, 1, 1}), (Bytes{0x9F, 1, 1}));
    // Custom texts go through the hexadecimal reader; nothing to send is none.
    EXPECT_EQ(midi_command_bytes(MidiCustom{"F0 7E 7F, 06 01 F7"}), (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
    EXPECT_EQ(midi_command_bytes(MidiCustom{"0x90 0x3C 0x7F"}), (Bytes{0x90, 0x3C, 0x7F}));
    EXPECT_EQ(midi_command_bytes(MidiCustom{"90 3G"}), std::nullopt);
    EXPECT_EQ(midi_command_bytes(MidiCustom{""}), std::nullopt);
    // The hexadecimal reader returns an empty list for bare separators, and the command turns that
    // into none.
    EXPECT_EQ(midi_command_bytes(MidiCustom{" , "}), std::nullopt);
}

// White space and commas separate the pieces, and one bad piece rejects the whole text. The limit
// is on the value, not the digit count: "000ff" is 255 and passes, "100" is 256 and fails. An
// empty text is a valid empty list, which differs from none.
TEST(HexBytes, PiecesAndPrefixes) {
    struct Case {
        const char* text;
        std::optional<Bytes> expected;
    };
    const Case cases[] = {
        {"", Bytes{}},
        {"  ,, ", Bytes{}},
        {"0x0x12 0X0a +f 000ff", Bytes{0x12, 0x0A, 0x0F, 0xFF}},
        {"0x0X12", Bytes{0x12}},  // every "0x", then every "0X"
        {"0X0x12", std::nullopt},
        {"0x", std::nullopt},
        {"+", std::nullopt},
        {"100", std::nullopt},
        {"-1", std::nullopt},
        {"1,2\t3\n4", Bytes{1, 2, 3, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_hex_bytes(c.text), c.expected) << c.text;
}

TEST(ConsoleActionOsc, DigicoTexts) {
    struct Case {
        ControlAction action;
        std::optional<std::string> expected;
    };
    // Fader levels are trimmed, read as a number and held to -150..10, so "15" sends 10. "-INF"
    // means the bottom of that range, while "inf", "nan" and text with a unit send nothing.
    // Numbers are written without an exponent, as 0.00001 shows, and a leading plus is dropped.
    const Case cases[] = {
        {ActionCustom{"/any thing"}, "/any thing"},
        {ActionSnapshot{12}, "/digico/snapshots/fire 12"},
        {ActionNextSnapshot{}, "/digico/snapshots/fire/next"},
        {ActionPreviousSnapshot{}, "/digico/snapshots/fire/previous"},
        {ActionFader{5, "-INF"}, "/channel/5/fader -150"},
        {ActionFader{5, "15"}, "/channel/5/fader 10"},
        {ActionFader{5, "-10"}, "/channel/5/fader -10"},
        {ActionFader{5, "-10.5"}, "/channel/5/fader -10.5"},
        {ActionFader{5, "0.1"}, "/channel/5/fader 0.1"},
        {ActionFader{5, "-200"}, "/channel/5/fader -150"},
        {ActionFader{5, "0.00001"}, "/channel/5/fader 0.00001"},
        {ActionFader{5, " -3 "}, "/channel/5/fader -3"},
        {ActionFader{5, "+2"}, "/channel/5/fader 2"},
        {ActionFader{5, "loud"}, std::nullopt},
        {ActionFader{5, "inf"}, std::nullopt},
        {ActionFader{5, "nan"}, std::nullopt},
        {ActionFader{5, ""}, std::nullopt},
        {ActionFader{5, "3dB"}, std::nullopt},
        {ActionMute{2, false}, "/channel/2/mute false"},
        {ActionMute{2, true}, "/channel/2/mute true"},
    };
    for (const Case& c : cases) EXPECT_EQ(control_action_osc(c.action, true), c.expected) << c.action.index();

    // Without the console preset only custom texts are sent.
    EXPECT_EQ(control_action_osc(ActionCustom{"/x"}, false), "/x");
    // These actions have a text only under the console preset, so without it there is none to
    // send.
    EXPECT_EQ(control_action_osc(ActionSnapshot{1}, false), std::nullopt);
    EXPECT_EQ(control_action_osc(ActionMute{2, true}, false), std::nullopt);
}

}  // namespace
}  // namespace tolvane::engine
