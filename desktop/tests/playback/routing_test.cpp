// Where a track plays: its output, a backup standing in, a twin only on a second live device; and
// the failure sweep: a twin that takes over with its ramp, tracks on dead devices stopped.
#include <gtest/gtest.h>

#include "engine/playback/output_routing.hpp"
#include "playback_rig.hpp"
#include "support/recording_sink.hpp"

namespace playback_test {
namespace {

using core::log::Level;

// Each row sets up out-A's backup and the state of both devices, asks for a route for one track on
// out-A, and compares the answer. No audio is played; the decision comes from the manager's
// multiplexes and the store alone.
TEST(Routing, ChoosesTheOutputItsBackupOrATwin) {
    struct Case {
        const char* name;
        std::string backup;           // of out-A
        bool a_dead;
        bool b_dead;
        std::optional<std::string> device;  // none: no route
        bool twin;
        bool stands_in;
        bool warns;
    };
    // What counts is the device behind the backup, not its id: out-A2 exists but shares device A,
    // so it gives no twin while A lives and no route once A is dead, just like a backup that names
    // itself.
    const Case cases[] = {
        {"live, no backup", "", false, false, "WASAPI-wasapi:A", false, false, false},
        {"live with live backup", "out-B", false, false, "WASAPI-wasapi:A", true, false, false},
        {"live, backup dead", "out-B", false, true, "WASAPI-wasapi:A", false, false, false},
        {"backup names itself", "out-A", false, false, "WASAPI-wasapi:A", false, false, false},
        {"dead, backup names itself", "out-A", true, false, std::nullopt, false, false, false},
        {"backup on the same device", "out-A2", false, false, "WASAPI-wasapi:A", false, false, false},
        {"dead, backup on the same device", "out-A2", true, false, std::nullopt, false, false, false},
        {"dead, no backup", "", true, false, std::nullopt, false, false, false},
        {"dead, unknown backup", "out-none", true, false, std::nullopt, false, false, false},
        {"dead, live backup", "out-B", true, false, "WASAPI-wasapi:B", false, true, true},
        {"dead, dead backup", "out-B", true, true, std::nullopt, false, false, false},
    };
    for (const auto& c : cases) {
        test_support::RecordedLog log;
        // A new rig per row, since a raised error flag or an erased multiplex would carry over
        // into the next one.
        Rig rig;
        rig.add_device("A");
        rig.add_device("B");
        auto second_on_a = rig.output("A");
        second_on_a.id = "out-A2";
        second_on_a.name = "Second on A";
        rig.store.output_list.push_back(second_on_a);
        // output() returns the first entry on the device. out-A2 was appended behind out-A, so
        // this still changes out-A.
        rig.output("A").backup = c.backup;
        rig.output("A").volume = 0.25;
        rig.output("B").backup = "out-A";  // never consulted: one level only
        // The two devices die in different ways: A keeps its multiplex but has its stream error
        // raised, while B's multiplex is missing altogether. The router has to take both as dead.
        if (c.a_dead) rig.manager.multiplexes.at("WASAPI-wasapi:A")->stream_error->store(true);
        if (c.b_dead) rig.manager.multiplexes.erase("WASAPI-wasapi:B");
        const auto track = rig.audio_track("t", "A", 1.0);
        const auto route = playback::route_track_to_output(track, rig.manager, rig.store);
        // Fatal on a mismatch, so the dereference of the expected device below is reached only
        // when the row names one.
        ASSERT_EQ(route.has_value(), c.device.has_value()) << c.name;
        if (route) {
            EXPECT_EQ(route->device_key, *c.device) << c.name;
            EXPECT_EQ(route->twin.has_value(), c.twin) << c.name;
            EXPECT_EQ(route->sample_rate, 48000u) << c.name;
            EXPECT_EQ(route->stands_in_for.has_value(), c.stands_in) << c.name;
            if (route->stands_in_for) {
                EXPECT_EQ(route->stands_in_for->first, "out-A");
                // The volume handed over is that of the output being replaced, not of out-B. 0.25
                // is exact in binary, so plain equality holds.
                EXPECT_EQ(route->stands_in_for->second, 0.25);
            }
        }
        EXPECT_EQ(log->contains(Level::Warn, "output unavailable, using backup output"), c.warns) << c.name;
    }
    test_support::RecordedLog log;
    Rig rig;
    // This rig has no outputs at all, so the track's "out-none" cannot be found. That is a
    // different case from a dead output, and must be logged exactly once.
    auto track = rig.audio_track("t", "none", 1.0);
    EXPECT_FALSE(playback::route_track_to_output(track, rig.manager, rig.store));
    int errors = 0;
    for (const auto& line : log->lines()) errors += line.text == "output not found for track";
    EXPECT_EQ(errors, 1);
}

// A cue on out-A with out-B as its backup: the twin plays on B.
struct TwinRig : Rig {
    // The rig holds its devices through unique_ptr, so this reference stays valid when adding B
    // grows the list.
    Device& a;
    Device& b;
    explicit TwinRig(engine::settings::BackupMode mode) : a(add_device("A")), b(add_device("B")) {
        store.config.backup_mode = mode;
        output("A").backup = "out-B";
        add_cue("c1", {audio_track("t1", "A", 5.0)});
        // Must come last: the backup mode, the backup and the cue have to be in the store before
        // the play is scheduled.
        play(0);
    }
};

TEST(FailureSweep, AnAutoTwinTakesOverWithItsRampWhenThePrimaryVanishes) {
    test_support::RecordedLog log;
    TwinRig rig(engine::settings::BackupMode::Auto);
    ASSERT_EQ(rig.manager.backup_pairs.size(), 1u);
    const auto& pair = rig.manager.backup_pairs[0];
    EXPECT_EQ(pair.backup_track->id, pair.primary_track->id) << "the twin answers to its primary's stops";
    EXPECT_EQ(pair.primary_track->twin.load(), pair.backup_track);
    // Both devices render the same 100 ms (4800 frames at 48 kHz), so the primary is shown to be
    // playing while its twin stays silent.
    rig.a.render(4800);
    rig.b.render(4800);
    ASSERT_TRUE(rig.a.first_sound());
    EXPECT_FALSE(rig.b.first_sound()) << "a hot spare is silent";

    rig.manager.multiplexes.at(rig.a.key)->stream_error->store(true);
    rig.locked([&] { playback::sweep_dead_outputs(rig.manager); });
    EXPECT_TRUE(rig.manager.backup_pairs[0].ramped);
    EXPECT_TRUE(log->contains(Level::Info, "primary output died, ramping up backup track"));
    // More than the 960 frames (20 ms) of the ramp, so the last sample heard is at full level.
    rig.b.render(2048);
    const std::size_t from = *rig.b.first_sound();
    const float full = rig.b.heard.back();
    // The first non-zero sample is step 1 of 960, so the sample at from + n has the gain (n + 1) /
    // 960: 480/960 at 479, 959/960 at 958 and exactly full at 959.
    EXPECT_NEAR(rig.b.heard[from + 479], full * 480.0f / 960.0f, 1e-3);
    EXPECT_NEAR(rig.b.heard[from + 959], full, 1e-6);
    EXPECT_LT(rig.b.heard[from + 958], full);

    // Once the twin ends, the primary is finished too.
    rig.manager.backup_pairs[0].backup_track->finished.store(1);
    // Copied before the sweep, which removes the pair from the list.
    const auto primary = rig.manager.backup_pairs[0].primary_track;
    rig.locked([&] { playback::sweep_dead_outputs(rig.manager); });
    EXPECT_TRUE(rig.manager.backup_pairs.empty());
    EXPECT_EQ(primary->finished.load(), 1);
}

// Here the twin sounds from the start, with A still alive, so losing A leaves only the log line to
// check.
TEST(FailureSweep, RedundantTwinsAreHeardAndTheSwitchOnlyLogs) {
    test_support::RecordedLog log;
    TwinRig rig(engine::settings::BackupMode::Redundant);
    rig.b.render(4800);
    EXPECT_TRUE(rig.b.first_sound());
    rig.manager.multiplexes.erase(rig.a.key);
    rig.locked([&] { playback::sweep_dead_outputs(rig.manager); });
    // A second sweep finds A still gone and must not log the switch again.
    rig.locked([&] { playback::sweep_dead_outputs(rig.manager); });
    int infos = 0;
    for (const auto& line : log->lines()) infos += line.text == "primary output died, ramping up backup track";
    EXPECT_EQ(infos, 1);
}

TEST(FailureSweep, StalledDevicesAndReopenedOnesStopTheirUncoveredTracks) {
    struct Case {
        const char* name;
        // Runs once the cue is playing, so the track was started on a healthy device.
        std::function<void(Rig&, Device&)> fail;
        bool stopped;
    };
    const Case cases[] = {
        {"healthy", [](Rig&, Device&) {}, false},
        {"silent 1500 ms", [](Rig& r, Device& d) {
             // The manager's clock is replaced by one standing still at a fixed distance from the
             // device's last callback. 1500 ms of silence is still tolerated; 1501 ms is not.
             const auto last = r.manager.multiplexes.at(d.key)->last_callback_ms->load();
             r.manager.clock_ms = [last] { return last + 1500; };
         }, false},
        {"silent 1501 ms", [](Rig& r, Device& d) {
             const auto last = r.manager.multiplexes.at(d.key)->last_callback_ms->load();
             r.manager.clock_ms = [last] { return last + 1501; };
         }, true},
        {"reopened", [](Rig& r, Device& d) { r.manager.multiplexes.at(d.key)->serial += 1000; }, true},
        {"gone", [](Rig& r, Device& d) { r.manager.multiplexes.erase(d.key); }, true},
    };
    for (const auto& c : cases) {
        test_support::RecordedLog log;
        Rig rig;
        Device& a = rig.add_device("A");
        rig.add_cue("c1", {rig.audio_track("t1", "A", 5.0)});
        rig.play(0);
        // Taken before the failure, so the track's finished flag can be read whatever the sweep
        // drops.
        const auto track = rig.store.live.live_cues.at("c1").tracks.at("t1").shared;
        c.fail(rig, a);
        rig.locked([&] { playback::sweep_dead_outputs(rig.manager); });
        EXPECT_EQ(track->finished.load() == 1, c.stopped) << c.name;
        // A track without a twin stays on the guard list while its device is healthy and leaves it
        // when the sweep stops it.
        EXPECT_EQ(rig.manager.guarded_tracks.empty(), c.stopped) << c.name;
        EXPECT_EQ(log->contains(Level::Warn, "output died with no backup, stopping its track"), c.stopped) << c.name;
    }
}

// With B dead as well there is nothing to switch to: the pair goes without a ramp, and the primary
// is stopped like a track that has no backup.
TEST(FailureSweep, BothDevicesDyingTogetherDropThePairAndTheGuardStops) {
    test_support::RecordedLog log;
    TwinRig rig(engine::settings::BackupMode::Auto);
    const auto primary = rig.manager.backup_pairs[0].primary_track;
    const auto twin = rig.manager.backup_pairs[0].backup_track;
    rig.manager.multiplexes.at(rig.a.key)->stream_error->store(true);
    rig.manager.multiplexes.at(rig.b.key)->stream_error->store(true);
    rig.locked([&] { playback::sweep_dead_outputs(rig.manager); });
    EXPECT_TRUE(rig.manager.backup_pairs.empty());
    EXPECT_FALSE(log->mentions("ramping up"));
    EXPECT_EQ(primary->finished.load(), 1);
    // Still on standby, so the twin was never brought up on its dead device.
    EXPECT_EQ(twin->standby.load(), 1);
}

}  // namespace
}  // namespace playback_test
