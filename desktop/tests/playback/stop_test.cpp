// Stop cue and stop all: counters, locked cues, the live table, timecode, and a StopTrack that a
// full command queue refused, which the next sweep sends again.
#include <gtest/gtest.h>

#include "playback_rig.hpp"
#include "support/recording_sink.hpp"

namespace playback_test {
namespace {

// The two ways to stop everything leave different traces. With no cue held back, the global count
// goes from 0 to 1 and c1's own count is cleared; with c2 locked and no force, the global count
// stays 0 and c1's count goes from 1 to 2.
TEST(Stop, CountsBeforeLookingAndSparesLockedCuesUnlessForced) {
    struct Case {
        const char* name;
        bool force;
        bool any_locked;
        std::uint64_t stop_all_count;
        std::uint64_t c1_count;  // c1 is never locked
        std::vector<std::string> still_playing;
    };
    const Case cases[] = {
        {"unforced, nothing locked", false, false, 1, 0, {}},
        {"unforced, c2 locked", false, true, 0, 2, {"c2"}},
        {"forced, c2 locked", true, true, 1, 0, {}},
    };
    for (const auto& c : cases) {
        test_support::RecordedLog log;
        Rig rig;
        rig.add_device("A");
        rig.add_cue("c1", {rig.audio_track("t1", "A", 5.0)}).tcrunsource = "tc1";
        rig.add_cue("c2", {rig.audio_track("t2", "A", 5.0)}).locked = c.any_locked;
        // Index 1 is c2, so c1 is never playing. Its expected count of 2 in the second case
        // therefore shows that a stop is counted before the live table is consulted.
        rig.play(1);
        // Set after the play and to 1, so that a cleared count (0), an added one (2) and an
        // untouched one (1) can be told apart.
        rig.manager.cue_stop_counts["c1"] = 1;
        rig.locked([&] { playback::stop_all_cues(rig.manager, rig.services, {}, c.force, std::nullopt); });
        EXPECT_EQ(rig.manager.stop_all_count, c.stop_all_count) << c.name;
        EXPECT_EQ(playback::stop_snapshot(rig.manager, "c1").second, c.c1_count) << c.name;
        std::vector<std::string> playing;
        for (const auto& [id, entry] : rig.store.live.live_cues) playing.push_back(id);
        EXPECT_EQ(playing, c.still_playing) << c.name;
        // Each cue has one track, so both live tables must shrink to the same size.
        EXPECT_EQ(rig.store.live.track_cues.size(), c.still_playing.size()) << c.name;
        // The timecode of a cue that is not playing is stopped too.
        ASSERT_EQ(rig.timecode.stopped.size(), 1u) << c.name;
        EXPECT_EQ(rig.timecode.stopped[0], (std::pair<std::string, std::string>{"tc1", "c1"}));
        EXPECT_EQ(log->contains(core::log::Level::Info, "stopping all cues"), c.still_playing.empty()) << c.name;
    }
}

// The stop is checked in the tables at once and in the sound afterwards: the cue leaves the live
// tables while its fade has still to be rendered.
TEST(Stop, StopCueFadesTheCueOutAndForgetsIt) {
    test_support::RecordedLog log;
    Rig rig;
    Device& a = rig.add_device("A");
    rig.add_cue("c1", {rig.audio_track("t1", "A", 5.0)});
    rig.play(0);
    // Sound must be heard before the stop, or the silence checked at the end would prove nothing.
    a.render(2048);
    ASSERT_TRUE(a.first_sound());
    rig.locked([&] {
        playback::stop_cue(rig.manager, rig.services, 0, {Duration::from_millis(10), engine::FadeCurve::Linear}, false);
    });
    EXPECT_TRUE(rig.store.live.live_cues.empty());
    EXPECT_TRUE(rig.store.live.track_cues.empty());
    EXPECT_EQ(rig.store.reordered, std::vector<std::string>{"c1"});
    EXPECT_EQ(rig.manager.cue_stop_counts["c1"], 2u);  // the play's own stop counted first
    a.render(2048);
    // Silent once the 480-frame fade has run (plus the block it began in).
    EXPECT_EQ(a.heard.back(), 0.0f);
    // The last sample only shows silence by the end of the render. This one, 1024 after the stop,
    // shows that the fade of 10 ms (480 frames at 48 kHz) ended on time.
    EXPECT_EQ(a.heard[2048 + 1024], 0.0f);

    // Again: not playing any more.
    rig.locked([&] { playback::stop_cue(rig.manager, rig.services, 0, {}, true); });
    EXPECT_TRUE(log->contains(core::log::Level::Debug, "stop_cue: cue not playing: c1"));
    EXPECT_EQ(rig.manager.cue_stop_counts["c1"], 3u);
    // Only index 0 exists, so 7 takes the path for an unknown cue, which logs an error, not the
    // debug line of a known cue that is idle.
    rig.locked([&] { playback::stop_cue(rig.manager, rig.services, 7, {}, true); });
    EXPECT_TRUE(log->contains(core::log::Level::Error, "cue not found"));
}

TEST(Stop, ARefusedStopIsSentAgainByTheNextSweep) {
    Rig rig;
    Device& a = rig.add_device("A");
    rig.add_cue("c1", {rig.audio_track("t1", "A", 5.0)});
    rig.play(0);
    a.render(1024);
    ASSERT_TRUE(a.first_sound());
    // Fill the command queue so that the stop is refused.
    const auto& mux = *rig.manager.multiplexes.at(a.key);
    // Empty commands go in until one is refused. The loop ends because the queue is drained only
    // by a render, and none runs here.
    while (playback::send_multiplex_command(mux, std::monostate{})) {
    }
    rig.locked([&] { playback::stop_cue(rig.manager, rig.services, 0, {Duration{}, std::nullopt}, false); });
    ASSERT_EQ(rig.manager.refused_stops.size(), 1u);
    a.render(256);  // the mixer drains its queue
    EXPECT_NE(a.heard.back(), 0.0f) << "the refused stop is not heard yet";
    // The sweep has to come after the render: with the queue still full the stop would be refused
    // again and stay in the list.
    rig.locked([&] { playback::sweep_dead_outputs(rig.manager); });
    EXPECT_TRUE(rig.manager.refused_stops.empty());
    a.render(512);
    EXPECT_EQ(a.heard.back(), 0.0f);
}

// Drives send_stop_track and resend_refused_stops directly, without a cue, to cover the two ways a
// kept stop leaves the list without being delivered.
TEST(Stop, ARefusedStopIsDroppedWhenItsTrackEndedOrItsDeviceWent) {
    Rig rig;
    Device& a = rig.add_device("A");
    auto track = std::make_shared<playback::TrackState>();
    const auto& mux = *rig.manager.multiplexes.at(a.key);
    while (playback::send_multiplex_command(mux, std::monostate{})) {
    }
    playback::send_stop_track(rig.manager, a.key, mux, {0, 0, 9, engine::FadeCurve::Linear}, track);
    playback::send_stop_track(rig.manager, a.key, mux, {0, 0, 10, engine::FadeCurve::Linear}, track);
    ASSERT_EQ(rig.manager.refused_stops.size(), 2u);
    playback::resend_refused_stops(rig.manager);  // still full: kept
    EXPECT_EQ(rig.manager.refused_stops.size(), 2u);
    // Both kept stops share this track, so ending it clears both. Nothing has been rendered since
    // the queue was filled, so they cannot have left by being sent.
    track->finished.store(1);
    playback::resend_refused_stops(rig.manager);
    EXPECT_TRUE(rig.manager.refused_stops.empty());

    // A fresh, unfinished track, so that only the missing device can be the reason for the drop.
    auto other = std::make_shared<playback::TrackState>();
    playback::send_stop_track(rig.manager, a.key, mux, {0, 0, 11, engine::FadeCurve::Linear}, other);
    // Moved out before the erase, so that the erase does not destroy the multiplex that mux still
    // refers to.
    rig.retired.push_back(std::move(rig.manager.multiplexes.at(a.key)));
    rig.manager.multiplexes.erase(a.key);
    playback::resend_refused_stops(rig.manager);
    EXPECT_TRUE(rig.manager.refused_stops.empty());
}

}  // namespace
}  // namespace playback_test
