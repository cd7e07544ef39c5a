// The control track editor's pure rules: preset templates filled and traced
// back (with the scoring between templates), the clamps, and every command the
// editor stores going through the project writer and reader.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/playback/control/vocabulary.hpp"
#include "engine/project/project_reader.hpp"
#include "engine/project/project_writer.hpp"
#include "engine/track_edit.hpp"
#include "ui/components/track_control/control_rules.hpp"
#include "ui/components/track_control/preset_match.hpp"

namespace {

namespace tc = tolvane::ui::components::track_control;
namespace engine = tolvane::engine;
using engine::ControlCommand;
using tc::PresetMatch;
using tc::PresetPick;

// Turns plain lists of addresses into a preset: each inner list becomes one group, G0, G1 and so
// on, and each address fills both fields of its entry. The indices in a PresetPick therefore
// follow the nesting of the braces: {1, 0} is the first address of the second list.
engine::OscPreset preset_of(std::vector<std::vector<std::string>> groups) {
    engine::OscPreset preset;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        engine::OscPresetGroup group{"G" + std::to_string(g), {}};
        for (const auto& address : groups[g]) group.entries.push_back({address, address});
        preset.push_back(std::move(group));
    }
    return preset;
}

// Each case matches one text against a whole preset. The expected value holds the group and entry
// picked, then the text that stood in place of the braces, which may be empty; nullopt means no
// template fits.
TEST(PresetMatch, MostSpecificTemplateWinsAndTheRememberedPickHolds) {
    struct Case {
        std::vector<std::vector<std::string>> groups;
        std::string text;
        std::optional<PresetPick> remembered;
        std::optional<PresetMatch> expected;
    };
    // The cases pin the order of the rules. Blanks before the text are dropped, the wide U+3000
    // included, but a blank after it or a change of case prevents a match. Between fitting
    // templates the longer literal part wins, then one without braces, then the earlier one. So
    // "/ab" picks "/a{}" (two literal characters) over "/{}" (one) in either order, and a
    // remembered pick that still fits decides between two equal templates.
    const Case cases[] = {
        {{{"/strip/{}/mute"}}, "  /strip/12/mute", {}, PresetMatch{{0, 0}, "12"}},
        {{{"/strip/{}/mute"}}, "/strip/12/mute ", {}, std::nullopt},
        {{{"/strip/{}/mute"}}, "/STRIP/12/mute", {}, std::nullopt},
        {{{"/strip/{}/mute"}}, "\u3000/strip//mute", {}, PresetMatch{{0, 0}, ""}},
        {{{"/scene/{}"}, {"/scene/next"}}, "/scene/next", {}, PresetMatch{{1, 0}, ""}},
        {{{"/x{}", "/x"}}, "/x", {}, PresetMatch{{0, 1}, ""}},
        {{{"/x", "/x{}"}}, "/x", {}, PresetMatch{{0, 0}, ""}},
        {{{"/a{}", "/{}"}}, "/ab", {}, PresetMatch{{0, 0}, "b"}},
        {{{"/{}", "/a{}"}}, "/ab", {}, PresetMatch{{0, 1}, "b"}},
        {{{"/s/{}"}, {"/s/{}"}}, "/s/1", {}, PresetMatch{{0, 0}, "1"}},
        {{{"/s/{}"}, {"/s/{}"}}, "/s/1", PresetPick{1, 0}, PresetMatch{{1, 0}, "1"}},
        // A remembered pick whose template no longer fits, or that names no
        // message, is passed over.
        {{{"/s/{}"}, {"/t/{}"}}, "/s/1", PresetPick{1, 0}, PresetMatch{{0, 0}, "1"}},
        {{{"/s/{}"}}, "/s/1", PresetPick{3, 9}, PresetMatch{{0, 0}, "1"}},
        {{{"/scene/next"}}, "/scene/nex", {}, std::nullopt},
    };
    // The text is quoted in the failure message because several cases differ only in a blank at
    // either end.
    for (const Case& c : cases)
        EXPECT_EQ(tc::match_preset(preset_of(c.groups), c.text, c.remembered), c.expected) << "\"" << c.text << "\"";
}

// Checks the parts the matching rests on one by one, so that a failure in the cases above can be
// traced to filling, scoring or reading a number.
TEST(PresetMatch, BracesScoresAndPositions) {
    EXPECT_EQ(tc::replace_braces("/strip/{}/mute", ""), "/strip//mute");
    // Every pair of braces gets the same value, and the value goes in untrimmed.
    EXPECT_EQ(tc::replace_braces("/a/{}/b/{}", " 5 "), "/a/ 5 /b/ 5 ");
    EXPECT_EQ(tc::replace_braces("/plain", "x"), "/plain");
    // A value that itself contains braces is not filled again. Searching from the start after each
    // replacement would never finish on this input.
    EXPECT_EQ(tc::replace_braces("{}", "{}"), "{}");
    const tc::MatchScore open = tc::template_score("/x{}"), exact = tc::template_score("/x");
    // Only characters outside the braces count: "/x{}" scores 2, the same as "/x", which leaves
    // the exact flag to decide between the two.
    EXPECT_EQ(open.literal_length, 2u);
    EXPECT_FALSE(open.exact);
    // The first argument is the match held so far and the second the challenger; true means the
    // challenger takes over. Here both lengths are 2 and the template without braces wins.
    EXPECT_TRUE(tc::best_match_by_score(open, exact));
    EXPECT_FALSE(tc::best_match_by_score(exact, open));
    EXPECT_FALSE(tc::best_match_by_score(exact, exact)) << "a tie keeps the earlier";
    // Length is compared before exactness: "/xy{}" has three literal characters against two, so it
    // replaces even an exact template.
    EXPECT_TRUE(tc::best_match_by_score(exact, tc::template_score("/xy{}")));
    // A position is decimal digits with an optional plus sign. Blanks, a minus sign, a hexadecimal
    // prefix and a number too large to hold all give nullopt rather than a partly read value.
    EXPECT_EQ(tc::read_position("12"), 12u);
    EXPECT_EQ(tc::read_position("+0"), 0u);
    for (const char* bad : {"", "+", "-1", " 1", "1 ", "0x1", "Custom", "99999999999999999999999"})
        EXPECT_EQ(tc::read_position(bad), std::nullopt) << bad;
}

// Numbers outside a range are brought to its nearest end instead of being refused, and fractions
// are cut off, so 2.9 becomes 2.
TEST(ControlRules, ClampsAndChannelNumbers) {
    EXPECT_EQ(tc::clamp_number(-3, 1, 16), 1);
    EXPECT_EQ(tc::clamp_number(2.9, 1, 16), 2);
    EXPECT_EQ(tc::clamp_number(1e12, 1, 9999), 9999);
    // NaN fails every ordered comparison, so plain min and max tests would let it through to the
    // integer conversion, where the result is undefined. It must come out as the lower bound.
    EXPECT_EQ(tc::clamp_number(std::nan(""), 1, 300), 1);
    using K = tc::ConsoleChannelKind;
    // The number is held to the range of its kind and then mapped to a channel. Bus 3 gives 72,
    // input 61 falls back to 60, and control group 0 is raised to the first group, at 110.
    EXPECT_EQ(tc::channel_of_number(K::Bus, 3), 72);
    EXPECT_EQ(tc::channel_of_number(K::Raw, 130), 127);
    EXPECT_EQ(tc::channel_of_number(K::Input, 61), 60);
    EXPECT_EQ(tc::channel_of_number(K::ControlGroup, 0), 110);
    EXPECT_EQ(tc::channel_of_number(K::Master, 5), 120);
    // Channel 200 is more than any of these routes has, so putting the fader on the route must
    // lower it to that route's own channel count.
    for (auto route : {engine::MixerRoute::InputToLr, engine::MixerRoute::Lr, engine::MixerRoute::Dca})
        EXPECT_EQ(
            tc::fader_on_route({route, 200, 1, ""}, engine::playback::control::mixer_route_identifier(route))->channel,
            tc::route_channel_count(route));
}

// Every form the editor stores, written into a project file and read back.
TEST(ControlRules, EveryCommandSurvivesTheProjectFile) {
    using namespace engine;
    // One command with the exact attributes expected for it in the file.
    struct Case {
        ControlCommand command;
        std::string element;  // the written element's command attributes
    };
    // The strings fix the file format, whose family names differ from the C++ type names in
    // places. A default command writes no attributes at all. A mixer fader packs channel, second
    // number and level into one value, with the level last because it may contain a blank: "48 12
    // -6 dB". An empty level leaves the blank before it, as in "1 1 ".
    const Case cases[] = {
        {ControlCommand{}, ""},
        {ControlCommand{GrandMaCommand{GrandMaCustom{"Go Cue 1 \"a\" <b> & c"}}},
         "cmd_family=\"GrandMa\" cmd_type=\"Custom\" cmd_value=\"Go Cue 1 "
         "&quot;a&quot; &lt;b&gt; &amp; c\""},
        {ControlCommand{GrandMaCommand{GrandMaCustomDuration{"Go", " Off ", core::Duration{90, 500000000}}}},
         "cmd_family=\"GrandMa\" cmd_type=\"CustomDuration\" cmd_value=\"Go\" "
         "cmd_value2=\" Off \" "
         "cmd_duration=\"00:01:30.5000000\""},
        {ControlCommand{BehringerCommand{"/ch/01/mix/on"}},
         "cmd_family=\"Behringer\" cmd_type=\"Custom\" "
         "cmd_value=\"/ch/01/mix/on\""},
        {ControlCommand{ControlAction{ActionCustom{"  /strip/ 7 /solo\t"}}},
         "cmd_family=\"Resolume\" cmd_type=\"Custom\" cmd_value=\"  /strip/ 7 "
         "/solo\t\""},
        {ControlCommand{ControlAction{ActionSnapshot{9999}}},
         "cmd_family=\"Resolume\" cmd_type=\"Snapshot\" cmd_value=\"9999\""},
        {ControlCommand{ControlAction{ActionNextSnapshot{}}}, "cmd_family=\"Resolume\" cmd_type=\"NextSnapshot\""},
        {ControlCommand{ControlAction{ActionPreviousSnapshot{}}},
         "cmd_family=\"Resolume\" cmd_type=\"PreviousSnapshot\""},
        {ControlCommand{ControlAction{ActionFader{127, "-inf"}}},
         "cmd_family=\"Resolume\" cmd_type=\"Fader\" cmd_value=\"127\" "
         "cmd_value2=\"-inf\""},
        {ControlCommand{ControlAction{ActionFader{1, ""}}},
         "cmd_family=\"Resolume\" cmd_type=\"Fader\" cmd_value=\"1\" "
         "cmd_value2=\"\""},
        {ControlCommand{ControlAction{ActionMute{120, false}}},
         "cmd_family=\"Resolume\" cmd_type=\"Mute\" cmd_value=\"120\" "
         "cmd_value2=\"false\""},
        {ControlCommand{ControlAction{ActionMute{1, true}}},
         "cmd_family=\"Resolume\" cmd_type=\"Mute\" cmd_value=\"1\" "
         "cmd_value2=\"true\""},
        {ControlCommand{SqCommand{SqMidi{"B0 63 00"}}},
         "cmd_family=\"AllenHeath\" cmd_type=\"Midi\" cmd_value=\"B0 63 00\""},
        {ControlCommand{SqCommand{SqScene{300}}}, "cmd_family=\"AllenHeath\" cmd_type=\"Scene\" cmd_value=\"300\""},
        {ControlCommand{SqCommand{SqFaderCmd{MixerRoute::InputToAux, 48, 12, "-6 dB"}}},
         "cmd_family=\"AllenHeath\" cmd_type=\"Fader\" cmd_value=\"InputToAux\" "
         "cmd_value2=\"48 12 -6 dB\""},
        {ControlCommand{SqCommand{SqFaderCmd{MixerRoute::Lr, 1, 1, ""}}},
         "cmd_family=\"AllenHeath\" cmd_type=\"Fader\" cmd_value=\"Lr\" "
         "cmd_value2=\"1 1 \""},
        {ControlCommand{SqCommand{SqFaderCmd{MixerRoute::Dca, 8, 1, "+10"}}},
         "cmd_family=\"AllenHeath\" cmd_type=\"Fader\" cmd_value=\"Dca\" "
         "cmd_value2=\"8 1 +10\""},
        {ControlCommand{MidiCommand{MidiNoteOn{16, 127, 0}}},
         "cmd_family=\"Midi\" cmd_type=\"NoteOn\" cmd_value=\"16 127 0\""},
        {ControlCommand{MidiCommand{MidiNoteOff{1, 60}}},
         "cmd_family=\"Midi\" cmd_type=\"NoteOff\" cmd_value=\"1 60\""},
        {ControlCommand{MidiCommand{MidiProgramChange{2, 0}}},
         "cmd_family=\"Midi\" cmd_type=\"ProgramChange\" cmd_value=\"2 0\""},
        {ControlCommand{MidiCommand{MidiControlChange{1, 7, 127}}},
         "cmd_family=\"Midi\" cmd_type=\"ControlChange\" cmd_value=\"1 7 127\""},
        {ControlCommand{MidiCommand{MidiCustom{"F0 7E 7F, 09 01 F7"}}},
         "cmd_family=\"Midi\" cmd_type=\"Custom\" cmd_value=\"F0 7E 7F, 09 01 "
         "F7\""},
        {ControlCommand{MidiCommand{MidiCustom{"zz"}}}, "cmd_family=\"Midi\" cmd_type=\"Custom\" cmd_value=\"zz\""},
    };
    project::Project show;
    Cue cue;
    cue.id = "c1";
    // All commands go into one cue in the order of the table, so index i names the same case in
    // the written text and in the project read back.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Track track = new_control_track();
        track.id = "t" + std::to_string(i);
        // The scan below looks for this device name to find where the command attributes begin.
        track.control()->device = "dev";
        track.control()->command = cases[i].command;
        cue.tracks.push_back(std::move(track));
    }
    show.cues.push_back(std::move(cue));
    const std::string text = project::project_to_xml(show, std::nullopt);

    std::vector<std::string> written;
    for (std::size_t at = text.find("<control "); at != std::string::npos; at = text.find("<control ", at + 1)) {
        // Cutting at the first ">" is enough because the writer escapes that character inside
        // values, as the case with <b> shows.
        const std::size_t begin = text.find("device=\"dev\"", at) + std::string_view("device=\"dev\"").size();
        const std::size_t end = text.find_first_of(">", begin);
        // What remains still has the blank after the device attribute and perhaps the closing
        // slash. Trimming cannot touch blanks that belong to a value, since those sit inside its
        // quotes.
        std::string attributes = text.substr(begin, end - begin);
        while (!attributes.empty() && (attributes.front() == ' ')) attributes.erase(0, 1);
        while (!attributes.empty() && (attributes.back() == '/' || attributes.back() == ' ')) attributes.pop_back();
        written.push_back(attributes);
    }
    // This has to stop the test, not just report, because the loop below indexes `written` by case
    // number.
    ASSERT_EQ(written.size(), std::size(cases)) << text;
    const auto read = project::read_project_text(text);
    ASSERT_TRUE(read.has_value());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string shown = playback::control::structural_text(cases[i].command);
        // The text is compared as well as the command read back: a mistake shared by writer and
        // reader would survive the round trip unnoticed.
        EXPECT_EQ(written[i], cases[i].element) << shown;
        const ControlTrack* back = read->cues.at(0).tracks.at(i).control();
        ASSERT_NE(back, nullptr) << shown;
        EXPECT_EQ(back->command, cases[i].command)
            << shown << " read back as " << playback::control::structural_text(back->command);
    }
}

}  // namespace
