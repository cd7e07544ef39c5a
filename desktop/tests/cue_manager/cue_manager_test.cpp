// The cue manager's pass and loop on the store, with plays recorded.
#include <gtest/gtest.h>

#include "cue_manager/cue_manager_rig.hpp"
#include "reactive/effect.hpp"

namespace cue_manager_test {
namespace {

// A looping cue with one sounding track as long as the cue. The track's shared state is held by
// pointer, so a test can set its flags and the live table sees them.
LiveCue looping_cue(Duration length, Duration crossfade) {
    LiveCue cue;
    cue.length = length;
    cue.crossfade = crossfade;
    cue.looping = true;
    cue.tracks["t"] = live_track(LiveTrackKind::Sounding, length);
    return cue;
}

// Plays are recorded and not performed, so nothing replaces the live entry after the restart.
// Every later pass meets the same entry again and must not restart it a second time.
TEST(CueManager, ACrossfadedLoopIsRestartedOncePerIteration) {
    Rig r;
    r.h.set_cues({make_cue("a"), make_cue("loop")});
    r.start_live("loop", looping_cue(Duration::from_secs(10), Duration::from_secs(2)));
    for (int i = 0; i < 150; ++i) {  // 7.5 s of passes
        runtime::testing::advance(r.h.executor, r.h.clock, 50ms);
        r.pass();
    }
    // Index 1 is the place of \"loop\" in the cue list. The restart is there after 7.5 s, ahead of
    // the 8 s mark where the last 2 s of the 10 s cue begin.
    EXPECT_EQ(r.plays.plays, (std::vector<std::pair<std::size_t, PlayMode>>{{1, PlayMode::LoopRestart}}));
    EXPECT_TRUE(r.live().live_cues.at("loop").loop_restart_fired);
    // Elapsed time is kept in whole seconds, so 7.5 s reads as 7.
    EXPECT_EQ(r.live().live_cues.at("loop").elapsed, Duration::from_secs(7));
}

// A playing track whose file was overwritten, truncated or could not be read to its end is said
// once, with its file, as a missing file is; the tracks that play on are not.
TEST(CueManager, ATrackWhoseFileGaveOutWhileItPlayedIsSaidOnce) {
    Rig r;
    Cue cue = make_cue("c");
    for (const char* id : {"cut", "broken", "fine"}) {
        Track t;
        t.id = id;
        t.name = std::string("Take ") + id;
        t.kind = AudioTrack{.path = std::string("/show/") + id + ".wav"};
        cue.tracks.push_back(std::move(t));
    }
    r.h.set_cues({cue});
    LiveCue live;
    for (const char* id : {"cut", "broken", "fine"})
        live.tracks[id] = live_track(LiveTrackKind::Sounding, Duration::from_secs(10));
    // Sets the mark in the shared state, where the pass picks it up; \"fine\" keeps its default
    // and must stay out of the message.
    live.tracks["cut"].shared->source_cut.store(static_cast<std::uint8_t>(SourceCut::Shortened));
    live.tracks["broken"].shared->source_cut.store(static_cast<std::uint8_t>(SourceCut::Unreadable));
    r.start_live("c", live);
    r.pass();
    // The marks are still set during the second pass, which must not report them again.
    r.pass();
    std::vector<std::string> texts;
    for (const auto& n : r.h.store->peek().notifications) texts.push_back(n.text);
    // Both tracks share one notification, each with its file's name without the folder. \"broken\"
    // comes before \"cut\" although the cue holds them the other way round.
    EXPECT_EQ(texts, std::vector<std::string>{"Stopped early: Take broken (broken.wav: could not be read to its end), "
                                              "Take cut (cut.wav: changed on disk while it played)"});
}

// Five cues end in the same pass, each for another reason, and each must leave the table with its
// own consequence or with none.
TEST(CueManager, FinishedCuesLeaveTheTableAndActOnTheirEnd) {
    Rig r;
    auto cues = std::vector{make_cue("again"), make_cue("retry"), make_cue("plain"), make_cue("tc")};
    cues[3].tcrunsource = "src";
    r.h.set_cues(cues);
    LiveCue again = looping_cue(Duration::from_secs(10), {});
    // A looping cue without a crossfade whose track has finished is played again from the list, in
    // automatic mode.
    again.tracks["t"].shared->finished.store(1);
    r.start_live("again", again);
    LiveCue retry = looping_cue(Duration::from_secs(10), {});
    retry.automatic = true;
    // The track was skipped for want of an output, so there is nothing to loop at once; the cue
    // goes to the looping retry instead of a new play.
    retry.tracks = {{"r", live_track(LiveTrackKind::SkippedNoOutput, Duration::from_secs(10))}};
    r.start_live("retry", retry);
    LiveCue plain;
    // A skipped track in a cue that does not loop: the cue just leaves the table.
    plain.tracks["p"] = live_track(LiveTrackKind::Skipped, {});
    r.start_live("plain", plain);
    LiveCue tc;
    // The cue's tcrunsource names a timecode source, which has to be told to stop for this cue
    // when it ends.
    tc.tracks["go"] = live_track(LiveTrackKind::Timer, {});
    r.start_live("tc", tc);
    LiveCue gone = looping_cue(Duration::from_secs(10), {});
    gone.tracks["t"].shared->finished.store(1);
    // No cue of this id is in the project, so its end must start no play even though it loops.
    r.start_live("deleted", gone);
    // A go timer that is still running when its cue is removed: dropped from the table, not aborted.
    auto timer = std::make_shared<runtime::JoinHandle<void>>(
        r.h.executor.spawn([]() -> runtime::Task<void> { co_await runtime::sleep(std::chrono::seconds(100)); }()));
    r.write_live([&](LivePlayback& t) {
        t.timer_tasks["go"] = timer;
        // With a length of 1 s the timer track is over after the 2 s below, while its task would
        // sleep for 100 s.
        t.live_cues["tc"].tracks["go"].length = Duration::from_secs(1);
    });
    runtime::testing::advance(r.h.executor, r.h.clock, 2s);
    r.pass();

    EXPECT_TRUE(r.live().live_cues.empty());
    // The lookup tables from track to cue and to timer task must be emptied along with the cues,
    // or they would point at cues that are gone.
    EXPECT_TRUE(r.live().track_cues.empty());
    EXPECT_TRUE(r.live().timer_tasks.empty());
    EXPECT_FALSE(timer->is_finished());
    // \"again\" is at index 0, and it is the one cue of the five that is played anew.
    EXPECT_EQ(r.plays.plays, (std::vector<std::pair<std::size_t, PlayMode>>{{0, PlayMode::Automatic}}));
    EXPECT_EQ(r.plays.retries, std::vector<std::string>{"retry"});
    EXPECT_EQ(r.timecode.stops, (std::vector<std::pair<std::string, std::string>>{{"src", "tc"}}));
}

// The list changes between the pass that asks for a play and the task that carries it out, so an
// index taken during the pass would be stale.
TEST(CueManager, PlayTasksFindTheirCueByIdWhenTheyRun) {
    Rig r;
    r.h.set_cues({make_cue("a"), make_cue("moved"), make_cue("deleted")});
    for (const char* id : {"moved", "deleted"}) {
        LiveCue cue = looping_cue(Duration::from_secs(10), {});
        cue.tracks["t"].shared->finished.store(1);
        r.start_live(id, cue);
    }
    // Calls the manager directly, because the rig's own pass would run the spawned tasks at once.
    r.manager.pass(false);  // spawns two plays that have not run yet
    // \"moved\" goes from index 1 to 3 and \"deleted\" is gone. Its old index 2 now belongs to
    // \"a\", which must not be played in its place.
    r.h.set_cues({make_cue("new0"), make_cue("new1"), make_cue("a"), make_cue("moved")});
    r.h.executor.run_ready();
    EXPECT_EQ(r.plays.plays, (std::vector<std::pair<std::size_t, PlayMode>>{{3, PlayMode::Automatic}}));
}

// A write to the live table wakes everything that reads it, so idle passes must leave it
// untouched.
TEST(CueManager, NothingLiveWritesNothing) {
    Rig r;
    r.h.set_cues({make_cue("a")});
    int writes = 0;
    // The effect reads the field through the store and so follows it. It runs once when it is
    // made, which is why the count is taken afterwards and not assumed to be zero.
    reactive::Effect reader([&] {
        (void)r.h.store->field(&GlobalStore::live_playback, StoreField::live_playback).with(
            [](const LivePlayback& t) { return t.live_cues.size(); });
        ++writes;
    });
    const int before = writes;
    for (int i = 0; i < 10; ++i) r.pass();
    EXPECT_EQ(writes, before);
}

// Four cues cover a start without rearm, a start with rearm, an end with a stop, and an end where
// a track preview must keep playing.
TEST(CueManager, AutoplayStartsAndStopsThroughTheStore) {
    Rig r;
    Cue start = make_cue("start");
    start.autostart = true;
    start.starttime = Duration::from_secs(20 * 3600);
    start.endtime = Duration::from_secs(21 * 3600);
    Cue rearm = start;
    rearm.id = "rearm";
    rearm.autorearm = true;
    Cue over = start;
    over.id = "over";
    over.autostop = true;
    over.starttime = Duration::from_secs(18 * 3600);
    over.endtime = Duration::from_secs(19 * 3600);
    // The window closed at 19:00 and the run was seen in it, so at 20:30 the run ends with a stop.
    over.autoplay_ran = over.autoplay_window_active = true;
    Cue preview = over;
    preview.id = "preview";
    r.h.set_cues({start, rearm, over, preview});
    LiveCue preview_entry;
    // The cue's live entry is a preview of one track and not a run of the cue, so the end of the
    // window must not stop it.
    preview_entry.track_preview = true;
    preview_entry.tracks["x"] = live_track(LiveTrackKind::Sounding, Duration::from_secs(100));
    r.start_live("preview", preview_entry);
    // 20:30 local time in a zone two hours east of UTC.
    r.utc_offset = 7200;
    // 20,000 whole days plus 18:30 UTC; the two hours of offset make it 20:30 local time.
    r.wall_ms = (86'400LL * 20'000 + 18 * 3600 + 30 * 60) * 1000;
    r.pass();

    const auto& cues = r.h.store->peek().project.cues;
    // Without autorearm a started cue is marked finished, which bars it from later starts; with
    // autorearm, in the next line, it stays available.
    EXPECT_TRUE(cues[0].autoplay_ran && cues[0].autoplay_window_active && cues[0].finished);
    EXPECT_TRUE(cues[1].autoplay_ran && cues[1].autoplay_window_active && !cues[1].finished);
    // Ending the run clears both flags, so the cue is ready for its next window.
    EXPECT_FALSE(cues[2].autoplay_ran || cues[2].autoplay_window_active);
    EXPECT_EQ(r.plays.plays,
              (std::vector<std::pair<std::size_t, PlayMode>>{{0, PlayMode::Automatic}, {1, PlayMode::Automatic}}));
    ASSERT_EQ(r.h.playback.stops.size(), 1u);  // the track preview is spared
    EXPECT_EQ(r.h.playback.stops[0].index, 2u);
    EXPECT_EQ(r.h.playback.stops[0].fade, std::nullopt);

    // Time stands still, so the window is still open; the flags set by the first pass are what
    // hold back a second start.
    r.plays.plays.clear();
    r.pass();
    EXPECT_TRUE(r.plays.plays.empty()) << "started once per window";
}

// Follows the loop along one virtual time line. Passes come at 50, 100, 150 ms and so on, and a
// snapshot is considered at every multiple of 250 ms.
TEST(CueManager, TheLoopRunsEveryFiftyMillisecondsWithEveryFifthASnapshotPass) {
    Rig r;
    // The server's own receiver stays alive for the whole test and must not count as a follower of
    // the stream.
    auto [tx, server_rx] = runtime::watch::channel(std::string("{}"));  // the server's receiver
    r.h.store->field(&GlobalStore::remote, StoreField::remote).update([&tx](RemoteServerState& s) {
        s.snapshot = std::make_shared<runtime::watch::Sender<std::string>>(std::move(tx));
    });
    auto loop = r.h.executor.spawn(r.manager.run());
    // Lets the loop reach its first wait before the clock moves; otherwise the first step would
    // not find it waiting.
    r.h.executor.run_ready();
    runtime::testing::advance(r.h.executor, r.h.clock, 50ms);
    EXPECT_EQ(r.manager.cycles(), 1u);
    EXPECT_EQ(r.snapshots, 0);
    runtime::testing::advance(r.h.executor, r.h.clock, 150ms);
    EXPECT_EQ(r.snapshots, 0);
    runtime::testing::advance(r.h.executor, r.h.clock, 50ms);
    // 50 + 150 + 50 ms make 250 ms, which is five passes.
    EXPECT_EQ(r.manager.cycles(), 5u);
    EXPECT_EQ(r.snapshots, 1) << "the first build is in the fifth pass";
    // Nobody follows the stream: at most one build every 2 s.
    runtime::testing::advance(r.h.executor, r.h.clock, 1950ms);
    // The time is 2,200 ms. The last snapshot pass was at 2,000 ms, only 1.75 s after the first
    // build at 250 ms.
    EXPECT_EQ(r.snapshots, 1);
    runtime::testing::advance(r.h.executor, r.h.clock, 50ms);
    // At 2,250 ms a snapshot pass falls exactly 2 s after the first build.
    EXPECT_EQ(r.snapshots, 2);
    // A client follows the stream: every snapshot pass.
    std::optional<runtime::watch::Receiver<std::string>> follower = r.h.store->peek().remote.snapshot->subscribe();
    runtime::testing::advance(r.h.executor, r.h.clock, 250ms);
    // The follower lifts the 2 s limit: this build comes at 2,500 ms, a quarter of a second after
    // the last.
    EXPECT_EQ(r.snapshots, 3);
    // A change of the live set: at once, even with nobody following.
    follower.reset();
    runtime::testing::advance(r.h.executor, r.h.clock, 250ms);
    // With the follower gone the limit holds again, so the snapshot pass at 2,750 ms builds
    // nothing.
    EXPECT_EQ(r.snapshots, 3);
    r.start_live("a", LiveCue{});
    // Written in the same turn as the entry itself, so the two changes make one build.
    r.write_live([](LivePlayback& t) { t.live_cues["a"].tracks["x"] = live_track(LiveTrackKind::Sounding, Duration::from_secs(60)); });
    runtime::testing::advance(r.h.executor, r.h.clock, 50ms);
    EXPECT_EQ(r.snapshots, 4);
    // Server switched off: the text is frozen.
    r.h.store->settings().update([](settings::Settings& s) { s.server_enabled = false; });
    // 3 s would be long enough for a timed build if the server were on.
    runtime::testing::advance(r.h.executor, r.h.clock, 3s);
    EXPECT_EQ(r.snapshots, 4);
}

// Between passes a change of the playing set is published once the UI thread has done the work
// queued before it: once for every write of that turn, and never again by the next pass.
TEST(CueManager, ALiveSetChangeIsPublishedBeforeThePassOnceForEveryWriteOfItsTurn) {
    Rig r;
    const auto playing = [](const char* track) {
        LiveCue cue;
        cue.tracks[track] = live_track(LiveTrackKind::Sounding, Duration::from_secs(60));
        return cue;
    };
    // Three writes without running the executor form one turn. What counts is the set at its end,
    // \"b\" alone, so one build covers them all.
    r.start_live("a", playing("ta"));
    r.start_live("b", playing("tb"));
    r.write_live([](LivePlayback& t) { t.live_cues.erase("a"); });
    EXPECT_EQ(r.snapshots, 0) << "never inside a write";
    r.h.executor.run_ready();
    EXPECT_EQ(r.snapshots, 1);

    // Progress of a playing cue, or a cue started and stopped in one turn, leaves the set as it
    // was: no build, and the pass that follows has nothing new either.
    r.write_live([](LivePlayback& t) { t.live_cues["b"].elapsed = Duration::from_secs(1); });
    r.start_live("c", playing("tc"));
    r.write_live([](LivePlayback& t) { t.live_cues.erase("c"); });
    r.h.executor.run_ready();
    // The pass compares the playing set with the one already published and finds them equal.
    r.h.clock.advance(50ms);
    r.pass();
    EXPECT_EQ(r.snapshots, 1);

    r.write_live([](LivePlayback& t) { t.live_cues.erase("b"); });
    r.h.executor.run_ready();
    EXPECT_EQ(r.snapshots, 2) << "a stop";

    // The cue below does change the playing set, so the switched-off server is the only thing that
    // prevents a build.
    r.h.store->settings().update([](settings::Settings& s) { s.server_enabled = false; });
    r.start_live("d", playing("td"));
    r.h.executor.run_ready();
    EXPECT_EQ(r.snapshots, 2) << "nothing while the server is off";
}

// An output's volume, from the desk's fader or the remote's slider, is published as soon as the
// UI thread is free, not at the next timed build up to 2 s later; the steps of one turn (a drag)
// make one build, and a write that leaves every volume as it was makes none.
TEST(CueManager, AnOutputVolumeChangeIsPublishedAtOnceOnceForEveryWriteOfItsTurn) {
    Rig r;
    r.h.store->project().update([](project::Project& p) {
        for (const char* id : {"out-1", "out-2"}) {
            Output output;
            output.id = id;
            p.outputs.push_back(output);
        }
    });
    // Work left over from adding the outputs is done first and the count taken after it, so the
    // checks below see volume changes alone.
    r.h.executor.run_ready();
    const int before = r.snapshots;
    // Writes one output through its own field path, without replacing the project or the list of
    // outputs.
    const auto set_volume = [&](std::size_t index, double volume) {
        r.h.store->project()
            .field(&project::Project::outputs, state::project_outputs_step)
            .at(index)
            .update([&](Output& o) { o.volume = volume; });
    };

    set_volume(1, 0.25);
    EXPECT_EQ(r.snapshots, before) << "never inside a write";
    r.h.executor.run_ready();
    EXPECT_EQ(r.snapshots, before + 1);

    set_volume(0, 0.9);
    set_volume(0, 0.8);
    set_volume(0, 0.7);
    r.h.executor.run_ready();
    EXPECT_EQ(r.snapshots, before + 2) << "three steps of one drag";

    // The last published volume of this output is 0.7. The turn passes through 0.5 but ends where
    // it began, so there is nothing to publish.
    set_volume(0, 0.5);
    set_volume(0, 0.7);
    r.h.executor.run_ready();
    EXPECT_EQ(r.snapshots, before + 2) << "back where it was";

    r.h.store->settings().update([](settings::Settings& s) { s.server_enabled = false; });
    set_volume(1, 1.0);
    r.h.executor.run_ready();
    EXPECT_EQ(r.snapshots, before + 2) << "nothing while the server is off";
}

// The status has fixed limits, 64 bytes for the name and 65,535 for the cue count, and a sequence
// number that moves when its content changes.
TEST(CueManager, DeskStatus) {
    Rig r;
    Cue long_name = make_cue("sel");
    long_name.name = std::string(63, 'x') + "\xC3\xA9" + "tail";  // 'é' straddles byte 64
    long_name.number = 7;
    r.h.set_cues({long_name});
    r.pass();
    DeskStatus s = r.desk.read();
    // The two-byte character would fill bytes 64 and 65. It is dropped whole, leaving 63 bytes,
    // since half of it would be invalid UTF-8.
    EXPECT_EQ(s.selected_cue_name, std::string(63, 'x'));
    EXPECT_EQ(s.selected_cue_number, 7u);
    EXPECT_EQ(s.flags, desk_flags::selected_cue_present | desk_flags::broadcast_gate_off);
    EXPECT_EQ(s.change_sequence, 1u);

    // Nothing changed but the time: last_update moves on, while the change sequence stays at 1.
    r.h.clock.advance(1s);
    r.pass();
    EXPECT_EQ(r.desk.read().change_sequence, 1u);
    EXPECT_EQ(r.desk.read().last_update, r.h.clock.now());

    long_name.name = std::string(70, 'y');
    r.h.set_cues({long_name});
    r.h.store->settings().update([](settings::Settings& st) {
        st.pad_view = true;
        st.control_devices_enabled = false;
    });
    // With the gate on, the broadcast_gate_off flag has to disappear from the expected set below.
    r.h.store->peek().remote.broadcast_gate->store(true);
    r.start_live("sel", LiveCue{});
    r.write_live([](LivePlayback& t) { t.live_cues["sel"].tracks["x"] = live_track(LiveTrackKind::Sounding, Duration::from_secs(60)); });
    r.pass();
    s = r.desk.read();
    // 70 one-byte characters are cut at the full 64.
    EXPECT_EQ(s.selected_cue_name, std::string(64, 'y'));
    EXPECT_EQ(s.flags, desk_flags::selected_cue_present | desk_flags::selected_cue_live | desk_flags::any_cue_live |
                           desk_flags::pad_view_on | desk_flags::control_devices_off);
    EXPECT_EQ(s.live_cue_count, 1u);
    // Name, settings, gate and live table all changed, but a single pass took them in, so the
    // sequence goes up by one.
    EXPECT_EQ(s.change_sequence, 2u);

    // The list has one cue, so index 5 selects none. \"sel\" is still live, yet the flag for a
    // live selected cue must go as well.
    r.h.store->selected_index().write(5);
    r.write_live([](LivePlayback& t) {
        const LiveTrack playing = live_track(LiveTrackKind::Sounding, Duration::from_secs(60));
        // Together with \"sel\" this makes 70,001 live cues. The count stops at 65,535; wrapped to
        // 16 bits it would read 4,465.
        for (int i = 0; i < 70'000; ++i) t.live_cues["x" + std::to_string(i)].tracks["x"] = playing;
    });
    r.manager.pass(false);
    s = r.desk.read();
    EXPECT_EQ(s.selected_cue_name, "");
    EXPECT_EQ(s.selected_cue_number, 0u);
    EXPECT_EQ(s.flags & (desk_flags::selected_cue_present | desk_flags::selected_cue_live), 0);
    EXPECT_EQ(s.live_cue_count, 65'535u);
}

}  // namespace
}  // namespace cue_manager_test
