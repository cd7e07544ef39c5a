// Automatic names of control and go tracks, and the display texts of the enumerations.
#include <gtest/gtest.h>

#include "builders.hpp"
#include "engine/auto_names.hpp"

namespace tolvane::engine {
namespace {

using namespace test;

// Owns the lists that the name refresh reads. The refresh only reports renames and never applies
// them, so a test can call it repeatedly on the same project.
struct Project {
    std::vector<Cue> cues;
    std::vector<ControlDevice> control_devices;
    std::vector<MidiDevice> midi_devices;
    std::vector<TimecodeSource> timecode_sources;

    std::vector<TrackRename> refresh() const {
        return refresh_auto_track_names({cues, control_devices, midi_devices, timecode_sources});
    }
    // The derived name of the single track of the first cue ("" when none is due).
    std::string name_of(Track track) {
        // The track goes into a temporary cue at index 0, which is removed again after the
        // refresh. Go targets still resolve because they are looked up by cue id, not by index.
        // The index check keeps a rename in one of the project's own cues from being taken for
        // this track's name.
        track.autoname = true;
        cues.insert(cues.begin(), cue_of({std::move(track)}));
        const auto renames = refresh();
        cues.erase(cues.begin());
        return renames.empty() || renames[0].cue_index != 0 ? std::string() : renames[0].name;
    }
};

TEST(AutoNames, ControlTracks) {
    Project p;
    // The ids cover the lookup cases: "desk" exists in both device lists, "quiet" has an empty
    // name, and "nobody", used below, is in neither. The device name is put before the command
    // label with a middle dot. If one part is absent the other stands alone, and if both are
    // absent the name is "Control".
    p.control_devices = {{"desk", "Desk", DeviceNone{}}, {"foh", "FOH", DeviceOSC{}}, {"quiet", "", DeviceNone{}}};
    p.midi_devices = {{.id = "synth", .name = "Synth"}, {.id = "desk", .name = "Shadowed"}};
    const MidiCommand note_on = MidiNoteOn{1, 64, 100};

    EXPECT_EQ(p.name_of(control("c", "nobody", note_on)), "Note On 64");
    EXPECT_EQ(p.name_of(control("c", "desk", note_on)), "Desk \u00B7 Note On 64");  // control devices first
    // The label shows controller 7 and value 90 but leaves out the channel, just as the Note On
    // label leaves out channel and velocity.
    EXPECT_EQ(p.name_of(control("c", "synth", MidiCommand{MidiControlChange{1, 7, 90}})), "Synth \u00B7 CC 7 90");
    EXPECT_EQ(p.name_of(control("c", "desk", std::monostate{})), "Desk");
    EXPECT_EQ(p.name_of(control("c", "", std::monostate{})), "Control");
    EXPECT_EQ(p.name_of(control("c", "quiet", std::monostate{})), "Control");  // a nameless device
    EXPECT_EQ(p.name_of(control("c", "foh", ControlAction{ActionMute{4, false}})), "FOH \u00B7 Unmute 4");

    struct Case {
        ControlCommand command;
        const char* label;
    };
    // These run with an empty device id, so the expected text is the command label alone. Custom
    // commands show their own text, and fader levels are shown as typed with " dB" added, which is
    // why "-inf" passes through. For the mixer fader the label contains the 3 but not the 2.
    const Case cases[] = {
        {GrandMaCommand{GrandMaCustom{"Go+ Exec 1"}}, "Go+ Exec 1"},
        {GrandMaCommand{GrandMaCustomDuration{"Fade", "x", secs(2)}}, "Fade"},
        {BehringerCommand{"/ch/1/mute"}, "/ch/1/mute"},
        {SqCommand{SqMidi{"B0 00"}}, "B0 00"},
        {SqCommand{SqScene{12}}, "Scene 12"},
        {SqCommand{SqFaderCmd{MixerRoute::InputToAux, 3, 2, "-5"}}, "Input \u2192 Aux 3 -5 dB"},
        {ControlAction{ActionCustom{"/cue/go"}}, "/cue/go"},
        {ControlAction{ActionSnapshot{7}}, "Snapshot 7"},
        {ControlAction{ActionNextSnapshot{}}, "Next Snapshot"},
        {ControlAction{ActionPreviousSnapshot{}}, "Previous Snapshot"},
        {ControlAction{ActionFader{12, "-inf"}}, "Fader 12 -inf dB"},
        {ControlAction{ActionMute{4, true}}, "Mute 4"},
        {MidiCommand{MidiNoteOff{1, 61}}, "Note Off 61"},
        {MidiCommand{MidiProgramChange{1, 5}}, "Program 5"},
        {MidiCommand{MidiCustom{"F0 F7"}}, "F0 F7"},
    };
    for (const Case& c : cases) EXPECT_EQ(p.name_of(control("c", "", c.command)), c.label);
}

TEST(AutoNames, GoTracks) {
    Project p;
    Cue intro = cue_of({});
    intro.id = "intro";
    intro.number = 7;
    intro.name = "Intro";
    Cue big = cue_of({});
    big.id = "big";
    big.number = 1234;
    big.name = "Intro";
    Cue unnamed = cue_of({});
    unnamed.id = "unnamed";
    unnamed.number = 7;
    // Two cues share number 7 and two share the name "Intro", so only a lookup by id can give the
    // names expected below.
    p.cues = {intro, big, unnamed};
    p.timecode_sources = {{.id = "ltc", .name = "LTC out"}, {.id = "blank", .name = ""}};

    // Cue numbers are padded to three digits and longer ones are kept whole: 7 becomes 007, 1234
    // stays. A cue without a name drops the dot, and an unknown target leaves only the action.
    EXPECT_EQ(p.name_of(go("g", GoAction::PlayCue, "intro")), "Play Cue 007 \u00B7 Intro");
    EXPECT_EQ(p.name_of(go("g", GoAction::StopLoop, "big")), "Stop Loop 1234 \u00B7 Intro");
    EXPECT_EQ(p.name_of(go("g", GoAction::SelectCue, "unnamed")), "Select Cue 007");
    EXPECT_EQ(p.name_of(go("g", GoAction::PlayCue, "missing")), "Play Cue");
    // This action takes no target, so the cue id given here must not show up in the name.
    EXPECT_EQ(p.name_of(go("g", GoAction::StopAllCuesBefore, "intro")), "Stop All Cues Before");
    EXPECT_EQ(p.name_of(go("g", GoAction::TimecodeStart, "ltc")), "Timecode Start LTC out");
    EXPECT_EQ(p.name_of(go("g", GoAction::TimecodeStop, "blank")), "Timecode Stop");
    Track wait = go("g", GoAction::Wait);
    // Fractions of a second are cut, not rounded: 3725.9 s is 1 h, 2 min and 5 s.
    wait.go()->startoverride = secs(3725.9);
    EXPECT_EQ(p.name_of(wait), "Wait 01:02:05");
    wait.go()->startoverride = secs(90);
    EXPECT_EQ(p.name_of(wait), "Wait 00:01:30");
    // Hours neither wrap at 24 nor stop at two digits: 360000 s is 100 h.
    wait.go()->startoverride = secs(360000);
    EXPECT_EQ(p.name_of(wait), "Wait 100:00:00");
}

TEST(AutoNames, OnlyFlaggedTracksThatChange) {
    Project p;
    p.control_devices = {{"desk", "Desk", DeviceNone{}}};
    Track flagged = control("c1", "desk", std::monostate{});
    flagged.autoname = true;
    Track typed = control("c2", "desk", std::monostate{});
    typed.name = "My name";
    Track current = flagged;
    current.name = "Desk";
    Track audio_named = audio("a", 1);
    audio_named.autoname = true;
    // Only the two copies of "flagged" are due. "typed" lacks the flag, "current" already has the
    // derived name, and an audio track gets no derived name even with the flag set.
    p.cues = {cue_of({typed, flagged}), cue_of({current, audio_named, flagged})};

    EXPECT_EQ(p.refresh(), (std::vector<TrackRename>{{0, 1, "Desk"}, {1, 2, "Desk"}}));

    // A renamed device renames every flagged track of it.
    p.control_devices[0].name = "Stage";
    // "current" joins the list now, because its stored "Desk" no longer matches the device.
    EXPECT_EQ(p.refresh(), (std::vector<TrackRename>{{0, 1, "Stage"}, {1, 0, "Stage"}, {1, 2, "Stage"}}));
}

TEST(DisplayTexts, Labels) {
    EXPECT_EQ(eq_band_type_label(BandType::LowShelf), "LowShelf");
    EXPECT_EQ(eq_band_type_label(BandType::Tilt), "Tilt");
    // The label names only the trigger, so the delay part of the enumerator is left out.
    EXPECT_EQ(trigger_mode_label(Trigger::AfterPreviousWithDelay), "After previous");
    EXPECT_EQ(trigger_mode_label(Trigger::ImmediateWithDelay), "Immediately");
    EXPECT_EQ(trigger_mode_label(Trigger::WithPreviousWithDelay), "With previous");
    EXPECT_EQ(trigger_mode_label(Trigger::AtMarker), "At marker");
    EXPECT_EQ(trigger_mode_label(Trigger::EndAtMarker), "End at marker");
    EXPECT_EQ(trigger_mode_label(Trigger::SyncToClick), "Sync to click");
    EXPECT_EQ(frame_rate_label(FrameRate::Fps24), "24");
    EXPECT_EQ(frame_rate_label(FrameRate::Fps2997Df), "29.97 DF");
    EXPECT_EQ(frame_rate_label(FrameRate::Fps30), "30");
    EXPECT_EQ(go_action_label(GoAction::StopAllCuesBefore), "Stop All Cues Before");
    EXPECT_EQ(go_action_label(GoAction::TimecodeStop), "Timecode Stop");
    EXPECT_EQ(mixer_route_label(MixerRoute::FxReturnToLr), "FX Return \u2192 LR");
    EXPECT_EQ(mixer_route_label(MixerRoute::Dca), "DCA");
}

}  // namespace
}  // namespace tolvane::engine
