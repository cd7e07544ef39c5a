// The cue manager with the real play on virtual devices: loop restarts, replays, the looping
// retry and autoplay, with the store of the desk and the playback manager behind it.
#include <gtest/gtest.h>

#include "engine/playback/cue_manager.hpp"
#include "engine/playback/play_requests.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/state/playback_adapter.hpp"
#include "playback/playback_rig.hpp"
#include "server/remote_publishing.hpp"
#include "support/recording_sink.hpp"

namespace cue_manager_test {
namespace {

using namespace tolvane::engine;
using namespace tolvane::engine::playback;
using core::Duration;
using namespace std::chrono_literals;

// Sits between the cue manager and the real plays and forwards each request. The mode and the
// retry are noted before the inner task is awaited, so a play that is still suspended, or that
// fails, is counted as well. Plays started directly on the manager bypass it and leave no entry.
class CountingPlays final : public CuePlays {
public:
    explicit CountingPlays(CuePlays& inner) : inner_(inner) {}
    runtime::Task<void> play(std::size_t index, PlayMode mode) override {
        modes.push_back(mode);
        co_await inner_.play(index, mode);
    }
    runtime::Task<void> retry_looping(std::string cue_id) override {
        ++retries;
        co_await inner_.retry_looping(std::move(cue_id));
    }
    std::vector<PlayMode> modes;
    int retries = 0;

private:
    CuePlays& inner_;
};

// Never inlined: g++ 12 reports a false "maybe uninitialized" on the record's temporary when
// this is inlined under ThreadSanitizer.
[[gnu::noinline]] std::unique_ptr<state::AppStore> make_app(state::Services services) {
    state::GlobalStore initial;
    return std::make_unique<state::AppStore>(std::move(initial), std::move(services));
}

// Declaration order matters here: app, port, plays, counting and cue_manager each hold a pointer
// or reference to something built earlier, and members are destroyed in reverse, so within that
// chain the user goes before what it uses.
struct Desk : playback_test::Rig {
    playback_test::Device& a = add_device("A");
    std::unique_ptr<state::AppStore> app;
    std::unique_ptr<state::ManagerPlayback> port;
    std::unique_ptr<ManagerPlays> plays;
    std::unique_ptr<CountingPlays> counting;
    std::unique_ptr<CueManager> cue_manager;
    runtime::TimePoint origin = clock().now();
    // Read afresh at each wall_ms() call, so a test may set another time of day after the desk is
    // built.
    std::int64_t wall_at_origin = 1'700'000'000'000;

    Desk() {
        state::Services s;
        s.clock = &clock();
        // The store's wall clock is derived from the rig's virtual clock, so both move together
        // and only when a test advances time.
        s.wall_clock = [this] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(wall_ms())); };
        app = make_app(std::move(s));
        port = std::make_unique<state::ManagerPlayback>(*app, manager, state::ManagerWiring{&timecode, &timers, {}});
        // The port needs the finished app and the app needs the port, so the port is put into the
        // app's services in a second step. Without it the store would have no playback behind it.
        app->services().playback = port.get();
        services = port->services();
        plays = std::make_unique<ManagerPlays>(manager, services);
        counting = std::make_unique<CountingPlays>(*plays);
        CueManagerParts parts;
        parts.store = app.get();
        parts.plays = counting.get();
        parts.timecode = &timecode;
        parts.time.monotonic = &clock();
        parts.time.wall_ms = [this] { return wall_ms(); };
        // A zero offset makes the local time of day equal to UTC whatever the zone of the machine
        // running the test.
        parts.time.utc_offset = [](std::int64_t) { return 0; };
        parts.desk = &desk;
        // Takes its own copy of the time functions, because parts is moved into the cue manager
        // right after this.
        parts.publish_snapshot = [time = parts.time](state::AppStore& desk_store) {
            (void)tolvane::server::publish_remote_snapshot(desk_store, time);
        };
        cue_manager = std::make_unique<CueManager>(executor(), std::move(parts));
    }
    // Milliseconds since construction on the virtual clock, added to the starting time: after 19
    // steps of 50 ms it reads wall_at_origin + 950.
    std::int64_t wall_ms() {
        return wall_at_origin + std::chrono::duration_cast<std::chrono::milliseconds>(clock().now() - origin).count();
    }
    // Assigns the rig's lists to the project the cue manager reads, so the tests set the cue's
    // fields first and call this afterwards.
    void use_cues() {
        app->project().update([&](project::Project& p) {
            p.cues = store.cue_list;
            p.outputs = store.output_list;
        });
    }
    const LivePlayback& live() const { return app->peek().live_playback; }

    // Runs what is ready until nothing has happened for a few ms of real time (file opens).
    void quiet() {
        // Ends after eight polls in a row that found nothing, each followed by 1 ms of real sleep;
        // any work done starts the count again. Virtual time stands still meanwhile, so no timer
        // comes due because of the waiting.
        for (int idle = 0; idle < 8;) {
            if (executor().run_ready() != 0) {
                idle = 0;
            } else {
                std::this_thread::sleep_for(1ms);
                ++idle;
            }
        }
    }
    // 50 ms of the desk: the device renders them, then one cue manager pass.
    void step(bool with_pass = true) {
        // 2400 frames are 50 ms at 48 kHz, the same amount the clock advances next, which keeps
        // the device's frame count and the virtual time in step.
        a.render(2400);
        advance(50ms);
        quiet();
        // With with_pass false the desk's other tasks still run, so a test can show what happens
        // without the cue manager's help.
        if (with_pass) cue_manager->pass(false);
        quiet();
    }

    DeskStatusBoard desk;
};

// A 2 s track with a 0.5 s crossfade starts its next iteration 1.5 s after the last one. In 5 s
// that gives starts near 0, 1.5, 3 and 4.5 s, hence at least three restarts.
TEST(CueManagerEndToEnd, ACrossfadedLoopRestartsOncePerIterationAtTheSeamPlayChose) {
    Desk d;
    auto& cue = d.add_cue("loop", {d.audio_track("t", "A", 2.0)});
    cue.loop = true;
    cue.loopcrossfade = Duration::from_millis(500);
    d.use_cues();
    d.play(0);
    ASSERT_TRUE(d.live().live_cues.contains("loop"));

    std::vector<runtime::TimePoint> starts;
    std::vector<std::uint64_t> anchors;
    for (int i = 0; i < 100; ++i) {  // 5 s
        d.step();
        const auto it = d.live().live_cues.find("loop");
        ASSERT_NE(it, d.live().live_cues.end()) << "step " << i;
        // A changed start_instant marks a new iteration. Instant and anchor frame are stored
        // together, so both vectors keep one entry per iteration.
        if (starts.empty() || starts.back() != it->second.start_instant) {
            starts.push_back(it->second.start_instant);
            anchors.push_back(it->second.device_anchors.at(d.a.key).frame);
        }
    }
    const auto restarts = std::count(d.counting->modes.begin(), d.counting->modes.end(), PlayMode::LoopRestart);
    EXPECT_GE(restarts, 3);
    // The first start came from d.play and was no restart, so there is one start more than there
    // are restarts. A doubled or lost restart breaks the equality.
    EXPECT_EQ(static_cast<std::size_t>(restarts) + 1, starts.size());
    for (std::size_t i = 1; i < anchors.size(); ++i) {
        EXPECT_EQ(anchors[i] - anchors[i - 1], 72'000u) << "iteration " << i;  // 1.5 s at 48 kHz
    }
    // The seams leave no gap in the sound.
    const auto first = d.a.first_sound();
    ASSERT_TRUE(first);
    // Silence before the first sound is skipped; from there a single zero frame counts as a gap.
    // ASSERT ends the test at the first one instead of reporting thousands.
    for (std::size_t i = *first; i < d.a.heard.size(); ++i) ASSERT_NE(d.a.heard[i], 0.0f) << "frame " << i;
}

TEST(CueManagerEndToEnd, ALoopThatEndedFirstIsPlayedAgainFromTheStart) {
    Desk d;
    auto& cue = d.add_cue("loop", {d.audio_track("t", "A", 0.5)});
    cue.loop = true;
    d.use_cues();
    d.play(0);
    const runtime::TimePoint first_start = d.live().live_cues.at("loop").start_instant;
    // Twenty steps are 1 s, twice the 0.5 s track, so the loop has run out before the cue manager
    // sees it for the first time.
    for (int i = 0; i < 20; ++i) d.step(false);  // the cue manager was held up: no restart fired
    d.cue_manager->pass(false);
    d.quiet();
    // The ended loop is asked for as an ordinary automatic play, not as a LoopRestart, and exactly
    // once.
    ASSERT_EQ(d.counting->modes, std::vector<PlayMode>{PlayMode::Automatic});
    d.drive([&] { return d.live().live_cues.contains("loop"); });
    const LiveCue& again = d.live().live_cues.at("loop");
    EXPECT_TRUE(again.automatic);
    EXPECT_GT(again.start_instant, first_start);
    EXPECT_EQ(again.start_position, Duration{});
    EXPECT_FALSE(again.prev_length);
}

TEST(CueManagerEndToEnd, ALoopWhoseOutputIsAwayIsRetriedUntilItReturns) {
    Desk d;
    auto& cue = d.add_cue("loop", {d.audio_track("t", "A", 1.0)});
    cue.loop = true;
    d.use_cues();
    // The multiplex is moved out and kept before its map entry is erased, so that the very same
    // output can be put back later.
    auto away = std::move(d.manager.multiplexes.at(d.a.key));
    d.manager.multiplexes.erase(d.a.key);
    // Called on the manager directly, so this play does not show in the counting wrapper. It
    // finishes with the cue listed as live although its output is absent.
    auto play = d.executor().spawn(play_cue_auto(d.manager, d.services, 0));
    d.drive([&] { return play.is_finished(); });
    ASSERT_TRUE(d.live().live_cues.contains("loop"));
    d.step();
    // The single pass in that step hands the cue to retry_looping and the live entry goes away.
    EXPECT_EQ(d.counting->retries, 1);
    EXPECT_FALSE(d.live().live_cues.contains("loop"));
    // No passes from here on. For 1.5 s the cue stays absent, and after the output returns it has
    // to come back through the retry already running, which is why the count is still 1 at the
    // end.
    for (int i = 0; i < 30; ++i) d.step(false);
    EXPECT_FALSE(d.live().live_cues.contains("loop"));
    d.manager.multiplexes[d.a.key] = std::move(away);
    for (int i = 0; i < 30 && !d.live().live_cues.contains("loop"); ++i) d.step(false);
    ASSERT_TRUE(d.live().live_cues.contains("loop"));
    const LiveCue& entry = d.live().live_cues.at("loop");
    EXPECT_EQ(entry.tracks.at("t").kind, LiveTrackKind::Sounding);
    EXPECT_EQ(d.counting->retries, 1);
}

// The remote's event stream hears of a play or a stop through the store as soon as the UI thread
// is free: the loop's next pass, which this test never runs, is not waited for.
TEST(CueManagerEndToEnd, APlayAndAStopReachTheEventStreamWithoutWaitingForAPass) {
    Desk d;
    d.add_cue("c", {d.audio_track("t", "A", 5.0)});
    d.use_cues();
    d.app->settings().update([](settings::Settings& s) { s.play_cue_min_interval_ms = 0; });
    auto [tx, server_rx] = runtime::watch::channel(std::string("{}"));
    d.app->field(&state::GlobalStore::remote, state::StoreField::remote).update([&tx](state::RemoteServerState& s) {
        s.snapshot = std::make_shared<runtime::watch::Sender<std::string>>(std::move(tx));
    });
    // Subscribes through the sender now held by the store, the same one the publishing code uses.
    auto stream = d.app->peek().remote.snapshot->subscribe();  // one client's event stream
    const auto published = [&](const char* playing) {
        // borrow_and_update marks the value as seen, so the second call passes only if the stop
        // published something new after the play.
        EXPECT_TRUE(stream.has_changed());
        const std::string text = stream.borrow_and_update();
        EXPECT_NE(text.find(std::string(R"({"cues":[{"id":"c",)")), std::string::npos) << text;
        EXPECT_NE(text.find(playing), std::string::npos) << text;
    };

    auto play = d.executor().spawn(state::play_cue(*d.app, "c", {}));
    // The predicate also drains the executor: the play being finished is not enough, as the work
    // it queued, such as the publishing, has to run too.
    d.drive([&] { return play.is_finished() && d.executor().run_ready() == 0; });
    ASSERT_TRUE(d.live().live_cues.contains("c"));
    published(R"("playing":true)");

    auto stop = d.executor().spawn(state::stop_cue_checked(*d.app, "c"));
    d.drive([&] { return stop.is_finished() && d.executor().run_ready() == 0; });
    ASSERT_FALSE(d.live().live_cues.contains("c"));
    published(R"("playing":false)");
    // Proves that neither snapshot came from a cue manager pass.
    EXPECT_EQ(d.cue_manager->cycles(), 0u);
}

TEST(CueManagerEndToEnd, AutoplayStartsTheCueAndStopsItWithTheStopFadeWhenTheWindowCloses) {
    test_support::RecordedLog log;
    Desk d;
    // 20:00:00 UTC now; the window is 20:00:01 to 20:00:03.
    d.wall_at_origin = (86'400LL * 20'000 + 20 * 3600) * 1000;
    // The starting time is day 20'000 of the epoch plus 20 hours, so the time of day is exact and
    // the one-second offsets below can be counted in steps.
    auto& cue = d.add_cue("auto", {d.audio_track("t", "A", 10.0)});
    cue.autostart = true;
    cue.autostop = true;
    cue.starttime = Duration::from_secs(20 * 3600 + 1);
    cue.endtime = Duration::from_secs(20 * 3600 + 3);
    d.use_cues();
    d.app->settings().update([](settings::Settings& s) { s.stop_fade_out_time = Duration::from_millis(500); });
    // 19 steps reach 20:00:00.950, just short of the window, so nothing may have been played yet.
    // The start is then given ten more steps, 500 ms, to appear.
    for (int i = 0; i < 19; ++i) d.step();
    EXPECT_TRUE(d.counting->modes.empty());
    for (int i = 0; i < 10 && !d.live().live_cues.contains("auto"); ++i) d.step();
    ASSERT_TRUE(d.live().live_cues.contains("auto"));
    EXPECT_EQ(d.counting->modes, std::vector<PlayMode>{PlayMode::Automatic});
    // Holds on to the shared track, because the live entry it comes from is gone by the time the
    // fade is checked.
    const auto track = d.live().live_cues.at("auto").tracks.at("t").shared;
    ASSERT_TRUE(track);
    EXPECT_TRUE(d.app->peek().project.cues[0].finished);
    // 60 steps allow 3 s, enough to pass the end of the window; the elapsed time checked below
    // shows that the stop did not come early.
    for (int i = 0; i < 60 && d.live().live_cues.contains("auto"); ++i) d.step();
    EXPECT_FALSE(d.live().live_cues.contains("auto"));
    EXPECT_GE(d.wall_ms() - d.wall_at_origin, 3000);
    // Gathers each autoplay line of the cue manager with its fields appended. Comparing the whole
    // list makes a message repeated on later passes fail the test.
    std::vector<std::string> stops;
    for (const auto& line : log->lines()) {
        if (line.target != cue_manager_log_target) continue;
        if (line.text.find("autoplay") == std::string::npos) continue;
        stops.push_back(line.text);
        for (const auto& field : line.fields) stops.back() += " " + field.name + "=" + field.value;
    }
    EXPECT_EQ(stops, std::vector<std::string>{"autoplay window over, stopping the cue cue=auto"}) << "said once, naming the cue";
    // In a step the device renders before the pass, so a stop made by the last pass has not been
    // rendered yet. These 100 ms come first, then the fade is read: 500 ms at 48 kHz is 24'000
    // frames.
    d.a.render(4800);
    EXPECT_EQ(track->stop_fade_length.load(), 24'000u);
    EXPECT_FALSE(d.app->peek().project.cues[0].autoplay_ran);
}

}  // namespace
}  // namespace cue_manager_test
