// The timecode trigger's rules as one table of tick sequences, on a store double and the UI
// executor's virtual clock.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/timecode/clock.hpp"
#include "engine/timecode/trigger.hpp"
#include "runtime/executor.hpp"
#include "runtime/testing.hpp"

namespace tolvane::engine::timecode {
namespace {

using namespace std::chrono_literals;
using Kind = TriggerAction::Kind;

// One cue on source "tc" at 60 s (frame 1500 at 25 fps), with a hand-set length and live state.
class StoreDouble : public TriggerStore {
public:
    std::vector<TimecodeSource> sources{{.id = "tc", .fps = TimecodeFps::Fps25, .kind = TimecodeKind::Input}};
    std::vector<TriggerCueView> cue_list{{"q", "tc", core::Duration::from_secs(60), false}};
    core::Duration length = core::Duration::from_secs(10);
    bool live = false;
    std::int64_t threshold = 3;
    std::vector<double> plays;  // start fractions
    int stops = 0;

    std::vector<TimecodeSource> timecode_sources() const override { return sources; }
    std::vector<TriggerCueView> cues() const override { return cue_list; }
    std::int64_t timecode_seek_frames() const override { return threshold; }
    bool cue_is_live(std::string_view) const override { return live; }
    core::Duration cue_live_length(std::string_view) const override { return live ? length : core::Duration{}; }
    core::Duration cue_total_duration(std::size_t) const override { return length; }
    void set_finished(std::size_t index, bool finished) override { cue_list.at(index).finished = finished; }
    std::optional<std::size_t> find_cue_index(std::string_view id) const override {
        for (std::size_t i = 0; i < cue_list.size(); ++i) {
            if (cue_list[i].id == id) return i;
        }
        return std::nullopt;
    }
    runtime::Task<> stop_cue_by_id(std::size_t) override {
        ++stops;
        live = false;
        co_return;
    }
    runtime::Task<> start_cue_play(std::size_t, double fraction) override {
        plays.push_back(fraction);
        live = true;
        co_return;
    }
};

struct Step {
    std::optional<std::int64_t> frame;
    double elapsed = 0.04;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<TriggerAction> actions;
    std::vector<double> plays;
    bool finished_after = false;
    core::Duration length = core::Duration::from_secs(10);
    bool started_by_hand = false;
};

std::vector<Step> run(std::int64_t from, std::int64_t to, double elapsed = 0.04) {
    std::vector<Step> steps;
    for (std::int64_t f = from; f <= to; ++f) steps.push_back({f, elapsed});
    return steps;
}

// A sender jumping between two frames `times` times, 68 jumps a second.
std::vector<Step> back_and_forth(std::int64_t a, std::int64_t b, int times) {
    std::vector<Step> steps;
    for (int i = 0; i < times; ++i) steps.push_back({i % 2 == 0 ? a : b, 1.0 / 68});
    return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TimecodeTrigger, Rules) {
    const Case cases[] = {
        {"running through fires once from the start", run(1495, 1530), {{0, Kind::Play, 0.0}}, {0.0}, true},
        {"a jump into the span chases", {{1400}, {1550}}, {{0, Kind::Play, 2.0}}, {0.2}, true},
        {"the threshold is inclusive", {{1490}, {1503, 0.4}}, {{0, Kind::Play, 0.0}}, {0.0}, true},
        {"one frame past the threshold is a jump", {{1490}, {1504, 0.4}}, {{0, Kind::Play, 0.16}}, {0.016}, true},
        {"a zero-length cue spans one frame", {{1400}, {1500}}, {{0, Kind::Play, 0.0}}, {0.0}, true, core::Duration{}},
        {"one frame after a zero-length cue", {{1400}, {1501}}, {}, {}, false, core::Duration{}},
        {"the first frame inside the span chases at once", {{1510}}, {{0, Kind::Play, 0.4}}, {0.04}, true},
        {"stopping the source stops the cue and re-arms it", run(1498, 1502) + std::vector<Step>{{std::nullopt}},
         {{0, Kind::Play, 0.0}, {0, Kind::Stop, 0.0}, {0, Kind::Rearm, 0.0}}, {0.0}, false},
        {"jumping back re-arms, and running through fires again",
         run(1498, 1502) + std::vector<Step>{{1000, 1.0}} + run(1498, 1501),
         {{0, Kind::Play, 0.0}, {0, Kind::Stop, 0.0}, {0, Kind::Rearm, 0.0}, {0, Kind::Play, 0.0}}, {0.0, 0.0}, true},
        {"a jump out of the span stops, running past the end does not",
         run(1498, 1502) + run(1503, 1760), {{0, Kind::Play, 0.0}}, {0.0}, true},
        {"a jump out of the span stops", run(1498, 1502) + std::vector<Step>{{3000, 1.0}},
         {{0, Kind::Play, 0.0}, {0, Kind::Stop, 0.0}}, {0.0}, true},
        // Within the source's hold (1 s) of the trigger's start, the cue is neither started again
        // nor stopped by a jump; once the hold is over, the timecode is taken where it stands.
        {"jumps back and forth across the cue within the hold are one trigger",
         std::vector<Step>{{1400}} + back_and_forth(1550, 1400, 61) + run(1401, 1410, 0.05),
         {{0, Kind::Play, 2.0}, {0, Kind::Stop, 0.0}, {0, Kind::Rearm, 0.0}}, {0.2}, false},
        {"a chase within the hold comes when it is over",
         std::vector<Step>{{1400}, {1550}, {1700}} + run(1701, 1725, 0.05),
         {{0, Kind::Play, 2.0}, {0, Kind::Play, 8.8}}, {0.2, 0.88}, true},
        {"a source stopping within the hold still stops the cue",
         std::vector<Step>{{1400}, {1550}, {std::nullopt}, {1560}},
         {{0, Kind::Play, 2.0}, {0, Kind::Stop, 0.0}, {0, Kind::Rearm, 0.0}}, {0.2}, false},
        {"a cue started by hand is neither chased nor stopped", {{1400}, {1550}, {3000}}, {}, {}, false,
         core::Duration::from_secs(10), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runtime::ManualClock clock;
        runtime::UiExecutor ex{clock};
        auto store = std::make_shared<StoreDouble>();
        store->length = c.length;
        store->live = c.started_by_hand;
        TriggerState state;
        std::vector<TriggerAction> all;
        for (const Step& step : c.steps) {
            const auto actions = decide_trigger_tick(state, {{"tc", TimecodeFps::Fps25, step.frame}}, step.elapsed, *store);
            apply_trigger_actions(actions, store, ex);
            ex.run_ready();
            all.insert(all.end(), actions.begin(), actions.end());
        }
        ASSERT_EQ(all.size(), c.actions.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i].kind, c.actions[i].kind) << i;
            EXPECT_NEAR(all[i].offset_secs, c.actions[i].offset_secs, 1e-9) << i;
        }
        ASSERT_EQ(store->plays.size(), c.plays.size());
        for (std::size_t i = 0; i < c.plays.size(); ++i) EXPECT_NEAR(store->plays[i], c.plays[i], 1e-9);
        EXPECT_EQ(store->cue_list[0].finished, c.finished_after);
    }
}

TEST(TimecodeTrigger, LoopWatchesRunningClocksOnly) {
    runtime::ManualClock clock;
    runtime::UiExecutor ex{clock};
    auto store = std::make_shared<StoreDouble>();
    store->sources.push_back({.id = "cued", .kind = TimecodeKind::Output, .control = TimecodeControl::CueTriggered});
    store->cue_list.push_back({"c", "cued", core::Duration::from_secs(60), false});
    store->sources[0].kind = TimecodeKind::Output;
    store->sources[0].control = TimecodeControl::Remote;
    sync_timecode_registries(store->sources);
    EXPECT_EQ(watched_sources(store->sources).size(), 1u);  // a cue-triggered output never triggers

    auto loop = ex.spawn(timecode_trigger_loop(store));
    runtime::testing::advance(ex, clock, 50ms);
    EXPECT_TRUE(store->plays.empty());
    timecode_start("tc", core::Duration::from_millis(62'000));  // starts inside the cue's span
    timecode_start("cued", core::Duration::from_secs(62));
    runtime::testing::advance(ex, clock, 20ms);
    ASSERT_EQ(store->plays.size(), 1u);
    EXPECT_NEAR(store->plays[0], 0.2, 0.01);
    EXPECT_TRUE(store->cue_list[0].finished);
    EXPECT_FALSE(store->cue_list[1].finished);
    timecode_stop("tc");
    runtime::testing::advance(ex, clock, 20ms);
    EXPECT_EQ(store->stops, 1);
    EXPECT_FALSE(store->cue_list[0].finished);
    sync_timecode_registries({});
}

}  // namespace
}  // namespace tolvane::engine::timecode
