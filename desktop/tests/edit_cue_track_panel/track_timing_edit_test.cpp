// The timing form's rules without a window: which triggers a track is offered,
// the marker and click lists of what lies above it, what choosing a trigger
// writes, and how typed numbers and chosen list values become field values.
#include "engine/track_timing_edit.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/track_edit.hpp"

namespace {

using namespace tolvane::engine;

// Builds on the engine's own new-track function, so a test starts from the real defaults, and
// derives the id from the name: "C2" gets "C2-id".
Track audio(std::string name, std::vector<std::int32_t> markers = {}) {
    Track t = new_audio_track("out");
    // The id has to be built before the name is moved from on the next line.
    t.id = name + "-id";
    t.name = std::move(name);
    // The markers share one time, so a list that comes out in the expected order cannot owe it to
    // sorting by time.
    for (auto id : markers) t.audio()->markers.push_back({id, core::Duration::from_secs(1)});
    return t;
}
Track click(std::string name) {
    Track t = new_click_track("out");
    t.id = name + "-id";
    t.name = std::move(name);
    return t;
}
Track control(std::string name) {
    Track t = new_control_track();
    t.id = name + "-id";
    t.name = std::move(name);
    return t;
}

// "value=label, ..." of a list.
std::string text(const std::vector<TimingOption>& options) {
    std::vector<std::string> out;
    for (const auto& o : options) out.push_back(o.value + "=" + o.label);
    return fmt::format("{}", fmt::join(out, ", "));
}

TEST(TrackTimingOptions, TriggerListLeavesOutEndAtMarkerAndSyncForOtherKinds) {
    // The argument says whether sync is offered, which adds a fifth entry to the four that other
    // kinds get.
    EXPECT_EQ(text(track_trigger_options(true)),
              "After previous=After previous, Immediately=Immediately, With "
              "previous=With previous, "
              "At marker=At marker, Sync to click=Sync to click");
    EXPECT_EQ(text(track_trigger_options(false)),
              "After previous=After previous, Immediately=Immediately, With "
              "previous=With previous, "
              "At marker=At marker");
    // Showing and parsing are not inverse for this trigger: it is shown as "At marker", yet the
    // parser still knows the text "End at marker".
    EXPECT_EQ(shown_trigger_label(Trigger::EndAtMarker), "At marker");
    EXPECT_EQ(shown_trigger_label(Trigger::SyncToClick), "Sync to click");
    EXPECT_EQ(parse_trigger_mode_label("End at marker"), Trigger::EndAtMarker);
    EXPECT_EQ(parse_trigger_mode_label("at marker"), std::nullopt) << "case-sensitive";
    EXPECT_EQ(parse_trigger_mode_label("At marker "), std::nullopt) << "not trimmed";
}

TEST(TrackTimingOptions, MarkersAboveComeInTrackThenStoredOrder) {
    // Intro (3, 7), a control track, Outro (1), then the selected track with its
    // own marker 9 and a later track with 11: only the markers above are offered.
    std::vector<Track> tracks{audio("Intro", {3, 7}), control("Cmd"), audio("Outro", {1}), audio("Sel", {9}),
                              audio("Later", {11})};
    // Marker 1 comes last because its track does, so the ids are not sorted across tracks.
    EXPECT_EQ(text(markers_above_options(tracks, 3)), "3=m3 \u00b7 Intro, 7=m7 \u00b7 Intro, 1=m1 \u00b7 Outro");
    EXPECT_EQ(text(markers_above_options(tracks, 0)), "") << "nothing lies above the first track";
    // There are five tracks, so 5 is the first index past the end and 99 has to act the same. Only
    // the lengths of the two texts are compared.
    EXPECT_EQ(text(markers_above_options(tracks, 99)).size(), text(markers_above_options(tracks, 5)).size())
        << "an index past the end takes every track";

    // Ids are unsigned, and 0 is shown as it is.
    std::vector<Track> odd{audio("A", {0, -1})};
    // An id stored as -1 is printed as its unsigned value, 4294967295, both in the value and in
    // the label.
    EXPECT_EQ(text(markers_above_options(odd, 1)), "0=m0 \u00b7 A, 4294967295=m4294967295 \u00b7 A");
}

TEST(TrackTimingOptions, ClickListOffersNoneAndTheClickTracksAbove) {
    std::vector<Track> tracks{click("Click A"), audio("Song"), click("Click B"), audio("Sel"), click("Below")};
    // The selected track is at 3, so "Below" at 4 is left out. Audio tracks in between are
    // skipped.
    EXPECT_EQ(text(sync_click_options(tracks, 3)), "=None, Click A-id=Click A, Click B-id=Click B");
    // "None" is offered even when nothing lies above, so a click can still be cleared.
    EXPECT_EQ(text(sync_click_options(tracks, 0)), "=None");
}

TEST(TrackTimingOptions, OwnMarkersAreLabelledWithTheirWholeSeconds) {
    AudioTrack a;
    // 65.4 seconds loses its fraction and reads 00:01:05. The second marker is at 93601 seconds,
    // one second past 26 hours, and the hours do not wrap at 24.
    a.markers = {{3, core::Duration{65, 400'000'000}}, {12, core::Duration::from_secs(3600 * 26 + 1)}};
    EXPECT_EQ(text(own_marker_options(a)), "3=m3 \u00b7 00:01:05, 12=m12 \u00b7 26:00:01");
}

TEST(TrackTimingChoice, ChoosingATriggerWritesTheModeAndItsSyncFields) {
    // changed is what choose_trigger should return; the last three fields are the track's state
    // after the call.
    struct Case {
        const char* what;
        Track track;
        const char* label;
        bool changed;
        Trigger trigger;
        std::string syncclick;
        std::int32_t syncmarker;
    };
    // Above the track: a click at 0, an audio track, a click at 2 and a control
    // track.
    const std::vector<Track> above{click("C0"), audio("A1"), click("C2"), control("K3")};
    // Takes the track by value and returns the edited copy, so a case can be written as a single
    // expression.
    auto with = [](Track t, auto edit) {
        edit(t);
        return t;
    };
    // Sync fills in only what is unset, an empty click or marker 0. In the third case marker 3 is
    // not among the track's own markers and still stays, so a value already set is not checked
    // against the list.
    const std::vector<Case> cases{
        {"sync takes the nearest click above and the first own marker", audio("S", {7, 3}), "Sync to click", true,
         Trigger::SyncToClick, "C2-id", 7},
        {"a sync click already set stays", with(audio("S", {7}), [](Track& t) { t.audio()->syncclick = "C0-id"; }),
         "Sync to click", true, Trigger::SyncToClick, "C0-id", 7},
        {"a sync marker already set stays", with(audio("S", {7}), [](Track& t) { t.audio()->syncmarker = 3; }),
         "Sync to click", true, Trigger::SyncToClick, "C2-id", 3},
        {"leaving sync empties the click and keeps the marker",
         with(audio("S", {7}),
              [](Track& t) {
                  // The track starts out in sync mode with both fields filled, so the choice
                  // really is a change away from sync.
                  t.trigger = Trigger::SyncToClick;
                  t.audio()->syncclick = "C2-id";
                  t.audio()->syncmarker = 7;
              }),
         "After previous", true, Trigger::AfterPreviousWithDelay, "", 7},
        {"At marker keeps End at marker", with(audio("S"), [](Track& t) { t.trigger = Trigger::EndAtMarker; }),
         "At marker", false, Trigger::EndAtMarker, "", 0},
        {"End at marker from the list over At marker changes nothing",
         with(audio("S"), [](Track& t) { t.trigger = Trigger::AtMarker; }), "End at marker", false, Trigger::AtMarker,
         "", 0},
        {"a text that is no label changes nothing", audio("S"), "Later", false, Trigger::AfterPreviousWithDelay, "", 0},
    };
    for (const auto& c : cases) {
        // choose_trigger edits the track in place, so each case works on a copy.
        Track t = c.track;
        // The return value is false exactly in the rows where the trigger stays as it was,
        // including "End at marker", a label the parser knows but which has no effect here.
        EXPECT_EQ(choose_trigger(t, above, c.label), c.changed) << c.what;
        EXPECT_EQ(t.trigger, c.trigger) << c.what;
        EXPECT_EQ(t.audio()->syncclick, c.syncclick) << c.what;
        EXPECT_EQ(t.audio()->syncmarker, c.syncmarker) << c.what;
    }

    // No click track above: the click stays empty; beats, offset, delay and
    // marker survive.
    Track t = audio("S");
    t.delay = core::Duration::from_secs(2);
    t.marker = 5;
    t.audio()->syncbeats = 8;
    t.audio()->syncoffset = -20;
    // The result is true although no click was found, because the mode itself changed.
    EXPECT_TRUE(choose_trigger(t, std::vector<Track>{audio("A"), control("K")}, "Sync to click"));
    EXPECT_EQ(t.audio()->syncclick, "");
    // This continues with the same track, so the values below have survived both entering and
    // leaving sync. Nothing above the track is needed for this choice.
    EXPECT_TRUE(choose_trigger(t, {}, "Immediately"));
    EXPECT_EQ(fmt::format("{} {} {} {}", t.delay.secs, t.marker, t.audio()->syncbeats, t.audio()->syncoffset),
              "2 5 8 -20");

    // Other kinds only change their mode.
    Track c = control("K");
    // choose_trigger does not check the kind: the control track takes the sync mode that its list
    // would not offer. It has no audio part, so there are no sync fields to fill.
    EXPECT_TRUE(choose_trigger(c, above, "Sync to click"));
    EXPECT_EQ(c.trigger, Trigger::SyncToClick);

    EXPECT_EQ(toggle_end_at_marker(Trigger::EndAtMarker), Trigger::AtMarker);
    EXPECT_EQ(toggle_end_at_marker(Trigger::AtMarker), Trigger::EndAtMarker);
    // A mode that uses no marker also goes to EndAtMarker, so the toggle leads back to AtMarker
    // only from EndAtMarker itself.
    EXPECT_EQ(toggle_end_at_marker(Trigger::ImmediateWithDelay), Trigger::EndAtMarker);
}

TEST(TrackTimingValues, StepperNumbersAreRoundedAndClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Offsets are held between -5000 and 5000, and halves round away from zero: 12.5 gives 13 and
    // -12.5 gives -13. NaN becomes 0; it needs its own rule, since converting NaN to an integer is
    // undefined in C++.
    const std::vector<std::pair<double, std::int32_t>> offsets{{7000, 5000},   {-12.6, -13}, {-12.5, -13},  {12.5, 13},
                                                               {-7000, -5000}, {nan, 0},     {4999.4, 4999}};
    for (auto [in, out] : offsets) EXPECT_EQ(sync_offset_from_input(in), out) << in;
    // Beats have no upper limit but that of the unsigned 32-bit type, so 1e12 ends at 4294967295.
    // 2.5 gives 3, where rounding to even would give 2, and negative numbers end at 0.
    const std::vector<std::pair<double, std::uint32_t>> beats{{-3, 0},  {2.5, 3}, {2.49, 2}, {1e12, 4294967295u},
                                                              {nan, 0}, {-0.4, 0}};
    for (auto [in, out] : beats) EXPECT_EQ(sync_beats_from_input(in), out) << in;
}

TEST(TrackTimingValues, MarkerValuesAreUnsignedDecimalWithAnOptionalPlus) {
    // The whole text has to be digits after at most one plus, so spaces, trailing letters and
    // "0x10" are refused. 4294967295 still fits and is stored as -1, while 4294967296 is refused
    // rather than wrapped to 0.
    const std::vector<std::pair<const char*, std::optional<std::int32_t>>> cases{{"5", 5},
                                                                                 {"+5", 5},
                                                                                 {"0", 0},
                                                                                 {"4294967295", -1},
                                                                                 {"4294967296", std::nullopt},
                                                                                 {"-1", std::nullopt},
                                                                                 {"++5", std::nullopt},
                                                                                 {"+", std::nullopt},
                                                                                 {"", std::nullopt},
                                                                                 {" 5", std::nullopt},
                                                                                 {"5x", std::nullopt},
                                                                                 {"0x10", std::nullopt}};
    for (const auto& [in, out] : cases) EXPECT_EQ(parse_marker_value(in), out) << '"' << in << '"';
    // The way back from the stored value gives the same text that parsed to -1 above, so a list
    // value survives the round trip.
    EXPECT_EQ(marker_value_text(-1), "4294967295");
}

}  // namespace
