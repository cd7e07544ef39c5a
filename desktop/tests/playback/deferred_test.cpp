// Tracks due more than a minute after the start point: opened about 60 s ahead, started on their
// frame, caught up when late, waited for when their device is away, dropped when stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/playback/deferred_open.hpp"
#include "playback_rig.hpp"
#include "support/recording_sink.hpp"

namespace playback_test {
namespace {

using core::log::Level;
using engine::Trigger;

std::string field(test_support::RecordingSink& log, std::string_view text, std::string_view name) {
    for (const auto& line : log.lines()) {
        if (line.text != text) continue;
        for (const auto& f : line.fields) {
            if (f.name == name) return f.value;
        }
    }
    return "<none>";
}

constexpr std::uint64_t due = 61 * 48000;  // the track's frame on a device anchored at 0

struct DeferredRig : Rig {
    Device& a;
    std::shared_ptr<playback::TrackState> state;
    DeferredRig() : a(add_device("A")) {
        add_cue("c1", {audio_track("late", "A", 4.0, Trigger::ImmediateWithDelay, Duration::from_secs(61))});
        play(0);
        state = store.live.live_cues.at("c1").tracks.at("late").shared;
    }
    playback::AudioMultiplex& mux() { return *manager.multiplexes.at(a.key); }
    // The device has played up to `frame`; the virtual clock reaches the time to open.
    // Waits until the track has started: its file opens (once more after a catch-up) on real pool
    // threads, which a loaded machine can keep busy longer than settle()'s idle window.
    void device_at_then_open(std::uint64_t frame) {
        mux().sample_clock->store(frame);
        advance(std::chrono::seconds(1));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (manager.deferred_ids.contains(state->id) && std::chrono::steady_clock::now() < deadline) {
            if (executor().run_ready() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        settle();
    }
    // The file opens on a real pool thread, which a loaded machine can keep busy past settle()'s
    // idle window (and the next jump of the virtual clock would then time the open out). Once it
    // has its file, the task looks for its output in 250 ms steps: its next timer is that close.
    void wait_for_the_output() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (executor().run_ready() != 0) continue;
            const auto next = executor().next_deadline();
            if (next && *next - clock().now() <= std::chrono::milliseconds(250)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        settle();
    }
};

TEST(Deferred, NothingOpensAtPlayTimeAndTheTrackWaitsOnItsFrame) {
    DeferredRig rig;
    ASSERT_TRUE(rig.state);
    EXPECT_EQ(rig.state->start_at, due);
    EXPECT_TRUE(rig.manager.deferred_ids.contains(rig.state->id));
    rig.advance(std::chrono::milliseconds(999));
    rig.executor().run_ready();
    EXPECT_TRUE(rig.manager.deferred_ids.contains(rig.state->id)) << "opened 60 s before it is due, not earlier";
}

TEST(Deferred, Thirty_ms_lateStartsAtOnceWithoutCatchingUp) {
    test_support::RecordedLog log;
    DeferredRig rig;
    rig.device_at_then_open(due + 1440);
    EXPECT_EQ(field(*log, "deferred audio track starts late", "late_ms"), "30");
    EXPECT_EQ(field(*log, "deferred audio track starts late", "reanchored"), "false");
    EXPECT_FALSE(log->mentions("seeking ahead"));
    EXPECT_EQ(rig.state->start_at, due + 1440);
    EXPECT_EQ(rig.manager.guarded_tracks.size(), 1u);
}

TEST(Deferred, TwoSecondsLateSeeksAheadOnceAndJoinsInStep) {
    test_support::RecordedLog log;
    DeferredRig rig;
    const std::uint64_t read = rig.state->first_sample;
    rig.device_at_then_open(due + 96000);
    EXPECT_EQ(field(*log, "deferred audio track opened late; seeking ahead", "catch_ups"), "1");
    EXPECT_EQ(field(*log, "deferred audio track opened late; seeking ahead", "main_late"), "96000");
    // Read 2.5 s further in, started 2.5 s later: in step with the cue, half a second ahead.
    EXPECT_EQ(rig.state->first_sample, read + 120000);
    EXPECT_EQ(rig.state->start_at, due + 120000);
    EXPECT_EQ(field(*log, "deferred audio track opened", "ahead_ms"), "500");
}

TEST(Deferred, AReopenedDeviceReanchorsTheStart) {
    test_support::RecordedLog log;
    DeferredRig rig;
    rig.mux().serial += 1000;  // stands for a device opened again
    rig.device_at_then_open(5000);
    // Planned 1 s after the virtual clock reached the open: re-anchored 48000 frames ahead.
    EXPECT_EQ(field(*log, "deferred audio track opened", "reanchored"), "true");
    EXPECT_EQ(rig.state->start_at, 5000u + 48000u * 60);
}

TEST(Deferred, AStopBeforeTheDecisionStartsNothing) {
    test_support::RecordedLog log;
    DeferredRig rig;
    rig.locked([&] { playback::stop_cue(rig.manager, rig.services, 0, {}, false); });
    EXPECT_TRUE(rig.manager.deferred_ids.empty());
    rig.advance(std::chrono::seconds(2));
    rig.settle();
    EXPECT_FALSE(log->mentions("deferred audio track opened"));
    EXPECT_FALSE(log->mentions("deferred audio track skipped"));
    EXPECT_TRUE(rig.manager.guarded_tracks.empty());
}

TEST(Deferred, AnOutputThatStaysAwayEndsInASkipWithANotice) {
    test_support::RecordedLog log;
    DeferredRig rig;
    rig.retired.push_back(std::move(rig.manager.multiplexes.at(rig.a.key)));
    rig.manager.multiplexes.clear();
    rig.advance(std::chrono::seconds(1));
    rig.wait_for_the_output();
    EXPECT_FALSE(rig.manager.deferred_ids.empty());
    rig.advance(std::chrono::seconds(63));  // the track's would-be end: 61 s + 4 s after the play
    EXPECT_FALSE(rig.manager.deferred_ids.empty());
    rig.advance(std::chrono::seconds(2));
    EXPECT_EQ(field(*log, "deferred audio track skipped", "reason"), "output unavailable");
    EXPECT_EQ(rig.state->finished.load(), 1);
    EXPECT_EQ(rig.main_window_notices(), std::vector<std::string>{"Audio output unavailable, track skipped: Track late"});
}

TEST(Deferred, AFileThatDoesNotOpenIsSkippedWithANotice) {
    {
        test_support::RecordedLog log;
        Rig rig;
        rig.add_device("A");
        auto track = rig.audio_track("gone", "A", 4.0, Trigger::ImmediateWithDelay, Duration::from_secs(61));
        track.audio()->path = "/nonexistent/gone.wav";
        rig.add_cue("c1", {track});
        rig.play(0);
        rig.advance(std::chrono::seconds(1));
        rig.drive([&] { return rig.manager.deferred_ids.empty(); });  // both attempts fail on pool threads
        rig.settle();
        EXPECT_EQ(field(*log, "deferred audio file failed to open", "attempt"), "1");
        EXPECT_EQ(field(*log, "deferred audio track skipped", "reason"), "file did not open");
        EXPECT_EQ(rig.main_window_notices(), std::vector<std::string>{"Audio track could not start: Track gone"});
    }
}

TEST(Deferred, TheMissingFileCheckFlagsAndNamesWhatDoesNotOpen) {
    test_support::RecordedLog log;
    Rig rig;
    Device& a = rig.add_device("A");
    (void)a;
    const auto present = rig.audio_track("here", "A", 1.0).audio()->path;
    std::vector<playback::MissingFileCheck> checks{
        {present, "Here", std::make_shared<std::atomic<bool>>(false), false},
        {"/nonexistent/one.wav", "One", std::make_shared<std::atomic<bool>>(false), false},
        {std::filesystem::temp_directory_path().string() + "/no-such-dir/two.wav", "Two", std::make_shared<std::atomic<bool>>(false), false},
    };
    const auto flags = std::vector{checks[0].already_reported, checks[1].already_reported, checks[2].already_reported};
    auto task = rig.executor().spawn(playback::report_missing_files(checks, rig.services.events));
    rig.drive([&] { return task.is_finished(); });  // the checks run on pool threads
    ASSERT_TRUE(task.is_finished());
    EXPECT_FALSE(flags[0]->load());
    EXPECT_TRUE(flags[1]->load());
    EXPECT_TRUE(flags[2]->load());
    EXPECT_EQ(field(*log, "audio files of a playing cue are missing or unreadable", "tracks"),
              "[\"One (one.wav: file not found)\", \"Two (two.wav: file not found)\"]");
    EXPECT_EQ(rig.main_window_notices(),
              std::vector<std::string>{"Missing or unreadable, will be skipped: One (one.wav: file not found), "
                                       "Two (two.wav: file not found)"});
}

}  // namespace
}  // namespace playback_test
