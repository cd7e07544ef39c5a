// The device manager's pass on the virtual host: opens, closes, readiness notices, hanging and
// late opens (with an opener double the test releases), the buffer-size notice, a refused
// thread, device status, dropout notices and track flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <utility>

#include "engine/playback/device_manager.hpp"
#include "engine/playback/dropout_counters.hpp"
#include "engine/playback/file_problems.hpp"
#include "playback_rig.hpp"
#include "support/bad_audio_files.hpp"
#include "support/recording_sink.hpp"
#include "support/wait_for.hpp"

namespace playback_test {
namespace {

using core::log::Level;
using Strings = std::vector<std::string>;

// Counts exact matches of the whole line text, not substrings, by adding the comparison's 0 or 1
// per line. Tests can therefore demand "once" or "twice" where contains() would only show that a
// line exists.
int count(test_support::RecordingSink& log, std::string_view text) {
    int n = 0;
    for (const auto& line : log.lines()) n += line.text == text;
    return n;
}

// Keeps the registry, context and state alive between passes, so several pass() calls act as one
// running device loop: an open left hanging in one pass is found again in the next. The context
// points into the rig and the retire hook captures its address, so a rig has to stay where it was
// built.
struct DeviceRig : Rig {
    playback::DeviceOpenRegistry registry;
    playback::DeviceManagerContext context;
    playback::DeviceLoopState state;
    // Sum over all passes of the multiplexes handed to the retire hook.
    int closed = 0;
    // Opens under way on their threads: the virtual clock waits for them, so an open that is
    // only slow (a loaded machine) never reaches its time-out. Openers a test puts around this
    // one (a hanging driver) hold their calls before they get here.
    std::shared_ptr<std::atomic<int>> opening = std::make_shared<std::atomic<int>>(0);

    DeviceRig() {
        // Closed at once, so the virtual device is free for the next open.
        manager.retire = [this](std::vector<std::unique_ptr<playback::AudioMultiplex>> list) {
            // The list arrives by value and owns its multiplexes, so they are destroyed when the
            // call is over; only their number is kept.
            closed += static_cast<int>(list.size());
        };
        context.manager = &manager;
        context.services = services;
        context.opening.registry = &registry;
        // Captures the shared counter and the real opener by value, not the rig, because the call
        // runs on a thread of its own and may return late.
        context.opening.opener = [opening = opening, real = playback::host_device_opener(env())](
                                     const std::string& host, const std::string& device, std::uint32_t buffer,
                                     std::uint32_t rate) {
            ++*opening;
            // Counts down in a destructor so the number also drops when the real opener throws. A
            // count left above zero would hold the virtual clock for good, and no later time-out
            // could be reached.
            struct Done {
                std::atomic<int>& count;
                ~Done() { --count; }
            } done{*opening};
            return real(host, device, buffer, rate);
        };
    }
    void pass() {
        // Spawns one pass and moves the virtual clock until it finishes, holding the clock while
        // an open is under way. The assertion leaves only this helper when it fails; the calling
        // test runs on and reports its own failures too.
        auto handle = executor().spawn(playback::manage_output_devices(context, state));
        drive_clock([&] { return handle.is_finished(); }, [&] { return opening->load() > 0; });
        ASSERT_TRUE(handle.is_finished());
    }
};

// Just after start the device lists are not filled yet and nothing is open. A GO then waits for
// the device loop's first pass over the lists and plays on the device it opened; a stop given
// while it waits wins over it.
TEST(DeviceManager, AGoBeforeTheFirstDevicePassPlaysOnceItsDeviceIsOpen) {
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped while waiting" : "played");
        test_support::RecordedLog log;
        DeviceRig rig;
        rig.add_host_device("A");
        rig.add_cue("c", {rig.audio_track("t", "A", 1.0)});
        // Takes the listing away but keeps it for later. The virtual device itself exists already,
        // so putting the table back is all the loop needs to open it.
        const auto table = std::exchange(rig.store.device_table, {});
        runtime::Notify wake;
        auto loop = rig.executor().spawn(playback::device_loop(rig.context, wake, {}));
        auto play = rig.spawn_play(0);
        rig.settle();
        EXPECT_FALSE(play.is_finished()) << "the play waits for the outputs";
        // Given after settle(), when the play is known to be waiting, and before the table is
        // filled. Any later and the play might already have started its track.
        if (stopped) rig.locked([&] { playback::stop_cue(rig.manager, rig.services, 0, {}, false); });

        rig.store.device_table = table;  // listed: the refresh wakes the loop
        wake.notify();
        // Two waits on purpose: first the virtual clock runs until the loop reports the outputs
        // ready, then the play is driven to its end.
        rig.drive_clock([&] { return rig.manager.outputs_ready.borrow(); }, [&] { return rig.opening->load() > 0; });
        rig.drive([&] { return play.is_finished(); });  // the file opens in real time
        ASSERT_TRUE(play.is_finished());
        EXPECT_TRUE(rig.manager.multiplexes.contains("WASAPI-wasapi:A"));
        // The stopped run has to end with no track at all, the other with exactly one. The log
        // line checked below must likewise appear in the stopped run and be absent from the other.
        EXPECT_EQ(rig.manager.guarded_tracks.size(), stopped ? 0u : 1u) << "the track started on A";
        EXPECT_FALSE(log->contains(Level::Warn, "audio track skipped: output unavailable"));
        EXPECT_EQ(log->contains(Level::Info, "stop came while the outputs opened; play dropped"), stopped);
    }
}

TEST(DeviceManager, OpensWantedDevicesAndTellsTheOperatorWhatChanged) {
    test_support::RecordedLog log;
    DeviceRig rig;
    rig.add_host_device("A");
    // B gets an output but no entry in the device table, so the first full pass finds it wanted
    // and unavailable. Adding the entry further down is enough to make it open.
    rig.add_host_device("B", false);
    auto second = rig.output("A");
    // A second output on the same device. Both must share one multiplex, and notices about the
    // device must name both, as in "Output A, Monitor".
    second.id = "out-A2";
    second.name = "Monitor";
    rig.store.output_list.push_back(second);
    const auto table = rig.store.device_table;

    rig.store.device_table.clear();  // not listed yet, as at start-up
    rig.pass();
    EXPECT_TRUE(rig.manager.multiplexes.empty());
    // An empty table means "not known yet", not "everything is gone", so the operator is not told
    // that outputs are unavailable.
    EXPECT_TRUE(rig.store.notifications.empty());

    rig.store.device_table = table;
    rig.pass();
    EXPECT_EQ(rig.manager.multiplexes.size(), 1u);
    EXPECT_TRUE(rig.manager.multiplexes.contains("WASAPI-wasapi:A"));
    EXPECT_EQ(count(*log, "audio multiplex started"), 1);
    // The first successful open of A is silent; only the output that could not be had is told.
    EXPECT_EQ(rig.store.notices(), Strings{"Audio output unavailable: Output B"});
    EXPECT_FALSE(rig.store.output_status("out-A").unavailable);
    EXPECT_EQ(rig.store.output_status("out-A").sample_format, "32-bit float");
    EXPECT_EQ(rig.store.output_status("out-A").sample_rate, 48000u);
    EXPECT_TRUE(rig.store.output_status("out-B").unavailable);

    // A dead stream is closed and opened again in the same pass: nothing to tell.
    rig.manager.multiplexes.at("WASAPI-wasapi:A")->stream_error->store(true);
    rig.pass();
    // One close and a second "started" line prove the stream really was replaced, while the notice
    // count stays at 1.
    EXPECT_EQ(rig.closed, 1);
    EXPECT_EQ(count(*log, "audio multiplex started"), 2);
    EXPECT_EQ(rig.store.notifications.size(), 1u);

    // It dies and cannot be opened again: lost.
    rig.manager.multiplexes.at("WASAPI-wasapi:A")->stream_error->store(true);
    // A is the table's only entry at this point because B was added unlisted, so erasing the first
    // one unplugs A. The same pass then loses A and gains B.
    rig.store.device_table.erase(rig.store.device_table.begin());
    rig.store.device_table.push_back({"WASAPI", "wasapi:B"});
    rig.pass();
    // The store keeps earlier notices, so the list holds the one from the first full pass followed
    // by the two from this pass, the loss before the gain.
    EXPECT_EQ(rig.store.notices(), (Strings{"Audio output unavailable: Output B", "Audio output lost: Output A, Monitor",
                                            "Audio output ready: Output B"}));
    EXPECT_TRUE(rig.manager.multiplexes.contains("WASAPI-wasapi:B"));

    rig.store.device_table.push_back({"WASAPI", "wasapi:A"});
    rig.pass();
    EXPECT_EQ(rig.store.notices().back(), "Audio output ready: Output A, Monitor");

    // No output wants B any more: closed in the background and forgotten.
    std::erase_if(rig.store.output_list, [](const engine::Output& o) { return o.device == "wasapi:B"; });
    rig.pass();
    EXPECT_FALSE(rig.manager.multiplexes.contains("WASAPI-wasapi:B"));
    EXPECT_FALSE(rig.state.device_open_states.contains("WASAPI-wasapi:B"));
}

TEST(DeviceManager, ARefusedBufferSizeIsNamedWithTheOutputs) {
    DeviceRig rig;
    // The device refuses a fixed size but still opens with the driver's default, so the pass ends
    // with a working multiplex and a notice instead of an unavailable output.
    rig.add_host_device("A")->refuse_fixed_buffer = "unsupported buffer size";
    rig.output("A").name = "Main";
    rig.store.config.buffer_size = 300;
    rig.pass();
    ASSERT_EQ(rig.manager.multiplexes.size(), 1u);
    EXPECT_EQ(rig.store.notices(), Strings{"Main: device does not support buffer size 300, using the driver default"});
}

TEST(DeviceManager, AThreadThatCannotStartIsLoggedAndThePassGoesOn) {
    test_support::RecordedLog log;
    DeviceRig rig;
    rig.add_host_device("A");
    rig.add_host_device("B");
    // Reports failure and drops the function unrun, so no result can come from a thread. The pass
    // must notice this by itself and go on to the next device; one that waited for an answer would
    // stop at A.
    rig.context.opening.spawn = [](const char*, std::function<void()>) { return false; };
    rig.pass();
    // One of each line per device: A's failure does not keep B from being tried.
    EXPECT_EQ(count(*log, "failed to spawn device-open thread"), 2);
    EXPECT_EQ(count(*log, "audio device open thread panicked"), 2);
    EXPECT_EQ(rig.store.notices(), (Strings{"Audio output unavailable: Output A", "Audio output unavailable: Output B"}));
}

// Opens that block until the test lets them go.
struct HangingOpener {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::promise<void>> gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = gate->get_future().share();
    // Frees the blocked threads even when an assertion ends the test early.
    ~HangingOpener() { release(); }
    // Dropping the promise after use makes a second call do nothing. Without that, the destructor
    // after an explicit release would set the value twice, and std::promise throws on that.
    void release() {
        if (gate) gate->set_value();
        gate.reset();
    }
    playback::DeviceOpener opener(playback::DeviceOpener real) {
        return [calls = calls, released = released, real](const std::string& h, const std::string& d, std::uint32_t b,
                                                           std::uint32_t r) {
            // Counted before the wait, so the number includes opens that are still hanging.
            ++*calls;
            released.wait();
            return real(h, d, b, r);
        };
    }
};

TEST(DeviceManager, HangingOpensAreGivenUpAfter15SecondsAndAtMostThreeHang) {
    test_support::RecordedLog log;
    HangingOpener hang;
    DeviceRig rig;
    rig.add_host_device("A");
    // The hanging opener goes around the rig's counting one. The blocked call thus does not count
    // as under way, and the virtual clock may run to the time-out; nested the other way, the clock
    // would be held for ever.
    rig.context.opening.opener = hang.opener(rig.context.opening.opener);
    rig.pass();
    EXPECT_EQ(count(*log, "audio device open timed out; still waiting for it"), 1);
    EXPECT_EQ(rig.registry.pending.size(), 1u);
    rig.pass();  // waits again, silently, without a second thread
    EXPECT_EQ(hang.calls->load(), 1);
    EXPECT_EQ(count(*log, "audio device open timed out; still waiting for it"), 1);

    // Each round ages the waiting open by 15 seconds, and the pass gives it up and starts another
    // while fewer than three hang. Calls go 1 to 2 in round one, 2 to 3 in round two, and stay at
    // 3 in round three.
    for (int give_ups = 1; give_ups <= 3; ++give_ups) {
        rig.advance(std::chrono::seconds(15));
        rig.pass();
        EXPECT_EQ(count(*log, "audio device open never returned; starting over"), give_ups);
        EXPECT_EQ(hang.calls->load(), give_ups < 3 ? give_ups + 1 : 3) << give_ups;
    }
    EXPECT_EQ(count(*log, "audio device keeps hanging on open; no new attempts until it returns or is replugged"), 1);
    rig.pass();
    EXPECT_EQ(hang.calls->load(), 3);

    // The driver comes back: one of the late opens is adopted, the others closed.
    hang.release();
    // The freed threads return in real time, in no fixed order, so passes are repeated until A is
    // open and no hung entry is left. One pass could come too early and see only some of them.
    EXPECT_TRUE(test_support::wait_for(
        [&] {
            rig.pass();
            return rig.manager.multiplexes.contains("WASAPI-wasapi:A") && rig.registry.hung.empty();
        },
        "the late opens to come back and one of them to be adopted"));
    EXPECT_EQ(hang.calls->load(), 3);  // and no new attempt meanwhile
}

TEST(DeviceManager, AnUnpluggedDeviceForgetsItsHungOpens) {
    HangingOpener hang;
    DeviceRig rig;
    rig.add_host_device("A");
    rig.context.opening.opener = hang.opener(rig.context.opening.opener);
    rig.pass();
    rig.advance(std::chrono::seconds(15));
    rig.pass();
    // One open was given up after its 15 seconds, so there is a hung entry for the unplugging to
    // clear.
    ASSERT_EQ(rig.registry.hung.at("WASAPI-wasapi:A").size(), 1u);
    rig.store.device_table.clear();
    // Another device is listed because an empty table would read as "not listed yet"; only a
    // filled table without A says that A is gone.
    rig.store.device_table.push_back({"WASAPI", "wasapi:elsewhere"});
    rig.pass();
    EXPECT_TRUE(rig.registry.hung.empty());
    EXPECT_TRUE(rig.registry.pending.empty());
}

TEST(DeviceManager, DropoutsAreToldAtMostEvery30Seconds) {
    DeviceRig rig;
    rig.add_host_device("A");
    rig.pass();
    // Counters are kept under the device name the multiplex carries, not under the routing key.
    const std::string name = rig.manager.multiplexes.at("WASAPI-wasapi:A")->device;
    // The values are buffer, network and disk in this order; the zero for network leaves that
    // cause out of the notice.
    playback::update_dropout_counters(name, [](auto& c) { c = {3, 0, 1}; });
    rig.pass();
    EXPECT_EQ(rig.store.notices().back(), "Audio dropouts on Output A: 3 buffer, 1 disk");
    playback::update_dropout_counters(name, [](auto& c) { c.network += 2; });
    rig.pass();
    // The two network dropouts came within 30 seconds of the last notice, so they are held back
    // but not lost.
    EXPECT_EQ(rig.store.notices().size(), 1u);
    rig.advance(std::chrono::seconds(31));
    playback::update_dropout_counters(name, [](auto& c) { c.disk += 1; });
    rig.pass();
    // A notice tells the increase since the previous one, not the totals: network went 0 to 2 and
    // disk 1 to 2, hence "2 network, 1 disk". The network part had been waiting since the pass
    // that stayed silent.
    EXPECT_EQ(rig.store.notices().back(), "Audio dropouts on Output A: 2 network, 1 disk");
    // Reset by the outputs panel: no increase, no notice.
    playback::update_dropout_counters(name, [](auto& c) { c = {}; });
    rig.advance(std::chrono::seconds(31));
    rig.pass();
    // All counters fell to zero, and a fall must not be taken for a change worth telling, even
    // though the 30 seconds are over. The output's status still follows them down.
    EXPECT_EQ(rig.store.notices().size(), 2u);
    EXPECT_EQ(rig.store.output_status("out-A").disk_dropouts, 0u);
}

// The device played silence because its stream was fed too late: the operator is told as of any
// dropout, and each underrun counts once.
TEST(DeviceManager, UnderrunsOfADeviceStreamAreBufferDropouts) {
    DeviceRig rig;
    auto device = rig.add_host_device("A");
    rig.pass();
    // The counters belong to the process and outlive a rig, so counts left under this name by
    // another test are cleared first.
    playback::reset_dropout_counters(rig.manager.multiplexes.at("WASAPI-wasapi:A")->device);
    // This is the stream's running total, so a pass may add only the growth since the last one: 2,
    // then 0 while it stays at 2, then 1 when it reaches 3.
    device->underruns = 2;
    rig.pass();
    EXPECT_EQ(rig.store.output_status("out-A").buffer_dropouts, 2u);
    ASSERT_FALSE(rig.store.notices().empty());
    EXPECT_EQ(rig.store.notices().back(), "Audio dropouts on Output A: 2 buffer");
    rig.pass();
    EXPECT_EQ(rig.store.output_status("out-A").buffer_dropouts, 2u) << "an underrun counted twice";
    device->underruns = 3;
    rig.pass();
    EXPECT_EQ(rig.store.output_status("out-A").buffer_dropouts, 3u);
}

// The device ran dry where its stream had rendered only silence (a start's sound comes after the
// gap): logged, and neither counted nor told. Dry while a cue sounds: a buffer dropout, told.
TEST(DeviceManager, AnUnderrunInSilenceIsLoggedAndOneInSoundIsTold) {
    test_support::RecordedLog log;
    DeviceRig rig;
    auto device = rig.add_host_device("Q");  // a device of its own: the dropout counts are the process's
    rig.pass();
    ASSERT_TRUE(rig.store.notices().empty()) << rig.store.notices().back();
    // Room for 256 frames of two interleaved channels.
    std::vector<float> buffer(2 * 256);
    // Nothing is playing, so this renders silence; the gap that follows then falls behind silence
    // and costs nothing audible.
    ASSERT_TRUE(device->render_into(buffer.data(), 256));
    device->underflow(std::chrono::milliseconds(50));
    rig.pass();
    EXPECT_EQ(rig.store.output_status("out-Q").buffer_dropouts, 0u);
    EXPECT_TRUE(rig.store.notices().empty()) << rig.store.notices().back();
    EXPECT_TRUE(log->contains(core::log::Level::Info, "output stream underrun in silence: nothing heard was lost"));
    EXPECT_FALSE(log->contains(core::log::Level::Warn, "output stream underrun: the device played silence"));

    rig.add_cue("c", {rig.audio_track("t", "Q", 1.0)});
    rig.play(0);
    bool sound = false;
    // The file is opened and read in real time, so the loop renders and sleeps until the first
    // non-zero sample. The 2000 rounds of at least 300 microseconds give it 0.6 seconds or more
    // before the test gives up.
    for (int i = 0; i < 2000 && !sound; ++i) {
        ASSERT_TRUE(device->render_into(buffer.data(), 256));
        sound = std::any_of(buffer.begin(), buffer.end(), [](float s) { return s != 0.0f; });
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    ASSERT_TRUE(sound) << "the cue was never heard";
    // The notice says how long the sound was missing, not counting the gap in silence before.
    device->underflow(std::chrono::microseconds(13'800));
    rig.pass();
    EXPECT_EQ(rig.store.output_status("out-Q").buffer_dropouts, 1u);
    ASSERT_FALSE(rig.store.notices().empty());
    // 13,800 microseconds are 13.8 ms. Had the earlier 50 ms gap been added, the notice would say
    // 63.8 ms; likewise the count is 1, not 2.
    EXPECT_EQ(rig.store.notices().back(), "Audio dropouts on Output Q: 1 buffer, 13.8 ms");
    EXPECT_TRUE(log->contains(core::log::Level::Warn, "output stream underrun: the device played silence"));
}

TEST(DeviceManager, TracksLearnTheirRouteAndMissingFiles) {
    DeviceRig rig;
    rig.add_host_device("A");
    rig.add_host_device("B", false);
    rig.add_host_device("C", false);
    // B is unavailable but has A as its backup, while C is unavailable without one. The three
    // tracks therefore cover the three route states.
    rig.output("B").backup = "out-A";
    auto on_a = rig.audio_track("a", "A", 1.0);
    auto on_b = rig.audio_track("b", "B", 1.0);
    auto on_c = rig.audio_track("c", "C", 1.0);
    // The path exists, so a plain existence check would accept it; a folder must still be flagged
    // as a missing file. It is flagged although the track has no output either, as the two flags
    // are independent.
    on_c.audio()->path = std::filesystem::temp_directory_path().string();  // a folder
    rig.add_cue("c1", {on_a, on_b, on_c});
    rig.pass();
    using playback::RouteState;
    EXPECT_EQ(rig.store.track_flags("c1", "a"), (playback::TrackFlags{RouteState::Direct, false}));
    EXPECT_EQ(rig.store.track_flags("c1", "b"), (playback::TrackFlags{RouteState::ViaBackup, false}));
    EXPECT_EQ(rig.store.track_flags("c1", "c"), (playback::TrackFlags{RouteState::NoOutput, true}));
    EXPECT_EQ(rig.store.flag_writes, 1) << "a pass hands over all its tracks' flags in one write";
    // Taken after the first pass, which had everything to write. The second pass sees the same
    // state and must leave both write counts alone.
    const int writes = rig.store.status_writes;
    rig.pass();
    EXPECT_EQ(rig.store.status_writes, writes) << "an unchanged pass writes nothing";
    EXPECT_EQ(rig.store.flag_writes, 1) << "an unchanged pass writes no flags";
}

// A GO of a cue whose files cannot play: one notice names each file and why, each track's row
// shows the file icon a missing file shows, the passes after it keep the icon while the file
// stays as it was, and take it away once the file is mended.
TEST(DeviceManager, FilesThatDoNotPlayAreNamedWithTheirReasonAndFlagged) {
    DeviceRig rig;
    rig.add_host_device("A");
    rig.pass();
    const auto bad = test_support::make_bad_audio_files(rig.folder());
    std::vector<engine::Track> tracks;
    std::string named;
    for (std::size_t i = 0; i < bad.size(); ++i) {
        auto track = rig.audio_track("t" + std::to_string(i), "A", 1.0);  // with the results of a good file
        track.audio()->path = bad[i].path.string();
        track.name = bad[i].name;
        tracks.push_back(track);
        // Builds the expected notice in track order, with a comma between entries but none before
        // the first, since all bad files have to arrive in one notice.
        named += (named.empty() ? "" : ", ") + playback::file_problem_entry(bad[i].name, bad[i].path.string(), bad[i].reason);
    }
    rig.add_cue("c1", tracks);
    rig.play(0);
    rig.drive([&] { return !rig.main_window_notices().empty(); });
    EXPECT_EQ(rig.main_window_notices(), Strings{"Missing or unreadable, will be skipped: " + named});
    // The GO found the problems, but the flags are written by a pass, so one has to run before the
    // rows are checked.
    rig.pass();
    for (std::size_t i = 0; i < bad.size(); ++i) {
        EXPECT_TRUE(rig.store.track_flags("c1", "t" + std::to_string(i)).file_missing) << bad[i].name;
    }
    rig.pass();
    EXPECT_TRUE(rig.store.track_flags("c1", "t0").file_missing) << "kept while the file is unchanged";
    // Writes a playable file over the first bad one. The pass has to see that the file changed and
    // judge it afresh instead of keeping the earlier verdict.
    write_constant_wav(bad[0].path, 48000, 4800, 0.5);
    rig.pass();
    EXPECT_FALSE(rig.store.track_flags("c1", "t0").file_missing) << "the mended file plays";
    // Still the one notice from the GO: neither the passes nor the mending add another.
    EXPECT_EQ(rig.main_window_notices().size(), 1u);
}

// A track whose analysis ended without results is judged by the pass itself, before any GO.
TEST(DeviceManager, ATrackLeftWithoutAnalysisResultsIsJudgedByThePass) {
    DeviceRig rig;
    rig.add_host_device("A");
    auto unanalysed = rig.audio_track("bad", "A", 1.0);
    // Both tracks lose their results, so the pass has to look at the files themselves. The good
    // one is the counter-check: missing results alone must not flag a track.
    unanalysed.audio()->sourceinfo.reset();
    test_support::write_wav(unanalysed.audio()->path, {.data = 0});
    auto good = rig.audio_track("good", "A", 1.0);
    good.audio()->sourceinfo.reset();
    rig.add_cue("c1", {unanalysed, good});
    rig.pass();
    EXPECT_TRUE(rig.store.track_flags("c1", "bad").file_missing);
    EXPECT_FALSE(rig.store.track_flags("c1", "good").file_missing);
}

TEST(DeviceManager, DropoutCausesAndRouteStates) {
    EXPECT_EQ(playback::dropout_causes(3, 0, 1), "3 buffer, 1 disk");
    EXPECT_EQ(playback::dropout_causes(0, 2, 0), "2 network");
    EXPECT_EQ(playback::dropout_causes(1, 1, 1), "1 buffer, 1 network, 1 disk");
    // The length is in nanoseconds, shown in milliseconds with one decimal: 449,800,000 becomes
    // 449.8 ms. It follows the buffer count directly, before any other cause, and is dropped when
    // there are no buffer dropouts.
    EXPECT_EQ(playback::dropout_causes(1, 0, 0, 449'800'000), "1 buffer, 449.8 ms");
    EXPECT_EQ(playback::dropout_causes(2, 0, 1, 97'500'000), "2 buffer, 97.5 ms, 1 disk");
    EXPECT_EQ(playback::dropout_causes(0, 2, 0, 5'000'000), "2 network") << "a length belongs to buffer dropouts";
}

}  // namespace
}  // namespace playback_test

namespace playback_test {
namespace {

using playback::LtcInputTarget;
using playback::LtcOutputTarget;
using tolvane::engine::FrameRate;
using tolvane::engine::TimecodeKind;
using tolvane::engine::TimecodeSource;
namespace timecode = tolvane::engine::timecode;

// Stands in for the store of timecode clocks, looked up by source id. Handles are shared, so a
// test can compare the clock in a delivered target with the one it added.
struct Clocks {
    std::map<std::string, timecode::ClockHandle> by_source;
    timecode::ClockHandle add(const std::string& source) {
        auto clock = std::make_shared<timecode::TimecodeClock>(FrameRate::Fps25, 0);
        timecode::clock_set_position(*clock, 90'000, 0);
        by_source[source] = clock;
        return clock;
    }
    // The finder refers to this object and searches at each call, so a clock added later is found
    // without a new finder, and this object must outlive its use. An unknown id gives null. The id
    // is copied into a string because the map compares strings only.
    playback::ClockFinder finder() {
        return [this](std::string_view id) -> timecode::ClockHandle {
            const auto it = by_source.find(std::string(id));
            return it == by_source.end() ? nullptr : it->second;
        };
    }
};

// Leaves the routing fields at their defaults; callers fill in output, or host, device and
// channel, on the source they just added.
TimecodeSource source(const std::string& id, TimecodeKind kind, FrameRate fps) {
    TimecodeSource s;
    s.id = id;
    s.kind = kind;
    s.fps = fps;
    return s;
}

TEST(LtcLists, GeneratorsFollowTheirOutputsAndDecodersTheAudioLink) {
    Clocks clocks;
    const auto a = clocks.add("a");
    const auto b = clocks.add("b");
    const auto in = clocks.add("in");
    std::vector<engine::Output> outputs(3);
    outputs[0].id = "mono";
    outputs[0].type = "WASAPI";
    outputs[0].device = "wasapi:x";
    // A negative offset must not reach the target: -3 with a mono layout becomes first channel 0,
    // one channel wide. The stereo output with offset 3 keeps it and is two channels wide.
    outputs[0].offset = -3;
    outputs[0].mix = engine::OutputLayout::Mono;
    outputs[1] = outputs[0];
    outputs[1].id = "stereo";
    outputs[1].offset = 3;
    outputs[1].mix = engine::OutputLayout::Stereo;
    outputs[2] = outputs[1];
    outputs[2].id = "mono";  // a second output with that id: the first one counts
    outputs[2].device = "wasapi:y";

    std::vector<TimecodeSource> sources;
    sources.push_back(source("a", TimecodeKind::Output, FrameRate::Fps30));
    sources.back().output = "mono";
    sources.push_back(source("b", TimecodeKind::Output, FrameRate::Fps2997Df));
    sources.back().output = "stereo";
    // This source and the next must vanish from the result: one has an output but no clock, the
    // other a clock but an output id that does not exist.
    sources.push_back(source("no clock", TimecodeKind::Output, FrameRate::Fps25));
    sources.back().output = "stereo";
    sources.push_back(source("a", TimecodeKind::Output, FrameRate::Fps25));
    sources.back().output = "gone";
    sources.push_back(source("in", TimecodeKind::Input, FrameRate::Fps24));
    sources.back().host = "Orrin Link";
    sources.back().device = "stage left";
    sources.back().channel = 3;
    sources.push_back(source("in", TimecodeKind::Input, FrameRate::Fps24));
    sources.back().host = "WASAPI";  // decoded by the timecode inputs, not handed to a session
    sources.back().device = "x";

    const auto generators = playback::ltc_output_lists(outputs, sources, clocks.finder());
    // One list only, for device x. A second list under device y would mean the later output with
    // the repeated id had been used.
    ASSERT_EQ(generators.size(), 1u);
    EXPECT_EQ(generators.at("WASAPI-wasapi:x"),
              (std::vector<LtcOutputTarget>{{a, 0, 1, FrameRate::Fps30}, {b, 3, 2, FrameRate::Fps2997Df}}));
    const auto decoders = playback::ltc_input_lists(sources, clocks.finder());
    ASSERT_EQ(decoders.size(), 1u);
    EXPECT_EQ(decoders.at("Orrin Link-stage left"), (std::vector<LtcInputTarget>{{in, 3, FrameRate::Fps24}}));
    // An empty finder can name no clock, so no generator is listed and the call must not fail.
    EXPECT_TRUE(playback::ltc_output_lists(outputs, sources, {}).empty());
}

// Looks at one channel of an interleaved stereo buffer: channel 0 reads samples 0, 2, 4 and
// channel 1 reads 1, 3, 5. The comparison can be exact because 0.25 has an exact float value;
// samples of another size do not count.
bool sounds(const std::vector<float>& buffer, std::size_t channel) {
    for (std::size_t i = channel; i < buffer.size(); i += 2) {
        if (std::abs(buffer[i]) == 0.25f) return true;
    }
    return false;
}

TEST(DeviceManager, TimecodeOutputsReachTheirDeviceAndLeaveIt) {
    DeviceRig rig;
    auto device = rig.add_host_device("A");
    Clocks clocks;
    const auto clock = clocks.add("tc");
    rig.context.find_clock = clocks.finder();
    rig.store.timecode_list.push_back(source("tc", TimecodeKind::Output, FrameRate::Fps25));
    rig.store.timecode_list.back().output = "out-A";
    // This source has no clock yet, so the first pass must deliver one target, not two.
    rig.store.timecode_list.push_back(source("later", TimecodeKind::Output, FrameRate::Fps25));
    rig.store.timecode_list.back().output = "out-A";

    rig.pass();
    EXPECT_EQ(rig.manager.delivered_routing.at("WASAPI-wasapi:A").ltc_outputs,
              (std::vector<LtcOutputTarget>{{clock, 0, 2, FrameRate::Fps25}}));
    std::vector<float> buffer(4096 * 2);
    ASSERT_TRUE(device->render_into(buffer.data(), 4096));
    EXPECT_TRUE(sounds(buffer, 0) && sounds(buffer, 1)) << "the device sends LTC on both channels of its output";

    clocks.add("later");  // a clock that exists from now on joins in the next pass
    rig.pass();
    EXPECT_EQ(rig.manager.delivered_routing.at("WASAPI-wasapi:A").ltc_outputs.size(), 2u);

    rig.store.timecode_list.clear();
    rig.pass();
    // The device keeps its routing entry, now with an empty list; that empty list is what tells
    // the stream to stop sending.
    EXPECT_TRUE(rig.manager.delivered_routing.at("WASAPI-wasapi:A").ltc_outputs.empty());
    ASSERT_TRUE(device->render_into(buffer.data(), 4096));  // takes the empty list
    // The first buffer after the change may still carry timecode, so it is overwritten by a second
    // one and only that is checked.
    ASSERT_TRUE(device->render_into(buffer.data(), 4096));
    EXPECT_FALSE(sounds(buffer, 0) || sounds(buffer, 1));
}

// Calls the delivery function directly under the rig's lock, without a device pass, so that the
// sender's answer is the one thing that varies.
TEST(DeviceManager, DecoderListsAreKeptOnlyWhereASessionTookThem) {
    Rig rig;
    rig.add_device("A");
    Clocks clocks;
    const std::map<std::string, std::vector<LtcInputTarget>, std::less<>> inputs{
        {"WASAPI-wasapi:A", {{clocks.add("in"), 2, FrameRate::Fps25}}}};
    int asked = 0;
    bool session = false;
    const playback::LtcInputSender sender = [&](const std::string& key, std::uint32_t rate, const std::vector<LtcInputTarget>& list) {
        ++asked;
        EXPECT_EQ(key, "WASAPI-wasapi:A");
        EXPECT_EQ(rate, 48000u);
        EXPECT_EQ(list, inputs.at("WASAPI-wasapi:A"));
        // True means a session took the list. Only then may it be recorded as delivered.
        return session;
    };
    for (int pass = 0; pass < 2; ++pass) rig.locked([&] { playback::deliver_ltc_lists(rig.manager, {}, inputs, sender); });
    EXPECT_EQ(asked, 2) << "no session: nothing recorded, asked again";
    EXPECT_TRUE(rig.manager.delivered_routing.at("WASAPI-wasapi:A").ltc_inputs.empty());
    session = true;
    // The first of these two calls hands the list over and records it; the second finds it
    // unchanged and does not ask. That takes the count from 2 to 3, not to 4.
    for (int pass = 0; pass < 2; ++pass) rig.locked([&] { playback::deliver_ltc_lists(rig.manager, {}, inputs, sender); });
    EXPECT_EQ(asked, 3) << "taken once, then unchanged";
    EXPECT_EQ(rig.manager.delivered_routing.at("WASAPI-wasapi:A").ltc_inputs, inputs.at("WASAPI-wasapi:A"));
}

}  // namespace
}  // namespace playback_test
