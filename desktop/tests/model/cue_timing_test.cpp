// Cue timelines: triggers, delays, markers, crossfades, sync clicks and click end markers.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

#include "builders.hpp"
#include "engine/cue_timing.hpp"

namespace tolvane::engine {
namespace {

using namespace test;

const TagTest all_tags = [](const TrackTag&) { return true; };

struct Slot {
    core::Duration start, span;
};

// id -> (start, span) of every scheduled track.
std::map<std::string, Slot> schedule_of(const Cue& cue, const TagTest& tags = all_tags) {
    std::map<std::string, Slot> out;
    for (const ScheduledTrack& s : cue_track_schedule(cue, tags).tracks) out[s.track->id] = {s.start, s.span};
    return out;
}

std::optional<core::Duration> start_of(const Cue& cue, const std::string& id, const TagTest& tags = all_tags) {
    const auto s = schedule_of(cue, tags);
    const auto at = s.find(id);
    if (at == s.end()) return std::nullopt;
    return at->second.start;
}

TEST(CueTiming, TriggersAndDelaysFromTheBase) {
    Cue cue = cue_of({with(audio("a", 10), Trigger::AfterPreviousWithDelay, secs(2)),
                      with(audio("b", 3), Trigger::ImmediateWithDelay, secs(1)),
                      with(audio("c", 3), Trigger::WithPreviousWithDelay, secs(0.5)),
                      with(audio("d", 3), Trigger::AfterPreviousWithDelay, secs(1))});
    auto s = schedule_of(cue);
    EXPECT_EQ(s["a"].start, secs(2));
    EXPECT_EQ(s["b"].start, secs(1));
    EXPECT_EQ(s["c"].start, secs(1.5));  // with b
    EXPECT_EQ(s["d"].start, secs(5.5));  // after c (1.5 + 3) + 1
    EXPECT_EQ(cue_total_duration(cue, all_tags), secs(12));

    // A timecode run source starts the timeline at its pre-roll.
    cue.tcrunsource = "tc";
    cue.tcpreroll = secs(5);
    s = schedule_of(cue);
    EXPECT_EQ(s["a"].start, secs(7));
    EXPECT_EQ(s["b"].start, secs(6));
    // The pre-roll alone does nothing without a run source.
    cue.tcrunsource.clear();
    EXPECT_EQ(start_of(cue, "a"), secs(2));
}

TEST(CueTiming, SkippedTracksAreTransparent) {
    Track skipped = audio("skipped", 4);
    skipped.tags = {{"night", true}};
    const TagTest night_off = [](const TrackTag& t) { return t.id != "night"; };

    Cue cue = cue_of({with(audio("a", 10), Trigger::ImmediateWithDelay, secs(1)), skipped,
                      with(audio("b", 2), Trigger::WithPreviousWithDelay, secs(1))});
    EXPECT_EQ(start_of(cue, "b", night_off), secs(2));  // with a, not with the skipped track
    EXPECT_FALSE(start_of(cue, "skipped", night_off).has_value());
    EXPECT_EQ(start_of(cue, "b"), secs(12));  // with the tag on: with the track after a (11) + 1

    // With nothing recorded before it, "with previous" starts at the base.
    Cue alone = cue_of({skipped, with(audio("b", 2), Trigger::WithPreviousWithDelay, secs(1))});
    alone.tcrunsource = "tc";
    alone.tcpreroll = secs(5);
    EXPECT_EQ(start_of(alone, "b", night_off), secs(6));
}

TEST(CueTiming, TrackCrossfadeOverlapsChainedAudio) {
    Cue cue = cue_of({audio("a", 5), audio("b", 5), with(audio("c", 5), Trigger::AfterPreviousWithDelay, core::Duration{0, 1})});
    cue.trackcrossfade = secs(1);
    auto s = schedule_of(cue);
    EXPECT_EQ(s["a"].start, secs(0));
    EXPECT_EQ(s["b"].start, secs(4));
    EXPECT_EQ(s["c"].start, (core::Duration{9, 1}));  // a delay of 1 ns: no overlap

    // The first audio track never overlaps what comes before it, and overlap stops at zero.
    Cue after_click = cue_of({click("k", 120, 4), audio("a", 5)});
    after_click.trackcrossfade = secs(1);
    EXPECT_EQ(start_of(after_click, "a"), secs(2));
    Cue short_first = cue_of({audio("a", 0.5), audio("b", 5)});
    short_first.trackcrossfade = secs(1);
    EXPECT_EQ(start_of(short_first, "b"), secs(0));
}

TEST(CueTiming, MarkersOfEarlierAudioTracks) {
    Cue cue = cue_of({with(audio("a", 10, {{1, 4}, {2, 0.5}, {3, 9}}), Trigger::ImmediateWithDelay, secs(2)),
                      with(audio("at", 1), Trigger::AtMarker, secs(0.5), 1),
                      with(audio("end", 10), Trigger::EndAtMarker, {}, 1),
                      with(audio("end-short", 1), Trigger::EndAtMarker, {}, 1),
                      with(audio("before-start", 1), Trigger::AtMarker, {}, 2),
                      with(audio("after-end", 1), Trigger::AtMarker, {}, 3),
                      with(audio("later", 1), Trigger::AtMarker, {}, 9),
                      audio("owner", 3, {{9, 1}})});
    // Track a plays the file from 1 s to 8 s.
    cue.tracks[0].audio()->start = secs(1);
    cue.tracks[0].audio()->end = secs(8);
    auto s = schedule_of(cue);
    EXPECT_EQ(s["at"].start, secs(5.5));       // marker 4 s in the file = 2 + (4 - 1) in the cue
    EXPECT_EQ(s["end"].start, secs(0));        // would start before the cue: held at the base
    EXPECT_EQ(s["end-short"].start, secs(4));  // ends at 5
    EXPECT_FALSE(s.contains("before-start"));
    EXPECT_FALSE(s.contains("after-end"));
    EXPECT_FALSE(s.contains("later"));  // a marker of a later track never resolves
    EXPECT_EQ(unresolved_track_ids(cue), (std::vector<std::string>{"before-start", "after-end", "later"}));
}

TEST(CueTiming, UnanalysedAudioHasNoLengthButAllItsMarkers) {
    Track pending = audio("pending", 10, {{1, 500}});
    pending.audio()->sourceinfo.reset();
    Cue cue = cue_of({with(pending, Trigger::ImmediateWithDelay, secs(1)), audio("next", 2),
                      with(audio("at", 1), Trigger::AtMarker, {}, 1)});
    const auto s = schedule_of(cue);
    EXPECT_EQ(s.at("pending").span, secs(0));
    EXPECT_EQ(s.at("next").start, secs(1));  // right after a track of no length
    EXPECT_EQ(s.at("at").start, secs(501));  // its range has no end yet
}

TEST(CueTiming, SyncToClickLandsTheMarkerOnABarLine) {
    Track song = with(audio("song", 30, {{7, 10.3}}), Trigger::SyncToClick);
    song.audio()->start = secs(10);
    song.audio()->syncmarker = 7;
    song.audio()->syncclick = "k";
    song.audio()->syncbeats = 4;
    // 120 bpm, 4 beats per bar: beat 0.5 s, bar 2 s; the click starts at 1 s.
    Cue cue = cue_of({with(click("k", 120, 64, 4), Trigger::ImmediateWithDelay, secs(1)), song});
    EXPECT_EQ(start_of(cue, "song"), secs(4.7));  // the marker plays at 5 s

    cue.tracks[1].audio()->syncoffset = 250;
    EXPECT_EQ(start_of(cue, "song"), secs(4.95));
    cue.tracks[1].audio()->syncoffset = -6000;
    EXPECT_EQ(start_of(cue, "song"), secs(0));

    // Missing pieces leave the track without a start.
    for (const auto& broken : {std::string("no marker"), std::string("no click"), std::string("marker outside")}) {
        Cue c = cue;
        AudioTrack& a = *c.tracks[1].audio();
        a.syncoffset = 0;
        if (broken == "no marker") a.syncmarker = 8;
        if (broken == "no click") a.syncclick = "other";
        if (broken == "marker outside") a.end = secs(10.2);
        EXPECT_FALSE(start_of(c, "song").has_value()) << broken;
    }
    // A click that comes later does not count.
    Cue reversed = cue_of({cue.tracks[1], cue.tracks[0]});
    EXPECT_EQ(unresolved_track_ids(reversed), std::vector<std::string>{"song"});
}

TEST(CueTiming, SyncToClickOnOtherKindsStartsImmediately) {
    Cue cue = cue_of({audio("a", 10), with(go("g"), Trigger::SyncToClick, secs(1)),
                      with(click("k", 120, 4), Trigger::SyncToClick, secs(2))});
    EXPECT_EQ(start_of(cue, "g"), secs(1));
    EXPECT_EQ(start_of(cue, "k"), secs(2));
}

TEST(CueTiming, OwnLengthsOfEachKind) {
    EXPECT_EQ(track_length(audio("a", 10)), secs(10));
    Track trimmed = audio("a", 10);
    trimmed.audio()->start = secs(2);
    trimmed.audio()->end = secs(7);
    EXPECT_EQ(track_length(trimmed), secs(5));
    trimmed.audio()->start = secs(8);
    EXPECT_EQ(track_length(trimmed), secs(0));  // start after end
    trimmed.audio()->sourceinfo.reset();
    EXPECT_EQ(track_length(trimmed), secs(0));  // not analysed yet

    EXPECT_EQ(track_length(click("k", 120, 4)), secs(2));
    EXPECT_EQ(track_length(click("k", NAN, 4)), secs(2));   // NaN counts as 120
    EXPECT_EQ(track_length(click("k", 1000, 4)), secs(0.6));  // limited to 400
    EXPECT_EQ(track_length(click("k", 1, 1)), secs(3));     // limited to 20
    EXPECT_EQ(track_length(click("k", 120, 0)), secs(10));  // beats 0: its length

    Track wait = go("w", GoAction::Wait);
    wait.go()->startoverride = secs(3);
    EXPECT_EQ(track_length(wait), secs(3));
    wait.go()->mode = GoAction::PlayCue;
    EXPECT_EQ(track_length(wait), secs(0));

    EXPECT_EQ(track_length(control("c", "", GrandMaCommand{GrandMaCustomDuration{"Go", "", secs(4)}})), secs(4));
    EXPECT_EQ(track_length(control("c", "", GrandMaCommand{GrandMaCustom{"Go"}})), secs(0));
    EXPECT_EQ(track_length(control("c", "", std::monostate{})), secs(0));
}

TEST(CueTiming, BarLengthCountsAtLeastOneBeat) {
    Cue cue = cue_of({click("k", 120, 4, 0)});
    const CueSchedule s = cue_track_schedule(cue, all_tags);
    EXPECT_EQ(s.tables.sync_clicks.at("k").bar, secs(0.5));
}

TEST(CueTiming, ClickStopsAtItsEndMarker) {
    // The marker plays at 6 s, after the click's natural 2 s: the click runs until it.
    Track k = click("k", 120, 4);
    k.click()->endmarker = 5;
    Cue cue = cue_of({k, with(audio("a", 10, {{5, 6}}), Trigger::ImmediateWithDelay)});
    auto s = schedule_of(cue);
    EXPECT_EQ(s["k"].span, secs(6));

    // A marker that plays earlier than the natural end stops the click there.
    cue.tracks[1].audio()->markers[0].position = secs(1);
    EXPECT_EQ(schedule_of(cue)["k"].span, secs(1));
}

TEST(CueTiming, ClickWhoseStopMovesItsOwnMarkerKeepsItsLength) {
    // The audio follows the click, so stopping the click at the marker would move the marker:
    // such a stop never settles and is left out.
    Track k = click("k", 120, 8);  // 4 s
    k.click()->endmarker = 5;
    Cue cue = cue_of({k, with(audio("a", 10, {{5, 1}}), Trigger::AfterPreviousWithDelay)});
    const auto s = schedule_of(cue);
    EXPECT_EQ(s.at("k").span, secs(4));
    EXPECT_EQ(s.at("a").start, secs(4));
}

TEST(CueTiming, Overview) {
    const auto peaks = [](std::vector<float> values) {
        auto p = std::make_shared<WaveformPeaks>();
        p->peaks = std::move(values);
        p->frames_per_peak = 48000;  // one peak per second
        p->sample_rate = 48000;
        return p;
    };
    Cue cue = cue_of({audio("a", 4), audio("b", 4)});
    EXPECT_TRUE(cue_waveform_overview(cue, all_tags).empty());  // nothing has peaks

    cue.tracks[0].audio()->peaks = peaks({0, 0, 0, 0});
    cue.tracks[1].audio()->peaks = peaks({0, 0, 0, 0});
    EXPECT_EQ(cue_waveform_overview(cue, all_tags), std::vector<float>(overview_bins, 0.0f));

    cue.tracks[0].audio()->peaks = peaks({0.25f, 0.25f, 0.25f, 0.25f});
    cue.tracks[1].audio()->peaks = peaks({1.0f, 1.0f, NAN, 1.0f});
    const auto bins = cue_waveform_overview(cue, all_tags);
    ASSERT_EQ(bins.size(), overview_bins);
    EXPECT_NEAR(bins[10], std::pow(0.25f, 1.5f), 1e-6);  // first half: a, normalised to b
    EXPECT_NEAR(bins[390], 1.0f, 1e-6);
    EXPECT_EQ(bins[300], 0.0f);  // this bin only sees the NaN peak, which is passed over

    Cue empty;
    EXPECT_TRUE(cue_waveform_overview(empty, all_tags).empty());
}

TEST(CueTiming, EnvelopeIsLinearInDecibels) {
    const std::vector<EnvelopePoint> points{{0.0f, -6.0f}, {2.0f, 0.0f}};
    EXPECT_NEAR(envelope_gain_at(points, 1.0f), std::pow(10.0f, -3.0f / 20.0f), 1e-6);
    EXPECT_NEAR(envelope_gain_at(points, -1.0f), std::pow(10.0f, -6.0f / 20.0f), 1e-6);
    EXPECT_NEAR(envelope_gain_at(points, 5.0f), 1.0f, 1e-6);
    EXPECT_EQ(envelope_gain_at({}, 1.0f), 1.0f);
    const std::vector<EnvelopePoint> one{{3.0f, -20.0f}};
    EXPECT_NEAR(envelope_gain_at(one, 10.0f), 0.1f, 1e-6);
}

TEST(CueTiming, PruneKeepsOnlyEarlierClicks) {
    Track synced = audio("a", 10);
    synced.audio()->syncclick = "k";
    synced.audio()->syncmarker = 3;
    std::vector<Track> tracks{click("k", 120, 4), synced};
    prune_sync_click_refs(tracks);
    EXPECT_EQ(tracks[1].audio()->syncclick, "k");
    std::vector<Track> reversed{synced, click("k", 120, 4)};
    prune_sync_click_refs(reversed);
    EXPECT_EQ(reversed[0].audio()->syncclick, "");
    EXPECT_EQ(reversed[0].audio()->syncmarker, 3);
}

TEST(CueTiming, ApplySourceInfo) {
    SourceInfo info;
    info.samplerate = 48000;
    info.frames = 48000 * 10;
    info.truepeakdb = -0.5;

    AudioTrack track;
    apply_source_info(track, info, true);
    EXPECT_NEAR(track.volume, std::pow(10.0, -0.5 / 20.0), 1e-12);
    EXPECT_EQ(track.sourceinfo, info);

    track.volume = 1.5;
    track.end = secs(12);
    track.start = secs(10);
    SourceInfo unknown_peak = info;
    unknown_peak.truepeakdb.reset();
    apply_source_info(track, unknown_peak, true);
    EXPECT_EQ(track.volume, 1.0);
    EXPECT_EQ(track.end, secs(0));
    EXPECT_EQ(track.start, secs(0));

    // A NaN peak counts as none: the volume is held to unity, not left without a limit.
    track.volume = 1.5;
    SourceInfo nan_peak = info;
    nan_peak.truepeakdb = std::nan("");
    apply_source_info(track, nan_peak, true);
    EXPECT_EQ(track.volume, 1.0);

    // A very quiet file gets at most 30 dB; a hot one is capped hard; no adjust leaves all.
    track.volume = 100.0;
    SourceInfo quiet = info;
    quiet.truepeakdb = -50.0;
    apply_source_info(track, quiet, true);
    EXPECT_NEAR(track.volume, std::pow(10.0, 30.0 / 20.0), 1e-9);
    track.volume = 0.8;
    track.start = secs(11);
    apply_source_info(track, info, false);
    EXPECT_EQ(track.volume, 0.8);
    EXPECT_EQ(track.start, secs(11));
}

}  // namespace
}  // namespace tolvane::engine
