// Play on virtual devices: every track's first sample on its frame, one anchor per device, the
// live table as play leaves it, the stop race, and the automatic stops before a play.
#include <gtest/gtest.h>

#include <chrono>

#include "core/log_limit.hpp"
#include "playback_rig.hpp"
#include "support/recording_sink.hpp"

namespace playback_test {
namespace {

using engine::Trigger;

TEST(Play, EachTrackSoundsFromItsScheduledFrameOnTwoDevices) {
    Rig rig;
    Device& a = rig.add_device("A");
    Device& b = rig.add_device("B");
    a.device->latency_ns = 4'000'000;
    // The devices have been running for different times.
    a.render(1000);
    b.render(3000);
    rig.add_cue("c1", {rig.audio_track("t1", "A", 1.0, Trigger::ImmediateWithDelay, Duration::from_millis(500)),
                       rig.audio_track("t2", "B", 1.0, Trigger::WithPreviousWithDelay, Duration::from_millis(250)),
                       rig.audio_track("t3", "A", 1.0, Trigger::ImmediateWithDelay, Duration::from_millis(100))});
    rig.play(0);

    const auto& live = rig.store.live.live_cues.at("c1");
    ASSERT_EQ(live.device_anchors.size(), 2u);
    EXPECT_EQ(live.device_anchors.at(a.key).frame, 1000u);
    EXPECT_EQ(live.device_anchors.at(b.key).frame, 3000u);
    EXPECT_EQ(live.tracks.size(), 3u);
    for (const auto& [id, row] : live.tracks) {
        EXPECT_EQ(row.kind, playback::LiveTrackKind::Sounding) << id;
        EXPECT_TRUE(row.shared) << id;
        EXPECT_EQ(rig.store.live.track_cues.at(id), "c1");
    }
    EXPECT_EQ(live.tracks.at("t2").start, Duration::from_millis(750));
    // The virtual clock stood still, so the start latency is the device's output latency alone.
    EXPECT_EQ(live.start_latency, Duration::from_millis(4));
    EXPECT_EQ(live.started_at_ms, 1'700'000'000'000);
    // The row that turns to playing shows real times at once, before any progress pass.
    ASSERT_GT(live.length.secs, 0u);
    EXPECT_EQ(live.elapsed, Duration{});
    EXPECT_EQ(live.remaining, Duration::from_secs(live.length.secs));

    a.render(48000);
    b.render(48000);
    // The de-click ramp starts at gain 0, so a track is first heard one frame after its start.
    EXPECT_EQ(a.first_sound(), 1000u + 4800u + 1u);
    EXPECT_EQ(b.first_sound(), 3000u + 36000u + 1u);
    EXPECT_EQ(a.heard[1000 + 4800], 0.0f);
    EXPECT_NE(a.heard[1000 + 24000 + 1], a.heard[1000 + 24000]);  // t1 joins t3 there, to the sample
    EXPECT_EQ(rig.manager.guarded_tracks.size(), 3u);
}

TEST(Play, AStopWhileFilesOpenStartsNothing) {
    test_support::RecordedLog log;
    Rig rig;
    Device& a = rig.add_device("A");
    rig.add_cue("c1", {rig.audio_track("t1", "A", 1.0)});
    auto play = rig.spawn_play(0);
    // One step: the play passes its locks and queues its file opens. The stop is queued behind
    // them, so it runs while the file opens on the pool, however fast the open is (running
    // until idle let a quick open finish the whole play before the stop was even queued).
    rig.executor().run_once();
    rig.locked([&] { playback::stop_cue(rig.manager, rig.services, 0, {}, false); });
    rig.drive([&] { return play.is_finished(); });
    EXPECT_TRUE(log->contains(core::log::Level::Info, "stop raced cue scheduling; dropping prepared tracks"));
    EXPECT_TRUE(rig.store.live.live_cues.empty());
    a.render(4800);
    EXPECT_FALSE(a.first_sound());
}

// Timecode or any machine on the network may start and stop a cue many times a second: the
// lines of each start and stop stay within the limit of lines that outside senders cause.
TEST(Play, StartsAndStopsWriteABoundedNumberOfLines) {
    test_support::RecordedLog log;
    Rig rig;
    rig.add_device("A");
    rig.add_cue("c1", {rig.audio_track("t1", "A", 1.0)});
    const auto start = std::chrono::steady_clock::now();
    constexpr int restarts = 80;
    for (int i = 0; i < restarts; ++i) {
        rig.play(0);
        rig.locked([&] { playback::stop_cue(rig.manager, rig.services, 0, {}, false); });
    }
    ASSERT_TRUE(rig.store.live.live_cues.empty());
    const auto intervals = (std::chrono::steady_clock::now() - start) / core::log::LineLimit::default_interval + 1;
    const auto limit = static_cast<std::size_t>(intervals) * (core::log::LineLimit::default_burst + 1);
    ASSERT_LT(limit, static_cast<std::size_t>(restarts)) << "the machine was too slow to show the limit";
    for (const char* text : {"cue playback scheduled", "stopping cue"}) {
        std::size_t lines = 0;
        for (const auto& line : log->lines())
            if (line.text == text) ++lines;
        EXPECT_GE(lines, 1u) << text;
        EXPECT_LE(lines, limit) << text;
    }
}

TEST(Play, ReplacesWhatPlaysAsMultiplaySays) {
    for (const bool multiplay : {true, false}) {
        Rig rig;
        rig.add_device("A");
        rig.store.config.multiplay = multiplay;
        rig.add_cue("c1", {rig.audio_track("t1", "A", 5.0)});
        rig.add_cue("c2", {rig.audio_track("t2", "A", 5.0)});
        auto& locked = rig.add_cue("c3", {rig.audio_track("t3", "A", 5.0)});
        locked.locked = true;
        rig.play(0);
        rig.play(2);
        rig.play(1);
        const auto& cues = rig.store.live.live_cues;
        EXPECT_TRUE(cues.contains("c2"));
        EXPECT_TRUE(cues.contains("c3")) << "a locked cue survives an unforced stop-all";
        EXPECT_EQ(cues.contains("c1"), multiplay) << multiplay;
    }
}

TEST(Play, PlanAndOpenFailuresLeaveRowsAndLogs) {
    test_support::RecordedLog log;
    Rig rig;
    rig.add_device("A");
    auto missing = rig.audio_track("missing", "A", 1.0);
    missing.audio()->path = "/nonexistent/file.wav";
    auto no_output = rig.audio_track("nowhere", "A", 1.0);
    no_output.audio()->output = "out-unknown";
    engine::Track go;
    go.id = "go";
    go.trigger = Trigger::ImmediateWithDelay;
    go.delay = Duration::from_secs(2);
    go.kind = engine::GoTrack{engine::GoAction::Wait, "", {}, engine::FadeCurve::Linear, Duration::from_secs(1)};
    auto& cue = rig.add_cue("c1", {missing, no_output, go});
    cue.loop = true;
    rig.play(0);
    const auto& live = rig.store.live.live_cues.at("c1");
    EXPECT_EQ(live.tracks.at("missing").kind, playback::LiveTrackKind::SkippedNoFile);
    EXPECT_EQ(live.tracks.at("nowhere").kind, playback::LiveTrackKind::SkippedNoOutput);
    EXPECT_EQ(live.tracks.at("go").kind, playback::LiveTrackKind::Timer);
    ASSERT_EQ(rig.timers.started.size(), 1u);
    EXPECT_EQ(rig.timers.started[0].delay, Duration::from_secs(2));  // no device received a track: no lead
    EXPECT_TRUE(log->contains(core::log::Level::Error, "output not found for track"));
    EXPECT_TRUE(log->contains(core::log::Level::Warn, "audio track skipped: file did not open / no source_info"));
    EXPECT_TRUE(log->contains(core::log::Level::Warn, "audio track skipped: output unavailable"));
    EXPECT_TRUE(log->contains(core::log::Level::Info, "cue playback scheduled"));
    // The go track still plays, so the looping warning stays quiet.
    EXPECT_FALSE(log->mentions("looping cue played nothing"));
}

// A device that had queued only silence drops it when the cue starts, so its sound is heard after
// what the drop left of the latency: the go track and the start latency lead by that, not by the
// latency the device's last callback reported with the queue still full.
TEST(Play, ControlTracksLeadByTheLatencyLeftAfterAQueueDrop) {
    for (const bool drops : {false, true}) {
        SCOPED_TRACE(drops ? "the device drops its queue" : "the device keeps its queue");
        Rig rig;
        Device& a = rig.add_device("A");
        a.device->latency_ns = 40'000'000;
        if (drops) a.device->latency_after_drop_ns = 3'000'000;
        a.render(512);
        engine::Track go;
        go.id = "go";
        go.trigger = Trigger::ImmediateWithDelay;
        go.delay = Duration::from_secs(1);
        go.kind = engine::GoTrack{engine::GoAction::Wait, "", {}, engine::FadeCurve::Linear, Duration::from_secs(1)};
        rig.add_cue("c1", {rig.audio_track("t1", "A", 1.0), go});
        rig.play(0);
        const Duration lead = Duration::from_millis(drops ? 3 : 40);
        EXPECT_EQ(a.device->drops, drops ? 1 : 0);
        ASSERT_EQ(rig.timers.started.size(), 1u);
        EXPECT_EQ(rig.timers.started[0].delay, Duration::from_secs(1).saturating_add(lead));
        EXPECT_EQ(rig.store.live.live_cues.at("c1").start_latency, lead);
    }
}

// The file of a playing cue cut down to its header, then replaced by other audio: the GO after
// the cut names the file and why it is skipped; the GO after the replacement plays what is there.
TEST(Play, AFileChangedWhileItsCuePlaysIsPlayedAsItIsNowOrNamed) {
    Rig rig;
    rig.add_device("A");
    auto track = rig.audio_track("take", "A", 1.0);
    track.name = "Take";
    const std::filesystem::path path = track.audio()->path;
    rig.add_cue("c1", {track});
    rig.play(0);
    EXPECT_EQ(rig.store.live.live_cues.at("c1").tracks.at("take").kind, playback::LiveTrackKind::Sounding);

    std::filesystem::resize_file(path, 44);
    rig.play(0);
    EXPECT_EQ(rig.store.live.live_cues.at("c1").tracks.at("take").kind, playback::LiveTrackKind::SkippedNoFile);
    rig.drive([&] { return !rig.main_window_notices().empty(); });
    EXPECT_EQ(rig.main_window_notices(), std::vector<std::string>{"Missing or unreadable, will be skipped: Take (take.wav: "
                                                                  "no audio data)"});

    write_constant_wav(path, 44100, 4410, 0.25);
    rig.play(0);
    EXPECT_EQ(rig.store.live.live_cues.at("c1").tracks.at("take").kind, playback::LiveTrackKind::Sounding);
    EXPECT_EQ(rig.main_window_notices().size(), 1u);
}

// A track whose output the show does not list plays nothing: the GO says so, once, naming it; a
// track whose output is listed but away is the device manager's to tell.
TEST(Play, ATrackOnAnOutputTheShowDoesNotListIsNamedAtTheGo) {
    Rig rig;
    rig.add_device("A");
    auto lost = rig.audio_track("lost", "A", 1.0);
    lost.audio()->output = "out-nowhere";
    rig.add_host_device("B", false);
    rig.add_cue("c1", {lost, rig.audio_track("away", "B", 1.0), rig.audio_track("here", "A", 1.0)});
    rig.play(0);
    const auto& tracks = rig.store.live.live_cues.at("c1").tracks;
    EXPECT_EQ(tracks.at("lost").kind, playback::LiveTrackKind::SkippedNoOutput);
    EXPECT_EQ(tracks.at("here").kind, playback::LiveTrackKind::Sounding);
    EXPECT_EQ(rig.store.notices(), std::vector<std::string>{"Output not in this show, track skipped: Track lost"});
}

// A go track at the very start of what plays fires at the same moment of the show as the play: its
// message carries the plays that led to this one along go tracks at once, then this play (cue and
// start fraction). A go track later in the cue carries none, and a loop's next iteration is led by
// no other play.
TEST(Play, AGoTrackAtOnceCarriesThePlaysThatLedToIt) {
    Rig rig;
    const auto go_at = [](std::string id, std::uint64_t secs) {
        engine::Track go;
        go.id = std::move(id);
        go.trigger = Trigger::ImmediateWithDelay;
        go.delay = Duration::from_secs(secs);
        go.kind = engine::GoTrack{engine::GoAction::PlayCue, "c1", {}, engine::FadeCurve::Linear, {}};
        return go;
    };
    engine::Track wait;
    wait.id = "wait";
    wait.trigger = Trigger::ImmediateWithDelay;
    wait.kind = engine::GoTrack{engine::GoAction::Wait, "", {}, engine::FadeCurve::Linear, Duration::from_secs(4)};
    rig.add_cue("c1", {go_at("now", 0), go_at("later", 2), wait});
    playback::PlayScope by_go;
    by_go.at_once = {{"c0", 0.0}};
    const auto carried = [&](const std::string& track) {
        std::string out;
        for (const auto& timer : rig.timers.started)
            if (timer.track == track)
                for (const auto& [cue, position] : timer.at_once) out += fmt::format("{}@{} ", cue, position);
        return out;
    };
    rig.play(0, 0.0, playback::PlayMode::Operator, by_go);
    EXPECT_EQ(carried("now"), "c0@0 c1@0 ");
    EXPECT_EQ(carried("later"), "");
    rig.timers.started.clear();
    rig.play(0, 0.0, playback::PlayMode::LoopRestart);
    EXPECT_EQ(carried("now"), "c1@0 ");
    rig.timers.started.clear();
    rig.play(0, 0.25);
    EXPECT_EQ(carried("later"), "") << "from 1 s the go track at 2 s waits 1 s";
    EXPECT_EQ(carried("now"), "") << "a play from 1 s skips the go track at 0 s";
}

TEST(Play, ACueNotInTheListIsReported) {
    test_support::RecordedLog log;
    Rig rig;
    rig.play(3);
    EXPECT_TRUE(log->contains(core::log::Level::Error, "cue not found"));
    EXPECT_EQ(rig.store.writes, 0);
}

}  // namespace
}  // namespace playback_test

namespace playback_test {
namespace {

TEST(Play, ALoopReplayContinuesOnTheCarriedAnchorAndKeepsThePreviousRows) {
    Rig rig;
    Device& a = rig.add_device("A");
    auto& cue = rig.add_cue("c1", {rig.audio_track("t1", "A", 2.0)});
    cue.loop = true;
    cue.loopcrossfade = Duration::from_millis(500);
    rig.play(0);
    const auto first = rig.store.live.live_cues.at("c1");
    const std::uint64_t anchor = first.device_anchors.at(a.key).frame;
    EXPECT_EQ(first.crossfade, Duration::from_millis(500));
    a.render(4800);

    rig.play(0, 0.0, playback::PlayMode::LoopRestart);
    const auto& second = rig.store.live.live_cues.at("c1");
    // The next iteration begins one period (2 s less the 0.5 s overlap) after the first.
    EXPECT_EQ(second.prev_shift, Duration::from_millis(1500));
    EXPECT_EQ(second.device_anchors.at(a.key).frame, anchor + 72000);
    EXPECT_EQ(second.start_latency, Duration{});
    EXPECT_EQ(second.start_instant, first.start_instant + std::chrono::milliseconds(1500));
    ASSERT_TRUE(second.tracks.contains("t1#prev"));
    EXPECT_EQ(second.tracks.at("t1#prev").shared, first.tracks.at("t1").shared);
    EXPECT_NE(second.tracks.at("t1").shared, first.tracks.at("t1").shared);
    EXPECT_EQ(second.tracks.at("t1").shared->start_at, anchor + 72000);
    EXPECT_TRUE(first.tracks.at("t1").shared->finished.load() == 0) << "a replay stops nothing";
}

}  // namespace
}  // namespace playback_test

namespace playback_test {
namespace {

using namespace std::chrono_literals;

// Just after a show opens, a GO passes while the cue's track still has its stored source
// information; the play then waits for the output to open, and meanwhile the analysis takes that
// information away to replace it. The play waits for the source and starts the cue whole, from its
// start. An analysis that finds the file missing has it named as missing; a source that never
// comes is given up after 10 s, as a slow open is.
TEST(Play, ATrackWhoseSourceIsBeingAnalysedStartsOnceItIsKnown) {
    enum class Analysis { GivesTheSource, FindsTheFileMissing, NeverEnds };
    struct Case {
        const char* what;
        Analysis analysis;
        playback::LiveTrackKind kind;
        std::vector<std::string> main_window_notices;
        std::vector<std::string> notifications;
    };
    const std::vector<Case> cases{
        {"the source comes", Analysis::GivesTheSource, playback::LiveTrackKind::Sounding, {}, {}},
        {"the file is gone", Analysis::FindsTheFileMissing, playback::LiveTrackKind::SkippedNoFile,
         {"Missing or unreadable, will be skipped: Track t (t.wav: file not found)"}, {}},
        {"the source never comes", Analysis::NeverEnds, playback::LiveTrackKind::SkippedNoOutput, {},
         {"Audio file took too long to open: Track t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        Device& a = rig.add_device("A");
        a.render(1000);
        rig.add_cue("c1", {rig.audio_track("t", "A", 1.0)});
        rig.manager.outputs_ready.send(false);
        auto play = rig.spawn_play(0);
        rig.settle();
        ASSERT_FALSE(play.is_finished()) << "the play waits for the outputs";

        engine::AudioTrack& audio = *rig.store.cue_list[0].tracks[0].audio();
        const auto stored = std::exchange(audio.sourceinfo, std::nullopt);
        audio.analysis_count = 1;
        rig.manager.outputs_ready.send(true);
        rig.settle();
        ASSERT_FALSE(play.is_finished()) << "the play went on without the track's source";

        if (c.analysis == Analysis::NeverEnds) {
            rig.advance(9999ms);
            rig.settle();
            EXPECT_FALSE(play.is_finished()) << "given up before 10 s";
            rig.advance(1ms);
        } else {
            if (c.analysis == Analysis::GivesTheSource) audio.sourceinfo = stored;
            else std::filesystem::remove(audio.path);
            audio.analysis_count = 0;
            rig.advance(100ms);  // the play sees it a moment later and opens the file in real time
        }
        rig.drive([&] { return play.is_finished(); });
        ASSERT_TRUE(play.is_finished());
        EXPECT_EQ(rig.store.live.live_cues.at("c1").tracks.at("t").kind, c.kind);
        rig.drive([&] { return rig.main_window_notices().size() >= c.main_window_notices.size(); });
        rig.settle();
        EXPECT_EQ(rig.main_window_notices(), c.main_window_notices);
        EXPECT_EQ(rig.store.notices(), c.notifications);

        a.render(4800);
        if (c.kind == playback::LiveTrackKind::Sounding) {
            EXPECT_EQ(a.first_sound(), 1000u + 1u) << "the track plays from its start, on the cue's anchor";
        } else {
            EXPECT_FALSE(a.first_sound());
        }
    }
}

}  // namespace
}  // namespace playback_test
