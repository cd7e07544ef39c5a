// g++ 12 reports tables of command variants as maybe-uninitialized (a false positive inside
// std::variant's move constructor).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/events/transport_command.hpp"
#include "engine/playback/control/control_settings.hpp"
#include "engine/playback/control/vocabulary.hpp"
#include "engine/playback/control/wire_forms.hpp"

#include "hex_text.hpp"

namespace tolvane::engine::playback::control {
namespace {

using control_test::hex;

// Pins the values used when nothing is configured. The Wing pair belongs together: two ticks of 8
// s make 16 s and fit inside the 20 s silence limit, so one lost answer need not count as silence.
// The two SQ values are separate settings, one limiting an attempt and one spacing the attempts.
TEST(ControlSettings, DefaultsAreTheConsolesPortsAndPeriods) {
    const ControlSettings s;
    EXPECT_EQ(s.grandma2_port, 30000);
    EXPECT_EQ(s.sq_port, 51325);
    EXPECT_EQ(s.wing_port, 2223);
    EXPECT_EQ(s.osc_keepalive_period, 5s);
    EXPECT_EQ(s.grandma2_connect_timeout, 1s);
    EXPECT_EQ(s.grandma2_drain, 250ms);
    EXPECT_EQ(s.sq_connect_timeout, 3s);
    EXPECT_EQ(s.sq_retry_pause, 3s);
    EXPECT_EQ(s.wing_tick_period, 8s);
    EXPECT_EQ(s.wing_silence, 20s);
}

// The built-in actions need a console model and give no text for None, while a custom text passes
// through whatever the model is. Fader levels are trimmed and limited: " 20 " becomes 10, and
// "-INF" becomes -150. "nan" and "inf" are refused like "loud", although number parsers commonly
// accept them.
TEST(ConsoleActions, DigicoTextsAndNoneForOtherModels) {
    struct Row {
        ControlAction action;
        ConsoleModel model;
        const char* text;  // nullptr: none
    };
    const Row rows[] = {
        {ActionSnapshot{12}, ConsoleModel::DigicoS, "/digico/snapshots/fire 12"},
        {ActionSnapshot{12}, ConsoleModel::None, nullptr},
        {ActionNextSnapshot{}, ConsoleModel::DigicoS, "/digico/snapshots/fire/next"},
        {ActionPreviousSnapshot{}, ConsoleModel::DigicoS, "/digico/snapshots/fire/previous"},
        {ActionFader{5, "-INF"}, ConsoleModel::DigicoS, "/channel/5/fader -150"},
        {ActionFader{5, " 20 "}, ConsoleModel::DigicoS, "/channel/5/fader 10"},
        {ActionFader{5, "-10"}, ConsoleModel::DigicoS, "/channel/5/fader -10"},
        {ActionFader{5, "-10.5"}, ConsoleModel::DigicoS, "/channel/5/fader -10.5"},
        {ActionFader{5, "loud"}, ConsoleModel::DigicoS, nullptr},
        {ActionFader{5, "nan"}, ConsoleModel::DigicoS, nullptr},
        {ActionFader{5, "inf"}, ConsoleModel::DigicoS, nullptr},
        {ActionFader{5, "0"}, ConsoleModel::None, nullptr},
        {ActionMute{3, true}, ConsoleModel::DigicoS, "/channel/3/mute true"},
        {ActionMute{3, false}, ConsoleModel::DigicoS, "/channel/3/mute false"},
        {ActionCustom{""}, ConsoleModel::None, ""},
        {ActionCustom{"/x 1"}, ConsoleModel::DigicoS, "/x 1"},
    };
    for (const auto& row : rows) {
        const auto text = control_action_osc(row.model, row.action);
        // The marker keeps a missing text apart from an empty one, since the empty custom action
        // must yield "" and not none. The choice on row.text also keeps a null pointer out of the
        // string comparison.
        EXPECT_EQ(text.value_or("<none>"), row.text ? row.text : "<none>") << structural_text(row.action);
    }
}

// Channel numbers fall into ranges, and the number within a kind counts from 1: buses start at 70,
// so 93 is bus 93 - 69 = 24. Numbers in the gaps, such as 65, and 0 itself stay Raw and keep their
// value.
TEST(ConsoleChannels, KindsNumbersAndSwitching) {
    struct Row {
        std::uint16_t channel;
        ConsoleChannelKind kind;
        std::uint16_t number;
    };
    const Row rows[] = {{1, ConsoleChannelKind::Input, 1},   {60, ConsoleChannelKind::Input, 60},
                        {65, ConsoleChannelKind::Raw, 65},   {70, ConsoleChannelKind::Bus, 1},
                        {93, ConsoleChannelKind::Bus, 24},   {110, ConsoleChannelKind::ControlGroup, 1},
                        {120, ConsoleChannelKind::Master, 1}, {121, ConsoleChannelKind::Raw, 121},
                        {0, ConsoleChannelKind::Raw, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(channel_in_kind(row.channel), (ChannelInKind{row.kind, row.number})) << row.channel;
    // Switching keeps the number within the kind and limits it to the new range: input 45 becomes
    // bus 24, the last one, which is 69 + 24 = 93.
    EXPECT_EQ(switch_channel_kind(45, ConsoleChannelKind::Bus), 93);
    // 72 is bus 3, but there is only one master, so the number drops to 1 and gives 120. Switching
    // to Raw, next, leaves the channel as it is.
    EXPECT_EQ(switch_channel_kind(72, ConsoleChannelKind::Master), 120);
    EXPECT_EQ(switch_channel_kind(72, ConsoleChannelKind::Raw), 72);
    EXPECT_EQ(switch_channel_kind(65, ConsoleChannelKind::Input), 60);  // Raw 65 clamps into Input
    // Number 0 is raised to 1, so the result stays inside the control groups.
    EXPECT_EQ(channel_number(ConsoleChannelKind::ControlGroup, 0), 110);
}

// Each option pairs a key with a label, and the lookups accept either one with exact letter case.
// An unknown text gives nullopt for a route but None for a console model, so a caller cannot tell
// an unknown model from a chosen None.
TEST(ConsoleVocabulary, OptionListsAndTextsInDeclarationOrder) {
    EXPECT_EQ(console_channel_kind_options(),
              (OptionList{{"Input", "Input"}, {"Bus", "Bus (aux/group)"}, {"ControlGroup", "Control Group"},
                          {"Master", "Master"}, {"Raw", "OSC number"}}));
    EXPECT_EQ(console_channel_kind_from_text("Bus (aux/group)"), ConsoleChannelKind::Bus);
    EXPECT_EQ(console_channel_kind_from_text("ControlGroup"), ConsoleChannelKind::ControlGroup);

    const OptionList routes = mixer_route_options();
    // An assertion rather than an expectation, because the lines below index into the list, which
    // would be undefined on a shorter one.
    ASSERT_EQ(routes.size(), 9u);
    EXPECT_EQ(routes.front(), (std::pair<std::string, std::string>{"InputToLr", "Input → LR"}));
    EXPECT_EQ(routes[3], (std::pair<std::string, std::string>{"FxReturnToLr", "FX Return → LR"}));
    EXPECT_EQ(routes.back(), (std::pair<std::string, std::string>{"Dca", "DCA"}));
    EXPECT_EQ(mixer_route_from_text("InputToAux"), MixerRoute::InputToAux);
    EXPECT_EQ(mixer_route_from_text("Input → Aux"), MixerRoute::InputToAux);
    EXPECT_EQ(mixer_route_from_text("input → aux"), std::nullopt);

    EXPECT_EQ(console_model_from_text("DigicoS"), ConsoleModel::DigicoS);
    EXPECT_EQ(console_model_from_text("DiGiCo S-Series"), ConsoleModel::DigicoS);
    EXPECT_EQ(console_model_from_text("digicos"), ConsoleModel::None);
    // Preset files carry the prefix "file:" in their key, which keeps a file apart from a built-in
    // model even if both have the same name.
    EXPECT_EQ(osc_preset_options({"Stage left"}),
              (OptionList{{"None", "None"}, {"DigicoS", "DiGiCo S-Series"}, {"file:Stage left", "Stage left"}}));
    // A stored file that is not listed (letter case counts) stays offered, last, as missing.
    EXPECT_EQ(osc_preset_options({"Stage left"}, "stage left"),
              (OptionList{{"None", "None"},
                          {"DigicoS", "DiGiCo S-Series"},
                          {"file:Stage left", "Stage left"},
                          {"file:stage left", "stage left (missing)"}}));
    // A stored file that is listed is not added a second time: two built-in entries and one file
    // make 3.
    EXPECT_EQ(osc_preset_options({"Stage left"}, "Stage left").size(), 3u);
    EXPECT_EQ(transport_command_label(TransportCommand::Previous), "Previous");
}

// Pins the exact text for each kind of command, including the escaping inside quoted strings.
// SqCommand appears as AllenHeath there, so the text cannot be derived from the C++ type names
// alone.
TEST(ConsoleVocabulary, StructuralTextOfCommands) {
    struct Row {
        ControlCommand command;
        const char* text;
    };
    // The expected texts with escapes are raw strings: the line break in "Go+\nExec 1" is a real
    // one in the command, but must come out as a backslash and an n.
    const Row rows[] = {
        {std::monostate{}, "None"},
        {MidiCommand{MidiNoteOn{1, 60, 127}}, "Midi(NoteOn { channel: 1, note: 60, velocity: 127 })"},
        {MidiCommand{MidiNoteOff{2, 61}}, "Midi(NoteOff { channel: 2, note: 61 })"},
        {MidiCommand{MidiCustom{"F0 \"x\""}}, R"(Midi(Custom("F0 \"x\"")))"},
        {ControlAction{ActionNextSnapshot{}}, "Osc(NextSnapshot)"},
        {ControlAction{ActionSnapshot{7}}, "Osc(Snapshot(7))"},
        {ControlAction{ActionFader{5, "-10"}}, R"(Osc(Fader { channel: 5, level: "-10" }))"},
        {ControlAction{ActionMute{5, true}}, "Osc(Mute { channel: 5, on: true })"},
        {BehringerCommand{"/ch/1/mix/fader -10"}, R"(Behringer(Custom("/ch/1/mix/fader -10")))"},
        {GrandMaCommand{GrandMaCustom{"Go+\nExec 1"}}, R"(GrandMa(Custom("Go+\nExec 1")))"},
        {SqCommand{SqScene{12}}, "AllenHeath(Scene(12))"},
        {SqCommand{SqFaderCmd{MixerRoute::Dca, 2, 1, "0"}},
         R"(AllenHeath(Fader(SqFaderCmd { target: Dca, channel: 2, aux: 1, level: "0" })))"},
    };
    for (const auto& row : rows) EXPECT_EQ(structural_text(row.command), row.text);
}

// Scenes are sent counting from 0 and split into 7-bit halves: scene 300 becomes 299 = 2 * 128 +
// 43, hence 02 and 2B. Fader messages are NRPN writes, with the parameter in controllers 63 and 62
// and the level in 06 and 26. Channels count from 0 as well, so input 48 ends in 2F, and a number
// beyond its route's range gives no bytes.
TEST(SqBytes, ScenesAndFadersWithTheirBounds) {
    // The level stays text, as in the command itself, so the table also covers parsing. The aux
    // number matters to InputToAux; the rows for other routes pass 0.
    const auto fader = [](MixerRoute route, std::uint8_t channel, std::uint8_t aux, const char* level) {
        return SqCommand{SqFaderCmd{route, channel, aux, level}};
    };
    struct Row {
        SqCommand command;
        const char* bytes;
    };
    // Levels rise by about 119 steps per dB: 0 gives 76 5C = 15196 and +5 gives 7B 2E = 15790. The
    // bottom is a jump, not a slope: -89 still gives 4630, but -90 gives 0. At the top, 20 is held
    // at 7F 7F, the 14-bit maximum. The LR master has no channel to choose, so its 0 is accepted,
    // while input 0 is refused.
    const Row rows[] = {
        {SqScene{1}, "B0 00 00 C0 00"},
        {SqScene{300}, "B0 00 02 C0 2B"},
        {SqScene{0}, "none"},
        {SqScene{301}, "none"},
        {fader(MixerRoute::InputToLr, 1, 0, "0"), "B0 63 40 B0 62 00 B0 06 76 B0 26 5C"},
        {fader(MixerRoute::InputToLr, 1, 0, "+5"), "B0 63 40 B0 62 00 B0 06 7B B0 26 2E"},
        {fader(MixerRoute::InputToLr, 1, 0, "-90"), "B0 63 40 B0 62 00 B0 06 00 B0 26 00"},
        {fader(MixerRoute::InputToLr, 1, 0, "-89"), "B0 63 40 B0 62 00 B0 06 24 B0 26 16"},
        {fader(MixerRoute::InputToLr, 1, 0, "20"), "B0 63 40 B0 62 00 B0 06 7F B0 26 7F"},
        {fader(MixerRoute::InputToLr, 1, 0, "abc"), "none"},
        {fader(MixerRoute::InputToLr, 1, 0, "nan"), "none"},
        {fader(MixerRoute::InputToLr, 48, 0, "0"), "B0 63 40 B0 62 2F B0 06 76 B0 26 5C"},
        {fader(MixerRoute::InputToLr, 49, 0, "0"), "none"},
        {fader(MixerRoute::InputToLr, 0, 0, "0"), "none"},
        {fader(MixerRoute::InputToAux, 2, 3, "0"), "B0 63 40 B0 62 52 B0 06 76 B0 26 5C"},
        {fader(MixerRoute::InputToAux, 2, 13, "0"), "none"},
        {fader(MixerRoute::GroupToLr, 13, 0, "0"), "none"},
        {fader(MixerRoute::FxReturnToLr, 8, 0, "0"), "B0 63 40 B0 62 43 B0 06 76 B0 26 5C"},
        {fader(MixerRoute::Lr, 0, 0, "0"), "B0 63 4F B0 62 00 B0 06 76 B0 26 5C"},
        {fader(MixerRoute::AuxMaster, 12, 0, "0"), "B0 63 4F B0 62 0C B0 06 76 B0 26 5C"},
        {fader(MixerRoute::FxSendMaster, 5, 0, "0"), "none"},
        {fader(MixerRoute::MatrixMaster, 3, 0, "0"), "B0 63 4F B0 62 13 B0 06 76 B0 26 5C"},
        {fader(MixerRoute::Dca, 8, 0, "0"), "B0 63 4F B0 62 27 B0 06 76 B0 26 5C"},
        {fader(MixerRoute::Dca, 9, 0, "0"), "none"},
        {SqMidi{"90 3C 7F"}, "90 3C 7F"},
        {SqMidi{""}, ""},
        {SqMidi{"90 3G"}, "none"},
    };
    // "none" stands for a refused command. An empty custom MIDI text is accepted and gives zero
    // bytes, so its row expects an empty string instead.
    for (const auto& row : rows) EXPECT_EQ(hex(sq_command_bytes(row.command)), row.bytes) << structural_text(row.command);
}

// Login and command share one line, so the parts must not be able to change its structure. A quote
// in the user or password would end the quoted text early, and a line break would start a second
// command.
TEST(GrandMa2Line, QuotesTheLoginAndRefusesInjection) {
    // With no user and no password the quotes are left out, which leaves two spaces before the
    // semicolon.
    EXPECT_EQ(grandma2_command_line("", "", "Go+ Exec 1").value(), "Login  ; Go+ Exec 1\r\n");
    // Inside the quotes the semicolon belongs to the password. Unquoted, it would end the Login
    // command there.
    EXPECT_EQ(grandma2_command_line("op", "se;cret", "Go").value(), "Login \"op\" \"se;cret\"; Go\r\n");
    struct Row {
        const char* user;
        const char* password;
        const char* command;
        GrandMa2Refusal refusal;
    };
    // Each row breaks one part only, so the refusal must name that part. C2 85 is the UTF-8 form
    // of U+0085, a control character meaning next line, so looking for CR and LF is not enough.
    // Its literal is split in two because the hex escape would otherwise swallow the "De" of
    // Delete.
    const Row rows[] = {
        {"op\"x", "", "Go", GrandMa2Refusal::UserNotSafe},
        {"op", "a\" ; Delete", "Go", GrandMa2Refusal::PasswordNotSafe},
        {"op", "pw\r\nDelete", "Go", GrandMa2Refusal::PasswordNotSafe},
        {"op\t", "pw", "Go", GrandMa2Refusal::UserNotSafe},
        {"op", "pw", "Go\r\nDelete Cue 1", GrandMa2Refusal::CommandNotSafe},
        {"op", "pw", "Go\xC2\x85" "Delete", GrandMa2Refusal::CommandNotSafe},
        {"op", "pw", "Go\x7F", GrandMa2Refusal::CommandNotSafe},
    };
    for (const auto& row : rows) {
        const auto line = grandma2_command_line(row.user, row.password, row.command);
        // Stops the test before error() is read, which is only valid when the line was refused.
        ASSERT_FALSE(line.has_value()) << row.command;
        EXPECT_EQ(line.error(), row.refusal) << row.command;
    }
    // The command may hold quotes: the console reads them as its own syntax, not as the login.
    EXPECT_TRUE(grandma2_command_line("op", "pw", "Label Cue 1 \"Intro\"").has_value());
}

// An IPv6 address contains colons itself, so without brackets the port would look like one more
// group. Brackets already present are not doubled, and splitting removes them again. A text
// without a port gives an empty port, and an empty host is kept as empty.
TEST(Addresses, BracketIpv6LiteralsAndSplitBack) {
    EXPECT_EQ(socket_address_text("192.168.1.20", "8000"), "192.168.1.20:8000");
    EXPECT_EQ(socket_address_text("fe80::1", std::uint16_t{30000}), "[fe80::1]:30000");
    EXPECT_EQ(socket_address_text("[::1]", "9"), "[::1]:9");
    EXPECT_EQ(socket_address_text("", std::uint16_t{51325}), ":51325");
    EXPECT_EQ(split_socket_address("[fe80::1]:30000"), (HostAndPort{"fe80::1", "30000"}));
    EXPECT_EQ(split_socket_address("desk.local:8000"), (HostAndPort{"desk.local", "8000"}));
    EXPECT_EQ(split_socket_address(":51325"), (HostAndPort{"", "51325"}));
    EXPECT_EQ(split_socket_address("desk"), (HostAndPort{"desk", ""}));
}

}  // namespace
}  // namespace tolvane::engine::playback::control
