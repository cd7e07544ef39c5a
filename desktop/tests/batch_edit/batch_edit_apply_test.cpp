// Batch edit applied to a show of four cues, each holding an audio, a click, a go and a control
// track; the first three are picked. Checks what each field and action writes into which kind of
// track, the rules between fields (shuffles, Every Day, fades within the trimmed length), what is
// analysed now or handed to the main window, and what reaches playing tracks.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/project/ops/batch_edit.hpp"
#include "runtime/mpsc.hpp"
#include "state/state_harness.hpp"

namespace batch_edit_test {
namespace {

using namespace tolvane::engine;
using project_ops::apply_batch_edit;
using project_ops::BatchEditForm;
using core::Duration;

// Fractional seconds keep the expected lengths readable: secs(1.5) is one and a half seconds.
Duration secs(double s) { return Duration::from_secs_f64(s); }

// The name starts out equal to the id, so a rename from the file shows up as a difference. The
// trigger is set to AtMarker, which none of the edits below writes, so a track that an edit
// skipped can be told from one it reached.
Track track(std::string id, TrackKind kind) {
    Track t;
    t.id = std::move(id);
    t.name = t.id;
    t.trigger = Trigger::AtMarker;
    t.kind = std::move(kind);
    return t;
}

// Builds one cue whose track ids come from the cue id, such as "a-audio" and "a-click". The order
// audio, click, go, control is relied on by the fixture: audio(i) reads tracks[0] and click(i)
// reads tracks[1].
Cue show_cue(const std::string& id) {
    Cue c = state_test::make_cue(id);
    AudioTrack audio;
    // The stem holds a dot of its own, so the rename test can tell whether just the last extension
    // is cut: "c.final.wav" must give "c.final".
    audio.path = "/show/music/" + id + ".final.wav";
    audio.output = "out-main";
    // Differs from the 0.5 that a click track starts with, so the tests can tell which of the two
    // kept its starting volume.
    audio.volume = 0.8;
    audio.syncclick = id + "-click";
    // Two envelope points and one equalizer band give the reset actions something to clear.
    audio.envelope = {{0.0f, -6.0f}, {1.0f, 0.0f}};
    audio.eq.enabled = false;
    audio.eq.band = {Band{}};
    ClickTrack click;
    click.output = "out-click";
    c.tracks = {track(id + "-audio", audio), track(id + "-click", click), track(id + "-go", GoTrack{}),
                track(id + "-control", ControlTrack{})};
    return c;
}

// An analysis of a file of `length` seconds at 48 kHz.
SourceInfo analysis(double lufs, std::optional<double> true_peak = std::nullopt, double length = 60) {
    SourceInfo info;
    info.loudness = lufs;
    info.truepeakdb = true_peak;
    info.samplerate = 48000;
    // Length is carried as frames over the sample rate: the default 60 s becomes 2,880,000 frames,
    // and the 4 s file of the fade cases 192,000.
    info.frames = static_cast<std::uint64_t>(length * 48000);
    return info;
}

// Records both ways in which an edit leaves the store: analysis requests land in `events`, changes
// for playing tracks in the two live_ lists. The lists keep growing through a test, so a test that
// applies more than once clears them where it counts.
struct BatchApply : ::testing::Test {
    state_test::Harness h;
    runtime::mpsc::Receiver<MainWindowEvent> events;
    std::vector<std::string> live_volumes, live_envelopes;

    void SetUp() override {
        h.set_cues({show_cue("a"), show_cue("b"), show_cue("c"), show_cue("d")});
        auto channel = runtime::mpsc::unbounded_channel<MainWindowEvent>();
        // The store gets the sending end and the fixture keeps the receiving one. Requests
        // therefore queue up until requests() drains them, and moving `events` away closes the
        // channel.
        store().services().main_window_events = channel.first;
        events = std::move(channel.second);
        store().services().set_live_track_volume = [this](const std::string& id, double gain) {
            // Gains are recorded as text with three decimals, which lets a test compare id, value
            // and order in one go without a tolerance.
            live_volumes.push_back(fmt::format("{}={:.3f}", id, gain));
        };
        store().services().set_live_track_envelope = [this](const std::string& id, const std::vector<EnvelopePoint>& e) {
            // Records the number of points rather than their values; an envelope that was reset is
            // reported as "a-audio:0".
            live_envelopes.push_back(fmt::format("{}:{}", id, e.size()));
        };
    }
    state::AppStore& store() { return *h; }
    const Cue& cue(std::size_t i) { return store().peek().project.cues.at(i); }
    // Dereferences the pointer that audio() gives, so tracks[0] must still be an audio track. The
    // same holds for click() and tracks[1].
    const AudioTrack& audio(std::size_t i) { return *cue(i).tracks[0].audio(); }
    const ClickTrack& click(std::size_t i) { return *cue(i).tracks[1].click(); }
    void edit_audio(std::size_t i, auto f) {
        // Preparations go through the store's own update, just as a change made in the program
        // would, and not through the read-only view of peek().
        store().cue(i).update([&](Cue& c) { f(*c.tracks[0].audio()); });
    }
    // Cues a, b and c are picked unless a test says otherwise. Cue d stays out and serves as the
    // control that must not change.
    void apply(const BatchEditForm& form, project_ops::PickedCueIds picked = {"a", "b", "c"}) {
        apply_batch_edit(store(), form, picked);
    }
    // The analysis requests posted, as "track normalize trim".
    std::vector<std::string> requests() {
        std::vector<std::string> out;
        // Empties the queue, so a second call returns what was posted since the first. std::get
        // throws if an event of another kind is waiting, which fails the test.
        while (auto e = events.try_recv()) {
            const auto& change = std::get<TrackChangeEvent>(*e);
            EXPECT_TRUE(change.keep_settings && change.force);
            out.push_back(fmt::format("{}/{} {} {}", change.cue_id, change.track_id, change.normalize_loudness,
                                      change.trim_silence));
        }
        return out;
    }
};

TEST_F(BatchApply, NeutralFormOrUnknownIdsChangeNothing) {
    const std::vector<Cue> before = store().peek().project.cues;
    apply(BatchEditForm{});
    // The form would write plenty, but neither id matches a cue: "gone" does not exist and "A"
    // differs from "a" in case. Ids must match exactly.
    apply(BatchEditForm{.volume = -6.0, .reanalyze = true, .pinned = true}, {"gone", "A"});
    EXPECT_EQ(store().peek().project.cues, before);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(live_volumes.empty());
}

TEST_F(BatchApply, VolumeReachesAudioAndClickTracksOfPickedCuesOnly) {
    struct Case {
        double db;
        double gain;
    };
    // Decibels become a factor of 10^(dB/20), so -6 gives 0.501187. At -60 the formula would give
    // 0.001, yet 0 is expected: the bottom of the range means silence, and -80 ends there too.
    for (const Case& c : {Case{-60, 0.0}, Case{0, 1.0}, Case{-6, 0.501187}, Case{-80, 0.0}}) {
        SCOPED_TRACE(c.db);
        // Cleared for each case so that the count below belongs to a single edit: three picked
        // cues with an audio and a click track each make 6 reports.
        live_volumes.clear();
        apply(BatchEditForm{.volume = c.db});
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(audio(i).volume, c.gain, 1e-6);
            EXPECT_NEAR(click(i).volume, c.gain, 1e-6);
        }
        EXPECT_EQ(audio(3).volume, 0.8);
        EXPECT_EQ(click(3).volume, 0.5);
        EXPECT_EQ(live_volumes.size(), 6u);
    }
    // The list still holds the last case, -80 dB, hence the zero gains. Reports follow the order
    // of the cues and, within a cue, of its tracks.
    EXPECT_EQ(live_volumes.front(), "a-audio=0.000");
    EXPECT_EQ(live_volumes[1], "a-click=0.000");
}

TEST_F(BatchApply, TriggerAndDelayReachEveryKindAndDropTheSyncClick) {
    apply(BatchEditForm{.trigger = Trigger::WithPreviousWithDelay, .delay = secs(1.5)});
    for (std::size_t i = 0; i < 4; ++i) {
        // Runs over go and control tracks as well, since trigger and delay belong to the track
        // itself and not to its kind.
        for (const Track& t : cue(i).tracks) {
            SCOPED_TRACE(t.id);
            EXPECT_EQ(t.trigger, i < 3 ? Trigger::WithPreviousWithDelay : Trigger::AtMarker);
            EXPECT_EQ(t.delay, i < 3 ? secs(1.5) : Duration{});
        }
    }
    // show_cue gave every audio track a sync click. The edit empties it on a picked cue, while cue
    // d keeps "d-click".
    EXPECT_EQ(audio(0).syncclick, "");
    EXPECT_EQ(audio(3).syncclick, "d-click");
}

TEST_F(BatchApply, OutputsGoToTheirOwnKindAndResetsClearTheAudioTrack) {
    // An empty group is a value that has been set, meaning no group; leaving the field out would
    // mean no change.
    apply(BatchEditForm{.output = "out-2", .click_output = "out-3", .reset_automation = true, .reset_eq = true,
                        .rename_from_file = true, .group = ""});
    EXPECT_EQ(audio(0).output, "out-2");
    EXPECT_EQ(click(0).output, "out-3");
    EXPECT_TRUE(audio(1).envelope.empty());
    EXPECT_EQ(audio(1).eq, Equalizer{});
    EXPECT_EQ(cue(2).tracks[0].name, "c.final");
    // A click track has no file to take a name from, so the rename leaves it alone.
    EXPECT_EQ(cue(2).tracks[1].name, "c-click");
    EXPECT_EQ(audio(3).output, "out-main");
    EXPECT_EQ(audio(3).envelope.size(), 2u);
    // A reset envelope is also sent to the playing track, as an envelope with zero points, once
    // for each picked cue.
    EXPECT_EQ(live_envelopes, (std::vector<std::string>{"a-audio:0", "b-audio:0", "c-audio:0"}));
}

TEST_F(BatchApply, CueSettingsFollowTheirRules) {
    // Four flags describe the cue before the edit and three what is expected after it. `finished`
    // has no column for before because it is set to true ahead of each case, so false can only
    // come from the edit.
    struct Case {
        const char* name;
        BatchEditForm form;
        bool randomize_before, shuffle_after_before, rearm_before, ran_before;
        bool randomize, shuffle_after, finished;
    };
    // The two shuffles exclude each other once one is turned on: turning on shuffle on play clears
    // shuffle after play, and if the form asks for both, after play stays. Every Day clears
    // `finished` just when it goes from off to on and the cue has already run by auto start; both
    // conditions have a case in which they fail.
    const std::vector<Case> cases = {
        {"shuffle on play off leaves after play", {.shuffle_on_play = false}, true, true, false, false, false, true, true},
        {"shuffle on play on turns after play off", {.shuffle_on_play = true}, false, true, false, false, true, false, true},
        {"both on: after play wins", {.shuffle_on_play = true, .shuffle_after_play = true}, false, false, false, false,
         false, true, true},
        {"every day on after a run clears finished", {.auto_start_every_day = true}, false, false, false, true, false,
         false, false},
        {"every day already on keeps finished", {.auto_start_every_day = true}, false, false, true, true, false, false,
         true},
        {"every day on without a run keeps finished", {.auto_start_every_day = true}, false, false, false, false, false,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All flags are written anew for each case, so that no case depends on what the one before
        // it left on the cue.
        store().cue(0).update([&](Cue& cue) {
            cue.randomize = c.randomize_before;
            cue.shuffleafterplay = c.shuffle_after_before;
            cue.autorearm = c.rearm_before;
            cue.autoplay_ran = c.ran_before;
            cue.finished = true;
        });
        apply(c.form, {"a"});
        EXPECT_EQ(cue(0).randomize, c.randomize);
        EXPECT_EQ(cue(0).shuffleafterplay, c.shuffle_after);
        EXPECT_EQ(cue(0).finished, c.finished);
    }
}

TEST_F(BatchApply, CueFieldsAreWrittenAndTheAutoStartWindowStartsAfresh) {
    // Pretends that a start window is already open on cue b. New start times must close it, which
    // the check on this flag below confirms.
    store().cue(1).update([](Cue& c) { c.autoplay_window_active = true; });
    // Designated initializers have to follow the order in which BatchEditForm declares its fields,
    // so a field added here must go in its declared place.
    apply(BatchEditForm{.group = "g1", .track_crossfade = secs(2), .loop_cue = true, .loop_crossfade = secs(0.5),
                        .loop_crossfade_outward = true, .protect_from_stop_all = true, .pinned = true,
                        .auto_start = true, .auto_start_from = secs(3600), .auto_start_until = secs(7200),
                        .auto_start_stop_at_until = true, .auto_start_every_day = true});
    const Cue& c = cue(1);
    EXPECT_EQ(c.group, "g1");
    EXPECT_EQ(c.trackcrossfade, secs(2));
    EXPECT_TRUE(c.loop && c.loopcrossfadeout && c.locked && c.pinned && c.autostart && c.autostop && c.autorearm);
    EXPECT_EQ(c.loopcrossfade, secs(0.5));
    EXPECT_EQ(c.starttime, secs(3600));
    EXPECT_EQ(c.endtime, secs(7200));
    EXPECT_FALSE(c.autoplay_window_active);
    // Cue d was not picked and must still show the values it was built with.
    EXPECT_EQ(cue(3).group, "");
    EXPECT_FALSE(cue(3).pinned);
}

TEST_F(BatchApply, FadesStayWithinThePlayedLength) {
    // Each case asks for 10 s in both directions and expects the smaller of 10 s and the played
    // length. From 5 to 8 s leaves 3 s; a start after the end leaves 0 and not a negative length.
    // An end of zero stands for the end of the file, which limits the fade to 4 s if the file is
    // analysed and does not limit it otherwise.
    struct Case {
        const char* name;
        double start, end;
        bool analysed;
        bool reset_envelope;
        double fade;
    };
    const std::vector<Case> cases = {
        {"start 5 end 8", 5, 8, false, false, 3},
        {"start after end", 9, 8, true, false, 0},
        {"unanalysed, to the file's end", 0, 0, false, false, 10},
        {"analysed 4 s file", 0, 0, true, false, 4},
        {"reset trim: the whole analysed file", 5, 8, true, true, 4},
        {"reset trim: unanalysed, unlimited", 5, 8, false, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit_audio(0, [&](AudioTrack& a) {
            a.start = secs(c.start);
            a.end = secs(c.end);
            a.sourceinfo.reset();
            // The 4 s length is known only through the analysis. Without it the end of the file is
            // unknown and the full 10 s stay.
            if (c.analysed) a.sourceinfo = analysis(-20, std::nullopt, 4);
        });
        // With reset_envelope the trim is cleared before the fades are limited: start 5 and end 8
        // would allow 3 s, but the analysed case expects the whole 4 s. Each fade is limited by
        // itself, so both may be as long as the played part.
        apply(BatchEditForm{.fade_in = secs(10), .fade_out = secs(10), .reset_envelope = c.reset_envelope}, {"a"});
        EXPECT_EQ(audio(0).fadein, secs(c.fade));
        EXPECT_EQ(audio(0).fadeout, secs(c.fade));
    }
}

TEST_F(BatchApply, TrimAndNormalizeNowWhenAnalysedElseAskTheMainWindow) {
    // a: analysed with sound from 1 s to 3 s; b: not analysed; c: analysed, below the loudness floor.
    edit_audio(0, [](AudioTrack& a) {
        // From -23 to the target of -16 would take a boost of 7 dB, which the missing true peak
        // then holds at a gain of 1.
        a.sourceinfo = analysis(-23);
        a.sourceinfo->soundstart = secs(1);
        a.sourceinfo->soundend = secs(3);
        // Longer than the trimmed part on purpose: once the cue plays from 1 s to 3 s, the old 5 s
        // fade has to shrink to 2 s even though the form sets no fade.
        a.fadein = secs(5);
    });
    // At -75 the loudness is too low to normalize by, so the volume stays at 0.8 and no new
    // analysis is requested.
    edit_audio(2, [](AudioTrack& a) { a.sourceinfo = analysis(-75); });
    store().settings().update([](settings::Settings& s) { s.target_loudness = -16; });
    apply(BatchEditForm{.trim_silence = true, .normalize_loudness = true});
    EXPECT_EQ(audio(0).start, secs(1));
    EXPECT_EQ(audio(0).end, secs(3));
    EXPECT_EQ(audio(0).fadein, secs(2));
    // Without a true peak the gain stops at unity, as when the file was imported.
    EXPECT_DOUBLE_EQ(audio(0).volume, 1.0);
    EXPECT_EQ(audio(1).volume, 0.8);
    EXPECT_EQ(audio(2).volume, 0.8);
    // Only cue b lacks an analysis. Its request carries both flags, so that trim and normalize can
    // follow once the result is there.
    EXPECT_EQ(requests(), (std::vector<std::string>{"b/b-audio true true"}));
    // Cue c is reported although its volume did not change; cue b is not, since its gain is still
    // to come.
    EXPECT_EQ(live_volumes, (std::vector<std::string>{"a-audio=1.000", "c-audio=0.800"}));
}

TEST_F(BatchApply, NormalizeIsLimitedByTheTruePeak) {
    struct Case {
        double lufs;
        std::optional<double> peak;
        double gain;
    };
    // With a true peak the boost ends where the peak reaches -1 dB: -26 to -16 wants +10 dB, but a
    // peak of -3 leaves +2. Without a peak the limit is 0 dB. A cut is not affected: -10 to -16 is
    // -6 dB with or without a peak, as -6 lies below the -1 dB that a peak of 0 allows.
    for (const Case& c : {Case{-26, -3.0, std::pow(10.0, 2.0 / 20)}, Case{-26, std::nullopt, 1.0},
                          Case{-10, std::nullopt, std::pow(10.0, -6.0 / 20)}, Case{-10, 0.0, std::pow(10.0, -6.0 / 20)}}) {
        SCOPED_TRACE(c.lufs);
        // The gain follows from the analysis and the target alone, so the volume left by the case
        // before does not matter.
        edit_audio(0, [&](AudioTrack& a) { a.sourceinfo = analysis(c.lufs, c.peak); });
        store().settings().update([](settings::Settings& s) { s.target_loudness = -16; });
        apply(BatchEditForm{.normalize_loudness = true}, {"a"});
        EXPECT_NEAR(audio(0).volume, c.gain, 1e-9);
    }
}

TEST_F(BatchApply, ReanalyzeAsksForEveryAudioTrackAndDefersTheTrim) {
    edit_audio(0, [](AudioTrack& a) {
        a.sourceinfo = analysis(-23);
        a.sourceinfo->soundstart = secs(1);
    });
    apply(BatchEditForm{.trim_silence = true, .reanalyze = true}, {"a"});
    // The sound start of 1 s is already known, yet the trim is not applied: a new analysis was
    // asked for, and trimming waits for its result.
    EXPECT_EQ(audio(0).start, Duration{});
    EXPECT_EQ(requests(), (std::vector<std::string>{"a/a-audio false true"}));

    // Reanalyze alone asks for each picked audio track and sets neither follow-up flag, so the new
    // analysis will not alter trim or volume.
    apply(BatchEditForm{.reanalyze = true});
    EXPECT_EQ(requests(),
              (std::vector<std::string>{"a/a-audio false false", "b/b-audio false false", "c/c-audio false false"}));
    EXPECT_TRUE(live_volumes.empty());
}

TEST_F(BatchApply, AClosedMainWindowChannelDropsTheRequests) {
    { auto closing = std::move(events); }
    // With the receiver gone the requests have nowhere to go. The edit must still finish without
    // an error and write the volume.
    apply(BatchEditForm{.volume = -6.0, .reanalyze = true});
    EXPECT_NEAR(audio(0).volume, 0.501, 1e-3);
}

}  // namespace
}  // namespace batch_edit_test
