// The looping retry: plays once an output (or its backup) is live, and ends silently on a stop,
// a deleted or no-longer-looping cue, or a GO that got there first.
#include <gtest/gtest.h>

#include "engine/playback/play_requests.hpp"
#include "playback_rig.hpp"
#include "support/recording_sink.hpp"

namespace playback_test {
namespace {

struct RetryRig : Rig {
    Device& a;
    std::unique_ptr<playback::AudioMultiplex> away;
    runtime::JoinHandle<void> retry;
    RetryRig() : a(add_device("A")) {
        add_device("B");
        output("A").backup = "";
        auto& cue = add_cue("x", {});
        cue.id = "other";
        auto& looping = add_cue("loop", {audio_track("t", "A", 1.0)});
        looping.loop = true;
        // A's device is away when the retry starts.
        away = std::move(manager.multiplexes.at(a.key));
        manager.multiplexes.erase(a.key);
        retry = executor().spawn(playback::retry_looping_cue(manager, services, "loop"));
        settle();
    }
    void device_back() { manager.multiplexes[a.key] = std::move(away); }
    void second() {
        advance(std::chrono::seconds(1));
        settle();
    }
    // The retry's next attempt, which is expected to end it: runs until it has, since a play's
    // file open on the blocking pool can take longer than settle()'s quiet spell on a loaded machine.
    void attempt_that_ends() {
        advance(std::chrono::seconds(1));
        drive([&] { return retry.is_finished(); });
        settle();
    }
};

TEST(LoopingRetry, PlaysWithinASecondOfTheOutputComingBack) {
    test_support::RecordedLog log;
    RetryRig rig;
    rig.second();
    EXPECT_FALSE(rig.retry.is_finished());
    rig.device_back();
    rig.attempt_that_ends();
    EXPECT_TRUE(rig.retry.is_finished());
    ASSERT_TRUE(rig.store.live.live_cues.contains("loop"));
    EXPECT_TRUE(rig.store.live.live_cues.at("loop").automatic);
    int infos = 0;
    for (const auto& line : log->lines()) infos += line.text == "looping cue had nothing to play; retrying until its output is up";
    EXPECT_EQ(infos, 1);
}

TEST(LoopingRetry, ALiveBackupCountsAndTheCueIsFoundAtItsNewIndex) {
    RetryRig rig;
    rig.output("A").backup = "out-B";
    std::swap(rig.store.cue_list[0], rig.store.cue_list[1]);
    rig.attempt_that_ends();
    EXPECT_TRUE(rig.retry.is_finished());
    EXPECT_TRUE(rig.store.live.live_cues.contains("loop"));
}

TEST(LoopingRetry, EndsWithoutPlaying) {
    const std::pair<const char*, std::function<void(RetryRig&)>> cases[] = {
        {"stopped", [](RetryRig& r) { r.locked([&] { playback::stop_cue(r.manager, r.services, 1, {}, false); }); }},
        {"stop all", [](RetryRig& r) { r.locked([&] { playback::stop_all_cues(r.manager, r.services, {}, true, {}); }); }},
        {"loop off", [](RetryRig& r) { r.store.cue_list[1].loop = false; }},
        {"deleted", [](RetryRig& r) { r.store.cue_list.pop_back(); }},
        {"playing again", [](RetryRig& r) { r.store.live.live_cues["loop"]; }},
    };
    for (const auto& [name, act] : cases) {
        RetryRig rig;
        act(rig);
        rig.device_back();
        rig.attempt_that_ends();
        EXPECT_TRUE(rig.retry.is_finished()) << name;
        // Nothing was played: no entry, or only the one the test put there.
        EXPECT_TRUE(!rig.store.live.live_cues.contains("loop") || rig.store.live.live_cues.at("loop").tracks.empty())
            << name;
    }
}

}  // namespace
}  // namespace playback_test
