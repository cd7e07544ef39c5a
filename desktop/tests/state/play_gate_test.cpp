/*
 * Pins down when a play or stop request for a cue is let through, and what it then changes in the
 * store. The gate tests fill a fresh Harness with cues and ask by cue index; an accepted play is
 * stored as the last cue action, and later requests are measured from it on a clock the test moves
 * by hand. Asking is therefore not neutral, and the order of checks in a test matters. The later
 * tests run start_cue_play and stop_cue_play through the harness and read the flags, selection,
 * timecode clock and recorded playback calls left behind.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "engine/state/analysis.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/state/selection.hpp"
#include "state_harness.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_folder.hpp"

namespace state_test {
namespace {

using std::chrono::milliseconds;

// An empty entry under the cue's id is enough for the stop check to count the cue as playing;
// nothing is started in the playback fake.
void mark_playing(AppStore& store, const std::string& cue_id) {
    store.field(&GlobalStore::live_playback, StoreField::live_playback)
        .update([&](tolvane::engine::playback::LivePlayback& live) { live.live_cues[cue_id] = {}; });
}

TEST(PlayGate, MinimumIntervalBetweenAcceptedRequests) {
    struct Case {
        const char* name;
        std::uint64_t interval_ms;
        bool pinned;
        bool from_pad;
        bool playing;  // the cue plays when the stop comes
        int second_after_ms;
        bool second_accepted;
        // Whether the accepted stop becomes the new point the interval is measured from. An
        // accepted stop need not: one from a pad on a pinned cue, or one of a cue that is not
        // playing, leaves the play as the last action.
        bool last_moved_by_second;
    };
    // With an interval of 500, a stop 300 ms after the play falls inside it and is refused, and
    // one at 600 ms is past it and accepted. Pinning lifts the interval only together with a pad:
    // at 100 ms the pinned cue is stopped from the pad but held back from the keyboard.
    const Case cases[] = {
        {"stop 300 ms after a play is refused", 500, false, false, true, 300, false, false},
        {"stop 600 ms after a play is accepted", 500, false, false, true, 600, true, true},
        {"pinned cue from a pad skips the interval", 500, true, true, true, 100, true, false},
        {"pinned cue from the keyboard keeps it", 500, true, false, true, 100, false, false},
        {"interval 0 never refuses", 0, false, false, true, 1, true, true},
        // A stop that stops nothing must not hold back the next GO.
        {"stop of a cue not playing moves nothing", 500, false, false, false, 600, true, false},
        {"stop of a cue not playing is still held back", 500, false, false, false, 300, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto cue = make_cue("a");
        cue.pinned = c.pinned;
        h.set_cues({cue});
        (*h).settings().update([&](auto& s) { s.play_cue_min_interval_ms = c.interval_ms; });
        // The accepted play sets the last action that the stop is measured against, so the case
        // ends here if it is refused.
        ASSERT_TRUE(check_cue_playable(*h, 0, false));
        if (c.playing) mark_playing(*h, "a");
        auto first = (*h).peek().last_cue_action;
        h.clock.advance(milliseconds(c.second_after_ms));
        // Asked before the stop check, because an accepted stop of a playing cue moves the last
        // action to now; asked afterwards, the 600 ms case would measure 0 ms and count as held.
        EXPECT_EQ(held_by_play_interval(*h, 0, c.from_pad), !c.second_accepted);
        EXPECT_EQ(check_cue_stoppable(*h, 0, c.from_pad), c.second_accepted);
        EXPECT_EQ((*h).peek().last_cue_action != first, c.last_moved_by_second);
    }
}

// A source repeating a stop of a cue that does not play (twenty a second) no longer refuses the
// GOs of everyone else: each GO a second is accepted.
TEST(PlayGate, AStopFloodOfAStoppedCueRefusesNoGo) {
    Harness h;
    h.set_cues({make_cue("a"), make_cue("b")});
    (*h).settings().update([](auto& s) { s.play_cue_min_interval_ms = 250; });
    int accepted = 0;
    for (int second = 0; second < 6; ++second) {
        // One pass lasts exactly a second: 19 stops followed by 50 ms each, and the one at i == 10
        // whose 50 ms are split around the GO. The GOs are thus 1000 ms apart, well past the
        // interval of 250.
        for (int i = 0; i < 20; ++i) {
            (void)check_cue_stoppable(*h, 1, false);
            // Were the stops recorded as actions, the GO would come 25 ms after the last one,
            // inside the interval of 250, and be refused in each of the six seconds.
            if (i == 10) {  // 25 ms after a stop
                h.clock.advance(milliseconds(25));
                if (check_cue_playable(*h, 0, false)) ++accepted;
                h.clock.advance(milliseconds(25));
            } else {
                h.clock.advance(milliseconds(50));
            }
        }
    }
    EXPECT_EQ(accepted, 6);
}

TEST(PlayGate, IndexOutsideTheListIsRefusedAndKeepsTheLastAction) {
    Harness h;
    h.set_cues({make_cue("a")});
    (*h).settings().update([](auto& s) { s.play_cue_min_interval_ms = 500; });
    // Index 7 is past a list of one cue. Both checks must refuse it before they record anything,
    // which the still empty last action shows.
    EXPECT_FALSE(check_cue_playable(*h, 7, false));
    EXPECT_FALSE(check_cue_stoppable(*h, 7, true));
    EXPECT_FALSE((*h).peek().last_cue_action.has_value());
    // The next GO of a real cue is not swallowed by the bogus request.
    EXPECT_TRUE(check_cue_playable(*h, 0, false));
}

// A GO judges only what the store holds: it reads no file (a stalled share would freeze the window)
// and starts no analysis, so a file changed or gone since its analysis is left to the play that
// reads it. A cue whose file's changed content is being analysed is refused with the file named,
// and plays as soon as that analysis ends, whatever it found.
TEST(PlayGate, AGoReadsNoFileAndWaitsOnlyForTheAnalysisOfAChangedFile) {
    test_support::TempFolder temp;
    const auto file = temp.path / "kick.wav";
    std::ofstream(file) << "RIFF----";
    Harness h;
    auto cue = make_cue("a");
    cue.name = "A";
    Track t;
    t.id = "t";
    t.name = "Kick";
    t.kind = AudioTrack{};
    // Path, source info and fingerprint together make the track one whose analysis is finished and
    // matches the file as it is now.
    t.audio()->path = file.string();
    t.audio()->sourceinfo = SourceInfo{};
    t.audio()->analysed_as = file_fingerprint(file);
    cue.tracks.push_back(t);
    h.set_cues({cue});
    (*h).settings().update([](auto& s) { s.play_cue_min_interval_ms = 0; });
    // The requests are collected instead of run, so no analysis changes the track behind the
    // test's back; the counts a runner would keep are set by hand further down.
    std::vector<TrackAnalysisStart> started;
    (*h).services().start_analysis = [&](TrackAnalysisStart r) { started.push_back(std::move(r)); };

    std::ofstream(file) << "RIFF++++";  // the same length, other bytes
    EXPECT_TRUE(check_cue_playable(*h, 0, false));
    std::filesystem::remove(file);
    EXPECT_TRUE(check_cue_playable(*h, 0, false));
    EXPECT_TRUE(started.empty());

    // The request is made for track 0 of cue 0 although the file has been removed by now: a
    // missing file does not stop the analysis from being asked for.
    ASSERT_TRUE(analyse_changed_file(*h, 0, 0));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(started[0].changed_on_disk);
    (*h).cue(0).update([](Cue& c) {  // the runner's count of the request
        // The changed-file count is what makes the GO wait. The track still has its source info,
        // and with the plain analysis count alone such a track would play, as the cue "kept" in
        // the next test does.
        c.tracks[0].audio()->analysis_count = 1;
        c.tracks[0].audio()->new_file_analysis_count = 1;
        c.tracks[0].audio()->changed_file_analysis_count = 1;
    });
    EXPECT_FALSE(analyse_changed_file(*h, 0, 0)) << "one analysis of a changed file at a time";
    EXPECT_EQ(started.size(), 1u);
    EXPECT_FALSE(check_cue_playable(*h, 0, false));
    std::vector<std::string> texts;
    // The whole list is compared, so it also shows that the two accepted GOs and the refused
    // second analysis left no notice of their own.
    for (const auto& n : (*h).peek().notifications) texts.push_back(n.text);
    EXPECT_EQ(texts, std::vector<std::string>{"Cue not played: its audio changed on disk and is being analyzed now: "
                                              "Kick (kick.wav)"});
    (*h).cue(0).update([](Cue& c) {  // the analysis ended, here without a result (the file is gone)
        // The fingerprint is left as it was and the file is still missing, so the GO that follows
        // passes because the counts are back at zero and for no other reason.
        c.tracks[0].audio()->analysis_count = 0;
        c.tracks[0].audio()->new_file_analysis_count = 0;
        c.tracks[0].audio()->changed_file_analysis_count = 0;
    });
    EXPECT_TRUE(check_cue_playable(*h, 0, false));
}

TEST(PlayGate, CueUnderAnalysisIsRefusedWithAWarningAndKeepsTheLastAction) {
    Harness h;
    auto busy = make_cue("busy");
    Track t;
    t.kind = AudioTrack{};
    t.audio()->analysis_count = 1;  // a new file, no results yet
    busy.tracks.push_back(t);
    // Copied while the count is already 1, so the two cues differ only in their id and in the
    // source info added below. That alone decides: without results the GO is refused, with them it
    // plays.
    auto kept = busy;
    kept.id = "kept";
    kept.tracks[0].audio()->sourceinfo = SourceInfo{};  // re-analysed with its results kept
    h.set_cues({busy, make_cue("b"), kept});
    (*h).settings().update([](auto& s) { s.play_cue_min_interval_ms = 500; });
    EXPECT_FALSE(check_cue_playable(*h, 0, false));
    ASSERT_EQ((*h).peek().notifications.size(), 1u);
    EXPECT_EQ((*h).peek().notifications[0].text, "Cue not played: its audio is still being analyzed");
    EXPECT_EQ((*h).peek().notifications[0].level, NotificationLevel::Warning);
    EXPECT_TRUE(check_cue_playable(*h, 1, false));  // at once: the refusal recorded nothing
    // 600 ms take the clock past the interval of 500 that the GO of "b" began, so the next answer
    // depends on the analysis alone.
    h.clock.advance(milliseconds(600));
    EXPECT_TRUE(check_cue_playable(*h, 2, false));
}

TEST(PlayGate, PlayMarksTheCueShufflesFromTheStartAndAdvancesTheSelection) {
    Harness h;
    auto cue = make_cue("a");
    cue.randomize = true;
    cue.autoplay_ran = true;
    // With twelve tracks there are 479001600 orders, so a shuffle that happens to give back the
    // old one is next to impossible and a changed order can serve as the sign of a shuffle.
    for (int i = 0; i < 12; ++i) {
        Track t;
        t.id = "t" + std::to_string(i);
        t.kind = ControlTrack{};
        cue.tracks.push_back(t);
    }
    h.set_cues({cue, make_cue("b")});
    // The first option is the start position. Only a play from 0.0 shuffles a randomized cue; at
    // 0.25 the tracks must keep the order they were given.
    h.run(start_cue_play(*h, 0, PlayOptions{0.25, std::nullopt, std::nullopt, true, {}}));
    EXPECT_EQ((*h).peek().project.cues[0].tracks, cue.tracks) << "0.25 does not shuffle";
    EXPECT_TRUE((*h).peek().project.cues[0].finished);
    // A play by the operator takes over from autoplay: the cue counts as finished, and the mark
    // that autoplay ran is cleared.
    EXPECT_FALSE((*h).peek().project.cues[0].autoplay_ran);
    EXPECT_EQ((*h).peek().selected_index, 1u);
    ASSERT_EQ(h.playback.plays.size(), 1u);
    EXPECT_EQ(h.playback.plays[0].mode, playback::PlayMode::Operator);
    // The row flashed in the main window.
    ASSERT_FALSE(h.main_window->page.scripts.empty());
    EXPECT_EQ(h.main_window->page.scripts.front(), flash_row_script());
    // The script is the same for any row; the cue's index travels beside it as a text argument.
    EXPECT_EQ(h.main_window->page.arguments.front(), "0");

    bool shuffled = false;
    // Stops at the first changed order; the further tries cover a shuffle that returns the order
    // it was given.
    for (int i = 0; i < 5 && !shuffled; ++i) {
        h.run(start_cue_play(*h, 0, PlayOptions{0.0, std::nullopt, std::nullopt, false, {}}));
        shuffled = (*h).peek().project.cues[0].tracks != cue.tracks;
    }
    EXPECT_TRUE(shuffled);
    EXPECT_EQ((*h).peek().selected_index, 1u) << "another cue was selected: the selection stays";
}

TEST(PlayGate, TrackPreviewLeavesTheFlagsAndTheTimecodeAlone) {
    Harness h;
    auto cue = make_cue("a");
    cue.autoplay_ran = true;
    cue.tcrunsource = "tc1";
    h.set_cues({cue});
    TimecodeSource tc;
    tc.id = "tc1";
    (*h).project().update([&](auto& p) { p.timecodes = {tc}; });
    // The 0 in second place picks a single track, which makes this a preview. The cue names a
    // timecode source that exists in the project, so a play of the whole cue would have started
    // the clock.
    h.run(start_cue_play(*h, 0, PlayOptions{0.0, 0, std::nullopt, true, {}}));
    EXPECT_FALSE((*h).peek().project.cues[0].finished);
    EXPECT_TRUE((*h).peek().project.cues[0].autoplay_ran);
    EXPECT_FALSE(h.clocks.running);
}

TEST(PlayGate, TimecodeClockStartsAtTheCuesFrameUnlessAnotherCueOwnsIt) {
    Harness h;
    test_support::RecordedLog log;
    auto first = make_cue("first");
    first.tcrunsource = "tc1";
    first.tcrunstart = core::Duration::from_secs(10);
    first.tcpreroll = core::Duration::from_secs(2);
    // The copy keeps source, start and preroll, so the two cues compete for the same clock and
    // differ only in the id by which it knows its owner.
    auto second = first;
    second.id = "second";
    h.set_cues({first, second});
    TimecodeSource tc;
    tc.id = "tc1";
    tc.fps = FrameRate::Fps25;
    (*h).project().update([&](auto& p) { p.timecodes = {tc}; });
    h.run(start_cue_play(*h, 0, PlayOptions{}));
    // 10 s less 2 s of preroll is 8 s, and 8 s at 25 frames a second is frame 200.
    EXPECT_EQ(h.clocks.frame, 200);
    EXPECT_EQ(h.clocks.owner, "first");
    h.run(start_cue_play(*h, 1, PlayOptions{}));
    EXPECT_EQ(h.clocks.owner, "first");
    EXPECT_EQ(h.clocks.ignored, std::vector<std::string>{"second"});
    EXPECT_TRUE(log->contains(core::log::Level::Info, "timecode start ignored, owned by another cue"));
}

TEST(PlayGate, TimecodeStartFrameRounding) {
    struct Case {
        double run_start, offset, preroll, rate;
        std::int64_t frame;
    };
    // The frame is run start plus offset less preroll, times the rate, rounded. A preroll longer
    // than the start gives a negative frame and is not cut to zero: (0 - 2) * 25 = -50. At
    // 30000/1001 an hour comes to 107892.1 frames, so 107892, not the 108000 of an even 30.
    const Case cases[] = {
        {10, 0, 2, 25, 200},
        {0, 0, 2, 25, -50},
        {0, 0.02, 0, 25, 1},   // half a frame rounds away from zero
        {3600, 0, 0, 30000.0 / 1001.0, 107892},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timecode_start_frame(core::Duration::from_secs_f64(c.run_start), core::Duration::from_secs_f64(c.offset),
                                       core::Duration::from_secs_f64(c.preroll), c.rate),
                  c.frame)
            << c.run_start << " " << c.offset << " " << c.preroll << " " << c.rate;
    }
}

TEST(PlayGate, StoppingWhatAutoplayStartedMarksItPlayedOnce) {
    Harness h;
    auto cue = make_cue("a");
    cue.autoplay_ran = true;
    h.set_cues({cue});
    // Only a cue with autoplay_ran set turns finished on a stop, and the stop clears that mark.
    // This is why the second stop below finds nothing to change, though it is still passed on to
    // playback.
    h.run(stop_cue_play(*h, 0, std::nullopt, std::nullopt));
    EXPECT_TRUE((*h).peek().project.cues[0].finished);
    EXPECT_FALSE((*h).peek().project.cues[0].autoplay_ran);
    (*h).cue(0).update([](Cue& c) { c.finished = false; });
    h.run(stop_cue_play(*h, 0, std::nullopt, std::nullopt));
    EXPECT_FALSE((*h).peek().project.cues[0].finished) << "a second stop changes no flag";
    EXPECT_EQ(h.playback.stops.size(), 2u);
}

TEST(PlayGate, FlashWithoutAMainWindowIsLogged) {
    Harness h;
    test_support::RecordedLog log;
    h.set_cues({make_cue("a")});
    // The play must still run to its end without the window; the flash is the one thing given up,
    // with a warning in the log.
    h.main_window.reset();
    h.run(start_cue_play(*h, 0, PlayOptions{}));
    EXPECT_TRUE(log->contains(core::log::Level::Warn, "main window desktop context unavailable for cue flash"));
}

}  // namespace
}  // namespace state_test
