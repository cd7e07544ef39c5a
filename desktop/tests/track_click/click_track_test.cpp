// The click track's form on a real store: what each sound shows and enables, the bounds of every
// number field, the length modes and their conversions, the end-marker list with its status, and
// the volume with its live hand-over.
#include <cmath>
#include <limits>

#include "engine/project/project_writer.hpp"
#include "track_click/editor_harness.hpp"
#include "ui/components/track_click/click_track.hpp"
#include "ui/components/track_click/click_track_rules.hpp"

namespace {

using namespace editor_test;
namespace click_rules = tolvane::ui::components::track_click;

// The tests find the reset button by this hint, so it has to equal the form's text exactly. The
// button is in the Pitch row but acts on both pitches.
constexpr const char* reset_hint = "Reset pitches to preset default";

// The output id matches the first output that ClickForm adds. Tests with two click tracks pass a
// second id, since the id is what tells the tracks apart.
Track click_track(std::string id = "k1") { return named(new_click_track("out"), std::move(id), "Click"); }

// A show of one cue "c1" holding `tracks`; the form edits track `edited`.
struct ClickForm : EditorHarness {
    // The edited cue is at index 1, behind an empty "c0", so code that wrongly took the first cue
    // would find no tracks. `edited` is an index into `tracks`, not an id.
    explicit ClickForm(std::vector<Track> tracks, std::size_t edited = 0)
        : EditorHarness(click_rules::click_track, {cue("c0", {}), cue("c1", std::move(tracks))}, "c1", edited) {
        edit_project([](project::Project& p) {
            p.outputs = {Output{}, Output{}};
            p.outputs[0].id = "out";
            p.outputs[0].name = "Main";
            p.outputs[1].id = "mon";
            p.outputs[1].name = "Monitor";
        });
    }
    // This dereferences the click part unchecked, so it may be called only while the edited track
    // is a click track. The test that changes the kind reads track() instead.
    const ClickTrack& click() { return *track().click(); }
    void set(const std::function<void(ClickTrack&)>& f) {
        edit([&](Track& t) { f(*t.click()); });
    }
};

TEST(ClickTrackForm, RowsInOrderAndNothingForAnotherKind) {
    ClickForm f({click_track()});
    EXPECT_EQ(fmt::format("{}", fmt::join(f.rows(), ", ")),
              "Output, Sound, Pitch, Accent Pitch, BPM, Beats per Bar, Length, Volume");
    EXPECT_EQ(f.row("Output"), "Main");
    EXPECT_EQ(f.options("Output"), "out=Main, mon=Monitor");
    EXPECT_EQ(f.options("Sound"), "Beep, Wood, Tick, Full Range");

    ClickForm other({named(new_go_track("c1"), "g1", "Go")});
    EXPECT_EQ(other.r->html(), "<div class=\"editor\"><!--placeholder--></div>");
}

TEST(ClickTrackForm, EachSoundShowsItsDefaultPitchesAndEnablesItsFields) {
    struct Case {
        ClickSound sound;
        double pitch, accent;
        std::string shown_pitch, shown_accent, beats_per_bar;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A stored pitch of 0 means the sound's own default: 1000 and 1500 Hz for Beep, 1800 and 2400
    // Hz for Wood. Tick and Full Range switch both pitch fields off even when a pitch is stored,
    // and Full Range switches off Beats per Bar too.
    const Case cases[] = {
        {ClickSound::Beep, 0, 0, "1000 | Hz", "1500 | Hz", "4"},
        {ClickSound::Wood, 0, 0, "1800 | Hz", "2400 | Hz", "4"},
        {ClickSound::Beep, 1234, 2000, "1234 | Hz", "2000 | Hz", "4"},
        // A negative or unreadable pitch is not a tone: the default shows, and stays unstored.
        {ClickSound::Wood, -5, nan, "1800 | Hz", "2400 | Hz", "4"},
        {ClickSound::Tick, 1234, 0, "(off) | Hz", "(off) | Hz", "4"},
        {ClickSound::FullRange, 0, 0, "(off) | Hz", "(off) | Hz", "(off)"},
    };
    for (const Case& c : cases) {
        ClickForm f({click_track()});
        f.set([&](ClickTrack& k) {
            k.preset = c.sound;
            k.pitch = c.pitch;
            k.accentpitch = c.accent;
        });
        const std::string sound(click_rules::click_sound_text(c.sound));
        EXPECT_EQ(f.row("Sound"), sound);
        EXPECT_EQ(f.row("Pitch"), c.shown_pitch) << sound << " " << c.pitch;
        EXPECT_EQ(f.row("Accent Pitch"), c.shown_accent) << sound << " " << c.accent;
        EXPECT_EQ(f.row("Beats per Bar"), c.beats_per_bar) << sound;
        // The form may show 1800 Hz while 0 or -5 stays stored. NaN is unequal to itself, hence
        // the second half of the condition.
        EXPECT_EQ(f.click().pitch == c.pitch || std::isnan(c.pitch), true) << "shown defaults are never written";
    }
}

TEST(ClickTrackForm, ChoosingASoundStartsFromItsDefaultPitchesAndUnknownTextsChangeNothing) {
    ClickForm f({click_track()});
    f.set([](ClickTrack& k) {
        k.pitch = 1234;
        k.accentpitch = 2000;
    });
    f.choose("Sound", "Wood");
    EXPECT_EQ(f.click().preset, ClickSound::Wood);
    // Choosing a sound stores 0 and not 1800, so the track keeps following the default of its
    // sound.
    EXPECT_EQ(f.click().pitch, 0);
    EXPECT_EQ(f.click().accentpitch, 0);
    EXPECT_EQ(f.row("Pitch") + " / " + f.row("Accent Pitch"), "1800 | Hz / 2400 | Hz");

    // A non-zero pitch makes a wrong match visible: if one of the texts below were accepted as a
    // sound, the pitch would be cleared with it.
    f.set([](ClickTrack& k) { k.pitch = 1500; });
    // Matching is exact. Other letter case, the enumerator's name, a leading space and the empty
    // text are all refused.
    for (const char* text : {"wood", "Full range", "FullRange", " Tick", ""}) {
        f.choose("Sound", text);
        EXPECT_EQ(f.click().preset, ClickSound::Wood) << text;
        EXPECT_EQ(f.click().pitch, 1500) << text;
    }
    f.choose("Sound", "Full Range");
    EXPECT_EQ(f.click().preset, ClickSound::FullRange);
}

TEST(ClickTrackForm, ResetButtonIsOffWhileBothPitchesAreZeroAndClearsBoth) {
    ClickForm f({click_track()});
    EXPECT_TRUE(f.button_disabled("Pitch", reset_hint));
    f.type("Pitch", "1200");
    EXPECT_EQ(f.click().pitch, 1200);
    // One non-zero pitch is enough to enable the button, since the accent pitch is still 0 here.
    EXPECT_FALSE(f.button_disabled("Pitch", reset_hint));
    f.type("Accent Pitch", "3000");
    f.click_button("Pitch", reset_hint);
    EXPECT_EQ(f.click().pitch, 0);
    EXPECT_EQ(f.click().accentpitch, 0);
    EXPECT_TRUE(f.button_disabled("Pitch", reset_hint));
    EXPECT_EQ(f.row("Pitch"), "1000 | Hz");
}

TEST(ClickTrackForm, TypedNumbersAreRoundedThenBounded) {
    struct Case {
        const char* row;
        const char* typed;
        double stored;
    };
    // Pitches are whole numbers from 100 to 8000, BPM has one decimal from 20 to 400, and beats
    // per bar are whole numbers from 0 to 16. Halves round up: 1234.5 gives 1235 and 6.5 gives 7,
    // while 120.46 BPM gives 120.5.
    const Case cases[] = {
        {"Pitch", "50", 100},      {"Pitch", "9000", 8000},       {"Pitch", "1234.6", 1235},
        {"Pitch", "1234.5", 1235}, {"Accent Pitch", "99.4", 100}, {"Accent Pitch", "8000.4", 8000},
        {"BPM", "19", 20},         {"BPM", "401", 400},           {"BPM", "120.46", 120.5},
        {"BPM", "20.04", 20},      {"Beats per Bar", "17", 16},   {"Beats per Bar", "-3", 0},
        {"Beats per Bar", "0", 0}, {"Beats per Bar", "6.5", 7},
    };
    for (const Case& c : cases) {
        ClickForm f({click_track()});
        f.type(c.row, c.typed);
        const ClickTrack& k = f.click();
        const std::string row = c.row;
        // Each field is read as a double so that one comparison serves every row. Exact equality
        // works because whole numbers of this size and 120.5 have exact binary forms.
        const double got = row == "Pitch"          ? k.pitch
                           : row == "Accent Pitch" ? k.accentpitch
                           : row == "BPM"          ? k.bpm
                                                   : static_cast<double>(k.beatsperbar);
        EXPECT_EQ(got, c.stored) << c.row << " " << c.typed;
    }
}

TEST(ClickTrackForm, LengthModesConvertInBeatsAtTheCurrentTempo) {
    // The audio track with marker 5 is there so that the Marker option is offered, which moves the
    // click track to index 1.
    ClickForm f({audio("a1", "A", {5}), click_track()}, 1);
    EXPECT_EQ(f.row("Length"), "Time | 00:00:10.000");
    EXPECT_EQ(f.options("Length"), "time=Time, beats=Beats, marker=Marker");

    f.choose("Length", "beats");  // 10 s at 120 BPM
    // 120 BPM is two beats a second, so 10 s gives 20 beats.
    EXPECT_EQ(f.click().beats, 20u);
    EXPECT_EQ(f.row("Length"), "Beats | 20");
    f.choose("Length", "time");
    EXPECT_EQ(f.click().length, core::Duration::from_secs(10));
    // The beats have to go back to 0, because a non-zero count is what makes the form show the
    // Beats mode.
    EXPECT_EQ(f.click().beats, 0u);

    // Beats stored exactly, in duration arithmetic: 7 beats at 110 BPM is 7 x 545454545 ns.
    f.set([](ClickTrack& k) {
        k.beats = 7;
        k.bpm = 110;
    });
    f.choose("Length", "time");
    // The length of one beat is cut to whole nanoseconds before it is multiplied, giving
    // 3818181815 ns. Multiplying first would give 3818181818 ns.
    EXPECT_EQ(f.click().length, core::Duration::from_nanos(7 * 545454545ull));

    // A short time is still one beat; a beat count typed as 0 or 2.4 stores 1 and 2.
    f.set([](ClickTrack& k) {
        // The switch to time just before left the beats at 0, so this length is the one in use.
        // 100 ms at 120 BPM is 0.2 beats, which is raised to 1.
        k.length = core::Duration::from_millis(100);
        k.bpm = 120;
    });
    f.choose("Length", "beats");
    EXPECT_EQ(f.click().beats, 1u);
    f.type("Length", "0");
    EXPECT_EQ(f.click().beats, 1u);
    f.type("Length", "2.4");
    EXPECT_EQ(f.click().beats, 2u);

    // Marker mode keeps the beats, and they come back as their time.
    f.set([](ClickTrack& k) { k.beats = 8; });
    f.choose("Length", "marker");
    EXPECT_EQ(f.click().beats, 8u);
    // Entering marker mode picks the first marker on offer, here 5.
    EXPECT_EQ(f.click().endmarker, 5);
    f.choose("Length", "time");
    // The 8 kept beats at 120 BPM last 4 s. Leaving marker mode clears both the marker and the
    // beats, so neither can override the new time.
    EXPECT_EQ(f.click().length, core::Duration::from_secs(4));
    EXPECT_EQ(f.click().endmarker, 0);
    EXPECT_EQ(f.click().beats, 0u);

    // Any other text is the time mode.
    f.set([](ClickTrack& k) { k.beats = 3; });
    // "Beats" is the label, while the option's value is "beats". It therefore counts as unknown
    // text and leads to time: 3 beats of 500 ms are 1500 ms.
    f.choose("Length", "Beats");
    EXPECT_EQ(f.click().beats, 0u);
    EXPECT_EQ(f.click().length, core::Duration::from_millis(1500));
}

TEST(ClickTrackForm, MarkerListNamesEachAudioTracksMarkersInCueOrder) {
    Track control = named(new_control_track(), "c", "Ctl");
    // The control track lies between the audio tracks to show that it adds no entries and does not
    // break the order.
    ClickForm f({audio("a1", "A", {1, 2}), control, audio("b1", "B", {3}), click_track()}, 3);
    f.choose("Length", "marker");
    EXPECT_EQ(f.click().endmarker, 1);
    EXPECT_EQ(f.options("Length", 1), "1=A · m1, 2=A · m2, 3=B · m3");
    f.choose("Length", "3", 1);
    EXPECT_EQ(f.click().endmarker, 3);
    // A leading plus sign is accepted as part of the number.
    f.choose("Length", "+2", 1);
    EXPECT_EQ(f.click().endmarker, 2);
    // Each of these leaves marker 2 in place: text that is no number, a negative number, a leading
    // space, 2^32, which is one too large for 32 bits, and nothing at all.
    for (const char* text : {"x", "-2", " 2", "4294967296", ""}) {
        f.choose("Length", text, 1);
        EXPECT_EQ(f.click().endmarker, 2) << text;
    }
    // The file's unsigned ids are kept bit for bit.
    f.choose("Length", "4294967295", 1);
    // 4294967295 has all 32 bits set, which reads as -1 in the signed field. It is stored although
    // no track in the cue has such a marker.
    EXPECT_EQ(f.click().endmarker, -1);
}

TEST(ClickTrackForm, NoMarkersNoMarkerModeAndAMissingMarkerIsShownNotCleared) {
    ClickForm f({audio("a1", "A"), click_track()}, 1);
    EXPECT_EQ(f.options("Length"), "time=Time, beats=Beats");
    f.choose("Length",
             "marker");  // nothing to offer: the marker stays 0, so the mode is time
    EXPECT_EQ(f.click().endmarker, 0);
    EXPECT_EQ(f.row("Length"), "Time | 00:00:10.000");

    // A stored marker that no audio track of the cue holds any more is kept and named missing.
    f.set([](ClickTrack& k) { k.endmarker = 7; });
    EXPECT_EQ(f.row("Length"), " |  | marker missing") << "no Marker option, so the mode shows no label";
    // Unlike the first form, this cue has a marker to offer, so the mode can show its label while
    // the stored marker 7 is still reported missing.
    ClickForm g({audio("a1", "A", {1}), click_track()}, 1);
    g.set([](ClickTrack& k) { k.endmarker = 7; });
    EXPECT_EQ(g.row("Length"), "Marker |  | marker missing");
    EXPECT_EQ(g.click().endmarker, 7);
}

TEST(ClickTrackForm, MarkerStatusFollowsTheCueTiming) {
    // The audio track starts at 0 and holds marker 4 at 4 s of the cue.
    Track click = click_track();
    // With this trigger the delay sets when the click starts, which the edits below use to move it
    // past the marker.
    click.trigger = Trigger::ImmediateWithDelay;
    click.click()->endmarker = 4;
    ClickForm f({audio("a1", "A", {4}), click}, 1);
    EXPECT_EQ(f.row("Length"), "Marker | A · m4") << "reached: no status";

    // Starting after the marker, the click can never end there.
    f.edit([](Track& t) { t.delay = core::Duration::from_secs(6); });
    EXPECT_EQ(f.row("Length"), "Marker | A · m4 | marker unreachable");

    // A marker whose audio track has no place in the timing (its tag condition does not hold).
    f.edit([](Track& t) { t.delay = {}; });
    f.edit_project([](project::Project& p) {
        p.tags = {Tag{}};
        p.tags[0].id = "t";
        p.tags[0].active = false;
        // The audio track now asks for tag "t" to be active while it is not. Cue 1 is "c1" and its
        // track 0 is the audio track.
        p.cues[1].tracks[0].tags = {TrackTag{"t", true}};
    });
    EXPECT_EQ(f.row("Length"), "Marker | A · m4 | marker unreachable");
    // Just the tag changes here and the click track is left alone, so the status has to follow the
    // whole project's state and not only its own track.
    f.edit_project([](project::Project& p) { p.tags[0].active = true; });
    EXPECT_EQ(f.row("Length"), "Marker | A · m4");
}

TEST(ClickTrackForm, TheCueIsFoundAgainAfterItMoves) {
    ClickForm f({audio("a1", "A", {9}), click_track()}, 1);
    // The edited cue moves from index 1 to index 2, and the empty "c0" takes its old place. A
    // lookup by index would find no markers there, and marker 1 of the new cue must not show up
    // either.
    f.h.set_cues(
        {cue("new", {audio("x", "X", {1})}), f.store().peek().project.cues[0], f.store().peek().project.cues[1]});
    f.r->render();
    EXPECT_EQ(f.options("Length"), "time=Time, beats=Beats, marker=Marker");
    f.choose("Length", "marker");
    EXPECT_EQ(f.click().endmarker, 9) << "the first marker of the edited cue, "
                                         "not of the cue now at its old place";
}

TEST(ClickTrackForm, VolumeIsCappedAtZeroDecibelsAndReachesThePlayingTrack) {
    ClickForm f({click_track()});
    // The default gain is 0.5, whose square root 0.7071 is the fader position and whose level is
    // about -6 dB.
    EXPECT_EQ(f.row("Volume"), "0.7071067811865476 | -6 | dB");
    struct Case {
        std::size_t input;  // 0 the fader, 1 the dB stepper
        const char* sent;
        double stored;
        std::string shown;
    };
    // The fader value is squared, so 0.5 stores 0.25, which is -12 dB. Values at or below -60 dB
    // store 0, and values above 0 dB or fader 1 store 1. An empty `shown` skips the check of the
    // row.
    const Case cases[] = {
        {0, "0.5", 0.25, "0.5 | -12 | dB"}, {1, "-60", 0, "0 | -60 | dB"}, {1, "-80", 0, "0 | -60 | dB"},
        {1, "3", 1, "1 | 0 | dB"},          {1, "-6.0206", 0.5, ""},       {0, "1.2", 1, "1 | 0 | dB"},
    };
    for (const Case& c : cases) {
        // All cases share one form, so the list is emptied each time and the count below covers a
        // single edit.
        f.live_volumes.clear();
        f.type("Volume", c.sent, c.input);
        EXPECT_NEAR(f.click().volume, c.stored, 1e-6) << c.sent;
        if (!c.shown.empty()) {
            EXPECT_EQ(f.row("Volume"), c.shown) << c.sent;
        }
        ASSERT_EQ(f.live_volumes.size(), 1u) << c.sent;
        // fmt prints a double with the digits needed to read it back exactly, so equal texts mean
        // equal values.
        EXPECT_EQ(f.live_volumes[0], fmt::format("k1={}", f.click().volume)) << "the stored gain, after the write";
    }

    // Nothing else reaches playback.
    f.live_volumes.clear();
    f.type("BPM", "90");
    f.choose("Sound", "Tick");
    f.choose("Length", "beats");
    EXPECT_TRUE(f.live_volumes.empty());
}

TEST(ClickTrackForm, OutputChoiceStoresOnlyTheOutputId) {
    Track t = click_track();
    // This stored name goes stale once another output is chosen. The form leaves it alone, and the
    // written file takes the name from the output id instead.
    t.click()->outputname = "Main";
    ClickForm f({t});
    f.choose("Output", "mon");
    EXPECT_EQ(f.click().output, "mon");
    EXPECT_EQ(f.click().outputname, "Main");
    EXPECT_EQ(f.row("Output"), "Monitor");
    // The file names the output the track now plays on.
    const std::string xml = project::project_to_xml(f.store().peek().project, std::nullopt);
    EXPECT_NE(xml.find("outputname=\"Monitor\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("outputname=\"Main\""), std::string::npos) << xml;
    f.choose("Output",
             "gone");  // an id no output has: stored, and shown as nothing
    EXPECT_EQ(f.row("Output"), "");
}

TEST(ClickTrackForm, AHandlerThatOutlivesItsTrackChangesNothing) {
    ClickForm f({click_track(), click_track("k2")});
    // The opened list is kept with its handler, so it can be called after the track it belongs to
    // has changed.
    const sc::OpenDropdown sound = f.open("Sound");
    // The track becomes a go track before the form renders again.
    f.store().cue(1).field(&Cue::tracks, cue_tracks_step).at(0).update([](Track& t) { t.kind = GoTrack{}; });
    // The handler still refers to a click track that is now a go track, so it has to check the
    // kind before it writes.
    EXPECT_NO_THROW(sound.on_select(sc::DropdownOption{"Wood", "Wood"}));
    EXPECT_TRUE(f.track().go());
    // Or the list moves another click track into its place.
    f.store().cue(1).field(&Cue::tracks, cue_tracks_step).update([](std::vector<Track>& v) { v.erase(v.begin()); });
    // Position and kind both fit again, since k2 is a click track at index 0. The id is what tells
    // it from the track the list was opened for.
    sound.on_select(sc::DropdownOption{"Wood", "Wood"});
    EXPECT_EQ(f.track().click()->preset, ClickSound::Beep) << "k2 is not the track the list was opened for";
}

}  // namespace

namespace {

// Converting NaN or a too large double to an integer is undefined in C++, so the rules have to
// catch both before the conversion. NaN becomes silence, one beat or no bar, and 1e12 stops at the
// largest 32-bit count.
TEST(ClickTrackRules, NoNumberNeverBecomesAStoredValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(click_rules::gain_for_fader(nan), 0);
    EXPECT_EQ(click_rules::click_gain_for_db(nan), 0);
    EXPECT_EQ(click_rules::beats_from_input(nan), 1u);
    EXPECT_EQ(click_rules::beats_per_bar_from_input(nan), 0u);
    EXPECT_EQ(click_rules::beats_from_input(1e12), 4294967295u);
    // An unreadable tempo counts as 120 BPM, so a time still turns into beats.
    ClickTrack k;
    k.bpm = nan;
    // The beats come from the 3 s passed in: at the substituted 120 BPM that is 3 x 2 = 6.
    click_rules::choose_length_mode(k, "beats", 0, core::Duration::from_secs(3));
    EXPECT_EQ(k.beats, 6u);
}

}  // namespace
