// The manager's background tasks on their own thread: a failover and a deferred start happen
// while the UI executor is never driven.
#include <gtest/gtest.h>

#include "engine/playback/playback_task_thread.hpp"
#include "playback_rig.hpp"

namespace playback_test {
namespace {

using engine::Trigger;

// Steps the manual clock and wakes the task thread until `done` (real time, 20 s at most).
template <class Done>
bool step_until(Rig& rig, playback::PlaybackTaskThread& tasks, Done done) {
    // The limit uses the real clock because the manual one moves only inside this loop. The
    // condition is tested before the limit, so one that already holds returns true at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Time moves before the wake, so the woken thread finds the new time. Five steps make up
        // the watchdog's 500 ms period.
        rig.clock().advance(std::chrono::milliseconds(100));
        tasks.wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(PlaybackTaskThread, TheWatchdogRampsATwinUpWhileTheUiIsIdle) {
    Rig rig;
    Device& a = rig.add_device("A");
    rig.add_device("B");
    rig.store.config.backup_mode = engine::settings::BackupMode::Auto;
    rig.store.output_list[0].backup = "out-B";
    rig.add_cue("c1", {rig.audio_track("t1", "A", 5.0)});
    rig.play(0);
    ASSERT_EQ(rig.manager.backup_pairs.size(), 1u);
    const auto twin = rig.manager.backup_pairs[0].backup_track;
    // The twin must start in standby, or the later wait for 0 would succeed without any failover.
    ASSERT_EQ(twin->standby.load(), 1);

    rig.manager.multiplexes.at(a.key)->stream_error->store(true);
    // Declared after the rig and so destroyed before it, while the manager its tasks refer to
    // still exists.
    playback::PlaybackTaskThread tasks(rig.clock(), rig.pool());
    tasks.spawn(playback::output_watchdog_task(rig.manager, std::chrono::milliseconds(500)));
    EXPECT_TRUE(step_until(rig, tasks, [&] { return twin->standby.load() == 0; }));
}

TEST(PlaybackTaskThread, ADeferredTrackStartsWhileTheUiIsIdle) {
    Rig rig;
    Device& a = rig.add_device("A");
    playback::PlaybackTaskThread tasks(rig.clock(), rig.pool());
    // Set before the play, so that the track it defers can be handed to this thread.
    rig.manager.tasks = &tasks;
    rig.add_cue("c1", {rig.audio_track("late", "A", 4.0, Trigger::ImmediateWithDelay, Duration::from_secs(61))});
    rig.play(0);
    const auto state = rig.store.live.live_cues.at("c1").tracks.at("late").shared;
    ASSERT_TRUE(state);
    rig.manager.multiplexes.at(a.key)->sample_clock->store(61 * 48000 + 1440);  // 30 ms late

    // The task thread changes this list while the test polls it, so the size is read inside
    // rig.locked.
    const auto guarded = [&] {
        std::size_t n = 0;
        rig.locked([&] { n = rig.manager.guarded_tracks.size(); });
        return n;
    };
    EXPECT_TRUE(step_until(rig, tasks, [&] { return guarded() == 1; }));
    // The track starts at the clock's present position, 2929440, not at the planned 61 s, which
    // would be 2928000.
    EXPECT_EQ(state->start_at, 61u * 48000 + 1440);
}

}  // namespace
}  // namespace playback_test
