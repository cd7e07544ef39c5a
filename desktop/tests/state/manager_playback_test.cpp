// The store's play gate and stop wrappers driving the real playback manager: WAV files on a
// virtual device that the test renders frame by frame, the live playback table in the store.
#include <gtest/gtest.h>

#include <functional>

#include "engine/state/play_gate.hpp"
#include "manager_play_rig.hpp"
#include "reactive/effect.hpp"

namespace state_test {
namespace {

using core::Duration;

// Joins the rig to the gtest fixture, so each test starts with its own store, manager, virtual
// device and temporary folder, and the rig's destructor clears them away.
struct ManagerPlay : ::testing::Test, ManagerPlayRig {
    // A cue with one audio track "t-{id}": `seconds` of a constant `level` on output A.
    Cue audio_cue(const std::string& id, double seconds, double level) {
        Cue cue = make_cue(id);
        // The track id also names the WAV file, t-c1.wav for cue "c1", so two cues with different
        // levels need different ids.
        cue.tracks = {constant_track("t-" + id, seconds, level)};
        return cue;
    }

    void go(std::size_t index) {
        // A refused check records a failure and leaves go() before anything is started.
        ASSERT_TRUE(check_cue_playable(*h, index, false));
        // drive() leaves the virtual clock where it is, so a second go() or a stop needs
        // wait_interval() before it.
        drive(start_cue_play(*h, index, {}));
    }
    // Past the minimum interval between accepted plays and stops.
    void wait_interval() { runtime::testing::advance(h.executor, h.clock, std::chrono::milliseconds(600)); }
    const playback::LivePlayback& live() { return (*h).peek().live_playback; }
};

TEST_F(ManagerPlay, AGoPlaysTheFileAndAStopFadesItOut) {
    h.set_cues({audio_cue("c1", 5.0, 0.5)});
    int live_reads = 0;
    reactive::Effect live_reader([&] {
        (void)(*h).field(&GlobalStore::live_playback, StoreField::live_playback).with([](const auto& l) {
            // The size itself doesn't matter. Reading it makes the effect depend on the live
            // table.
            return l.live_cues.size();
        });
        ++live_reads;
    });
    reactive::flush_effects();
    // The effect's first run has been counted by now. Starting again from zero leaves just the
    // runs that the play causes.
    live_reads = 0;

    go(0);
    reactive::flush_effects();
    EXPECT_GE(live_reads, 1) << "readers of the live table heard of the play";
    ASSERT_TRUE(live().live_cues.contains("c1"));
    const auto& row = live().live_cues.at("c1").tracks.at("t-c1");
    EXPECT_EQ(row.kind, playback::LiveTrackKind::Sounding);
    EXPECT_EQ(live().track_cues.at("t-c1"), "c1");
    // The flag is set once the play has started, before a single frame is rendered, so it doesn't
    // mean that the sound has ended.
    EXPECT_TRUE((*h).peek().project.cues[0].finished);

    device.render(4800);
    const auto first = device.first_sound();
    ASSERT_TRUE(first);
    // Measured a good way past the first sound, where the output has settled at the file's
    // constant level.
    EXPECT_NEAR(device.heard[*first + 2400], 0.5f, 0.01f);

    wait_interval();
    ASSERT_TRUE(check_cue_stoppable(*h, 0, false));
    drive(stop_cue_play(*h, 0, Duration::from_millis(10), FadeCurve::Linear));
    // The live table is empty as soon as the stop returns, although the fade, 10 ms or 480 frames
    // at 48000 Hz, is still to be rendered.
    EXPECT_TRUE(live().live_cues.empty());
    EXPECT_TRUE(live().track_cues.empty());
    const std::size_t stopped_at = device.heard.size();
    device.render(4096);
    // Silent once the 480-frame fade has run (plus the block it began in).
    EXPECT_EQ(device.heard[stopped_at + 1024], 0.0f);
    EXPECT_EQ(device.heard.back(), 0.0f);
}

TEST_F(ManagerPlay, StopAllReachesEveryPlayingCue) {
    (*h).settings().update([](settings::Settings& s) {
        // With multiplay on, the second go leaves the first cue running.
        s.multiplay = true;
        s.stop_fade_out_time = Duration::from_millis(10);
    });
    h.set_cues({audio_cue("c1", 5.0, 0.25), audio_cue("c2", 5.0, 0.25)});
    go(0);
    wait_interval();
    go(1);
    EXPECT_EQ(live().live_cues.size(), 2u);
    device.render(4800);
    // The levels add up, 0.25 + 0.25 = 0.5, so one cue alone would miss the expected value.
    EXPECT_NEAR(device.heard.back(), 0.5f, 0.01f) << "both cues sound together";

    drive(stop_all_under_lock(*h));
    EXPECT_TRUE(live().live_cues.empty());
    EXPECT_TRUE(live().track_cues.empty());
    device.render(4096);
    EXPECT_EQ(device.heard.back(), 0.0f);
}

TEST_F(ManagerPlay, APreviewPlaysItsTrackAlone) {
    Cue cue = audio_cue("c1", 5.0, 0.25);
    // The track is built through a cue "c2" to get a WAV file of its own, t-c2.wav. The new id
    // below changes the track's name in the live table and not the file it plays.
    Track second = audio_cue("c2", 5.0, 0.5).tracks[0];
    second.id = "t-second";
    cue.tracks.push_back(second);
    h.set_cues({cue});
    PlayOptions preview;
    // The index counts from 0, so 1 is the track just appended.
    preview.preview_track = 1;
    ASSERT_TRUE(check_cue_playable(*h, 0, false));
    drive(start_cue_play(*h, 0, preview));
    ASSERT_TRUE(live().live_cues.contains("c1"));
    const auto& entry = live().live_cues.at("c1");
    EXPECT_TRUE(entry.track_preview);
    ASSERT_EQ(entry.tracks.size(), 1u);
    EXPECT_TRUE(entry.tracks.contains("t-second"));
    EXPECT_FALSE((*h).peek().project.cues[0].finished) << "a preview is not a play of the cue";
    device.render(4800);
    // The levels tell the cases apart: the first track alone would give 0.25, both together 0.75.
    EXPECT_NEAR(device.heard.back(), 0.5f, 0.01f) << "only the previewed track sounds";
}

// A play or stop that waits for the playback lock while the list changes acts on its own cue,
// found again by id once the lock is held, never on whatever cue took its place.
TEST_F(ManagerPlay, PlaysAndStopsWaitingForTheLockKeepTheirCueWhenTheListChanges) {
    // One run of the loop: change edits the cue list while the play or stop of index 1 is held up
    // at the playback lock.
    struct Case {
        const char* name;
        bool play;  // else stop
        std::function<void(std::vector<Cue>&)> change;
    };
    const Case cases[] = {
        {"play, a cue inserted before it", true, [](std::vector<Cue>& cues) { cues.insert(cues.begin(), make_cue("new")); }},
        {"play, the cue before it deleted", true, [](std::vector<Cue>& cues) { cues.erase(cues.begin()); }},
        {"stop, a cue inserted before it", false, [](std::vector<Cue>& cues) { cues.insert(cues.begin(), make_cue("new")); }},
        {"stop, the cue before it deleted", false, [](std::vector<Cue>& cues) { cues.erase(cues.begin()); }},
    };
    (*h).settings().update([](settings::Settings& s) {
        s.multiplay = true;
        s.stop_fade_out_time = Duration::from_millis(10);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.set_cues({audio_cue("c1", 5.0, 0.25), audio_cue("c2", 5.0, 0.25)});
        // Ends what the case before left playing, so that the live table holds nothing but this
        // case's plays.
        drive(stop_all_under_lock(*h));
        wait_interval();
        // "c1" plays in each case. For a stop, "c2" has to be playing too, or there would be
        // nothing to stop.
        go(0);
        if (!c.play) {
            wait_interval();
            go(1);
        }
        // The test holds the playback lock itself, so the task spawned next can't get past it.
        auto busy = port->playback_lock().try_lock();
        ASSERT_TRUE(busy.owns_lock());
        // Index 1 means "c2" at this moment. After an insertion at the front it is "c1", and after
        // the first cue is erased it is past the end of the list, so using the index again after
        // the wait would hit the wrong cue or none.
        auto waiting = h.executor.spawn(c.play ? start_cue_play(*h, 1, {}) : stop_cue_play(*h, 1, std::nullopt, std::nullopt));
        h.executor.run_ready();
        // Shows that the task really is waiting. Had it finished already, the list change would
        // come too late to test anything.
        ASSERT_FALSE(waiting.is_finished());
        (*h).cues().update(c.change);
        busy.unlock();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The same loop as in drive(), which can't be used here because it spawns the task itself
        // and this one had to be running before the lock was freed. The deadline is real time,
        // since file opens don't follow the virtual clock.
        while (!waiting.is_finished() && std::chrono::steady_clock::now() < deadline) {
            if (h.executor.run_ready() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(waiting.is_finished());
        // A play must have brought "c2" into the live table, a stop must have taken it out.
        EXPECT_EQ(live().live_cues.contains("c2"), c.play);
        // This holds for the deleted cue as well: "c1" is gone from the list but its playback goes
        // on.
        EXPECT_TRUE(live().live_cues.contains("c1")) << "the cue that took its place plays on";
        wait_interval();
    }
}

// What the device manager reads and writes through the store's view.
TEST_F(ManagerPlay, TheDeviceManagersFieldsLiveInTheStore) {
    DeviceTable table;
    table[HostKind::Wasapi].push_back(DeviceEntry{"wasapi:out0", "Speakers", 2});
    table[HostKind::Asio].push_back(DeviceEntry{"asio:jack1", "JACK", 8});
    (*h).field(&GlobalStore::output_devices, StoreField::output_devices).write(table);
    StorePlaybackView& view = port->view();
    const auto present = view.present_output_devices();
    ASSERT_EQ(present.size(), 2u);
    // The view turns the table into one flat list, with the host as text. ASIO comes first
    // although WASAPI was filled in first.
    EXPECT_EQ(present[0].host, "ASIO");
    EXPECT_EQ(present[0].id, "asio:jack1");
    EXPECT_EQ(present[1].host, "WASAPI");
    EXPECT_EQ(present[1].id, "wasapi:out0");

    // An output that has no status yet reads as a default one, and so does a track without flags
    // further down.
    EXPECT_EQ(view.output_status("out-A"), playback::OutputStatus{});
    playback::OutputStatus status;
    status.unavailable = true;
    status.buffer_dropouts = 3;
    view.write_output_status("out-A", status);
    EXPECT_EQ(view.output_status("out-A"), status);
    int told = 0;
    reactive::Effect shown([&] {
        ++told;
        (void)(*h).field(&GlobalStore::device_status, StoreField::device_status).read();
    });
    // Runs the effect for the first time, so told is 1 before the flags are written. The two flags
    // together add one run, not two.
    reactive::flush_effects();
    view.write_track_flags({{"c1", "t1", {playback::RouteState::ViaBackup, true}},
                            {"c1", "t3", {playback::RouteState::NoOutput, false}}});
    reactive::flush_effects();
    EXPECT_EQ(told, 2) << "a pass's flags are one change for their readers";
    EXPECT_EQ(view.track_flags("c1", "t1"), (playback::TrackFlags{playback::RouteState::ViaBackup, true}));
    EXPECT_EQ(view.track_flags("c1", "t3"), (playback::TrackFlags{playback::RouteState::NoOutput, false}));
    EXPECT_EQ(view.track_flags("c1", "t2"), playback::TrackFlags{});
    // The flags share device_status with the output's status, and writing them must leave the
    // status as it was.
    EXPECT_EQ((*h).peek().device_status.outputs.at("out-A").buffer_dropouts, 3u);
}

}  // namespace
}  // namespace state_test
