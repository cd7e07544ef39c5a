#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <thread>

#include "engine/state/analysis.hpp"
#include "engine/state/analysis_runner.hpp"
#include "engine/state/project_files.hpp"
#include "state_harness.hpp"

namespace state_test {
namespace {

using std::chrono::milliseconds;

struct Analyses : ::testing::Test {
    Harness h;
    std::atomic<int> working{0};
    std::atomic<int> most{0};
    std::atomic<int> calls{0};
    std::atomic<bool> named{true};
    // One step of work on a worker: checks its thread's name and how many work at once.
    void work_step() {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        if (std::string(name) != "analysis") named = false;
        int now = ++working;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {}
        std::this_thread::sleep_for(milliseconds(15));
        --working;
    }
    AnalysisRunner runner{*h, h.executor,
                          AnalysisWork{[this](const TrackAnalysisStart& r) -> std::optional<std::uint32_t> {
                                           work_step();
                                           return static_cast<std::uint32_t>(r.path.size());
                                       },
                                       [this](const TrackAnalysisStart&) -> std::optional<AnalysisResult> {
                                           ++calls;
                                           work_step();
                                           AnalysisResult result;
                                           result.info = SourceInfo{};
                                           result.info->loudness = -23.0;
                                           return result;
                                       }}};

    Analyses() {
        (*h).services().start_analysis = [this](const TrackAnalysisStart& r) { runner.start(r); };
    }

    // A show of `cues` cues with one audio track each.
    void load(int cues) {
        std::vector<Cue> list;
        for (int i = 0; i < cues; ++i) {
            auto cue = make_cue("c" + std::to_string(i));
            Track t;
            t.id = "t" + std::to_string(i);
            t.kind = AudioTrack{};
            cue.tracks.push_back(t);
            list.push_back(cue);
        }
        h.set_cues(list);
    }
    void wait_until(const std::function<bool()>& done) {
        for (int i = 0; i < 4000 && !done(); ++i) {
            h.settle();
            std::this_thread::sleep_for(milliseconds(1));
        }
    }
};

TEST_F(Analyses, TenTracksNeverRunMoreThanTwoWorkersAndTheCountersReturnToZero) {
    load(10);
    for (int i = 0; i < 10; ++i) {
        start_track_analysis(*h, "c" + std::to_string(i), "t" + std::to_string(i), "/media/" + std::to_string(i) + ".wav",
                             AnalysisFlags{});
    }
    h.settle();
    EXPECT_EQ((*h).peek().analysis_count, 10u);
    EXPECT_EQ((*h).peek().project.cues[9].tracks[0].audio()->new_file_analysis_count, 1u);
    wait_until([&] { return (*h).peek().analysis_count == 0; });
    EXPECT_EQ((*h).peek().analysis_count, 0u);
    EXPECT_EQ(calls.load(), 10);
    EXPECT_LE(most.load(), 2);
    EXPECT_TRUE(named.load());
    for (const auto& cue : (*h).peek().project.cues) {
        EXPECT_EQ(cue.analysis_count, 0u);
        EXPECT_EQ(cue.tracks[0].audio()->analysis_count, 0u);
        ASSERT_TRUE(cue.tracks[0].audio()->sourceinfo);
        EXPECT_EQ(cue.tracks[0].audio()->sourceinfo->loudness, -23.0);
    }
}

TEST_F(Analyses, ANewProjectDropsTheRequestsThatStillWait) {
    load(6);
    for (int i = 0; i < 6; ++i) {
        start_track_analysis(*h, "c" + std::to_string(i), "t" + std::to_string(i), "/m/" + std::to_string(i), {});
    }
    h.settle();
    h.run(new_project(*h));
    load(6);  // the new show has cues with the same ids
    wait_until([&] { return (*h).peek().analysis_count == 0; });
    EXPECT_EQ((*h).peek().analysis_count, 0u);
    EXPECT_LE(calls.load(), 2) << "only the two that held a permit went on to the analysis";
    for (const auto& cue : (*h).peek().project.cues) {
        EXPECT_EQ(cue.analysis_count, 0u) << "the old project's requests do not count down new cues";
        EXPECT_FALSE(cue.tracks[0].audio()->sourceinfo);
    }
}

TEST_F(Analyses, ARequestForAReplacedProjectIsNeverCounted) {
    load(1);
    TrackAnalysisStart stale{"c0", "t0", "/m/x", true, false, false, false, true, 0, 99};
    runner.start(stale);
    h.settle();
    EXPECT_EQ((*h).peek().analysis_count, 0u);
    EXPECT_EQ((*h).peek().project.cues[0].analysis_count, 0u);
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(Analyses, TrackChangesOnlyReachAudioTracksThatExist) {
    load(1);
    apply_track_change(*h, TrackChangeEvent{"gone", "t0", "/m/new"});
    apply_track_change(*h, TrackChangeEvent{"c0", "t0", "/m/new"});
    EXPECT_EQ((*h).peek().project.cues[0].tracks[0].audio()->path, "/m/new");
    wait_until([&] { return (*h).peek().analysis_count == 0 && calls.load() == 1; });
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace state_test
