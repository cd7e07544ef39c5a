// The timecode trigger's rules as one table of tick sequences, on a store double and the UI
// executor's virtual clock.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/events/main_window_post.hpp"
#include "engine/timecode/artnet_input.hpp"
#include "engine/timecode/artnet_packet.hpp"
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
    // Largest gap, in frames, between the expected and the seen position that still counts as
    // running on.
    std::int64_t threshold = 3;
    std::vector<double> plays;  // start fractions
    int stops = 0;

    std::vector<TimecodeSource> timecode_sources() const override { return sources; }
    std::vector<TriggerCueView> cues() const override { return cue_list; }
    std::int64_t timecode_seek_frames() const override { return threshold; }
    // One flag serves the whole store whatever id is asked for, so a test must not have two cues
    // live at once.
    bool cue_is_live(std::string_view) const override { return live; }
    core::Duration cue_live_length(std::string_view) const override { return live ? length : core::Duration{}; }
    core::Duration cue_total_duration(std::size_t) const override { return length; }
    // A wrong index throws from at() instead of writing outside the list.
    void set_finished(std::size_t index, bool finished) override { cue_list.at(index).finished = finished; }
    std::optional<std::size_t> find_cue_index(std::string_view id) const override {
        for (std::size_t i = 0; i < cue_list.size(); ++i) {
            if (cue_list[i].id == id) return i;
        }
        return std::nullopt;
    }
    // The index is ignored and stops are only counted. Clearing the live flag lets the next tick
    // see the cue as stopped.
    runtime::Task<> stop_cue_by_id(std::size_t) override {
        ++stops;
        live = false;
        co_return;
    }
    // Setting the live flag is what makes later ticks treat the cue as playing and ask for its
    // length.
    runtime::Task<> start_cue_play(std::size_t, double fraction) override {
        plays.push_back(fraction);
        live = true;
        co_return;
    }
};

// One trigger tick: the frame the source shows, or none when it isn't running, and the seconds
// since the tick before. The default 0.04 s is one frame at 25 fps.
struct Step {
    std::optional<std::int64_t> frame;
    double elapsed = 0.04;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    // Expected actions over the whole sequence, in order. An action's offset is in seconds into
    // the cue, while the plays below are fractions of its length: 2.0 s of 10 s is 0.2.
    std::vector<TriggerAction> actions;
    std::vector<double> plays;
    bool finished_after = false;
    core::Duration length = core::Duration::from_secs(10);
    // Makes the cue live before the first tick without a Play from the trigger, so the trigger
    // must not treat it as its own.
    bool started_by_hand = false;
};

// Both ends are included: run(1498, 1502) is five ticks. An elapsed time other than 0.04 changes
// how long the ticks take, not the frames they visit.
std::vector<Step> run(std::int64_t from, std::int64_t to, double elapsed = 0.04) {
    std::vector<Step> steps;
    for (std::int64_t f = from; f <= to; ++f) steps.push_back({f, elapsed});
    return steps;
}

// A sender jumping between two frames `times` times, 68 jumps a second.
std::vector<Step> back_and_forth(std::int64_t a, std::int64_t b, int times) {
    std::vector<Step> steps;
    // Even steps give a, so an odd count ends on a. With 61 steps the last comes 60/68 = 0.88 s
    // after the first, still inside the 1 s hold.
    for (int i = 0; i < times; ++i) steps.push_back({i % 2 == 0 ? a : b, 1.0 / 68});
    return steps;
}

// Takes the left side by value, so it can be extended and returned while the caller's sequence
// stays as it was.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TimecodeTrigger, Rules) {
    // Worked numbers for the less obvious rows. From 1490, 0.4 s should lead to 1500: seeing 1503
    // is 3 off and counts as running through, while 1504 is 4 off and chases at (1504 - 1500) / 25
    // = 0.16 s. Jumps meant to stop the cue carry 1.0 s so that the hold is already over. In the
    // delayed chase, 0.04 s plus 20 ticks of 0.05 s passes 1 s at frame 1720, and (1720 - 1500) /
    // 25 gives the 8.8.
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
        // Carried through all ticks of a case, since telling a jump from a run needs the tick
        // before. A fresh one per case keeps the rows independent.
        TriggerState state;
        std::vector<TriggerAction> all;
        for (const Step& step : c.steps) {
            const auto actions = decide_trigger_tick(state, {{"tc", TimecodeFps::Fps25, step.frame}}, step.elapsed, *store);
            // Actions must be applied and run before the next decision, which reads the live and
            // finished flags they change.
            apply_trigger_actions(actions, store, ex);
            ex.run_ready();
            all.insert(all.end(), actions.begin(), actions.end());
        }
        // Has to be fatal, because the loop below uses the same index for both lists.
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

// Two Art-Net senders 10 minutes apart take turns in bursts of 1.5 s for a minute, on a source
// that freewheels 2 s, with its cue at 60 s in the first sender's time. On a virtual clock: each
// 40 ms a packet of the sender whose turn it is, then a trigger tick on the frame the source shows.
struct TwoSenders {
    std::optional<std::int64_t> second_from;  // the second sender's first frame; none: one sender
    // In seconds. The default lies far past the simulated minute, so the first sender keeps going.
    double first_stops_at = 1e9;              // the first sender falls silent for good
};
struct TwoSendersOutcome {
    std::size_t plays = 0;
    int stops = 0;
    std::vector<std::string> notices;
    std::uint64_t ignored = 0;
    std::int64_t last_frame = 0;  // the source's at the end
};
TwoSendersOutcome run_two_senders(const TwoSenders& setup) {
    const std::vector<TimecodeSource> sources{{.id = "tc", .name = "Stage", .fps = TimecodeFps::Fps25,
                                               .kind = TimecodeKind::Input, .host = "Art-Net",
                                               .freewheel = core::Duration::from_secs(2)}};
    sync_timecode_registries(sources);
    auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    // Must be in place before the first packet, or notices posted during the run wouldn't reach
    // the channel read at the end.
    set_main_window_sender(std::move(tx));
    runtime::ManualClock clock;
    runtime::UiExecutor ex{clock};
    auto store = std::make_shared<StoreDouble>();
    // Long enough that the cue, due at 4 s into the run, can't reach its end within the minute. A
    // stop can then come only from the source.
    store->length = core::Duration::from_secs(120);
    TriggerState state;
    ArtnetReceiver receiver;
    const ClockHandle tc = find_timecode_clock("tc");
    constexpr std::uint64_t tick_ns = 40'000'000;
    std::optional<std::uint64_t> taken_ns;  // when the source last took a packet
    std::int64_t taken_frame = 0;
    for (std::uint64_t now = 0; now < 60'000'000'000; now += tick_ns) {
        // Turns alternate by 1.5 s slots, with the even ones going to the first sender. With no
        // second sender every slot is the first's.
        const bool first_turn = (now / 1'500'000'000) % 2 == 0 || !setup.second_from;
        // Counts on through both senders' silences, so each comes back at the frame its own time
        // has reached. The last tick is 1499.
        const std::int64_t frame = static_cast<std::int64_t>(now / tick_ns);
        std::optional<std::pair<const char*, std::int64_t>> packet;
        const bool first_sends = static_cast<double>(now) / 1e9 < setup.first_stops_at;
        if (first_turn && first_sends) packet.emplace("10.0.0.1", 1400 + frame);
        else if (!first_turn) packet.emplace("10.0.0.2", *setup.second_from + frame);
        if (packet) {
            const auto p = encode_artnet_frame(packet->second, TimecodeFps::Fps25);
            receiver.handle_datagram(p, packet->first, 6454, now);
            // The anchor standing at the packet's frame shows that the source took it. The senders
            // are 15000 frames apart and each keeps advancing, so an ignored packet can't match by
            // chance.
            if (tc->read_anchor().frame == packet->second) {
                taken_ns = now;
                taken_frame = packet->second;
            }
        }
        // What the source shows: the last frame taken, run on while it freewheels.
        std::optional<std::int64_t> shown;
        // The 2 s freewheel outlasts the other sender's 1.5 s turn, so the source keeps showing
        // frames until the first sender returns. After a longer silence it shows none, which the
        // trigger takes as a stopped source.
        if (taken_ns && now - *taken_ns <= tc->freewheel_ns)
            shown = taken_frame + static_cast<std::int64_t>((now - *taken_ns) / tick_ns);
        apply_trigger_actions(decide_trigger_tick(state, {{"tc", TimecodeFps::Fps25, shown}}, 0.04, *store), store, ex);
        ex.run_ready();
    }
    // Reads the clock's counters before the registries are emptied below.
    TwoSendersOutcome out{store->plays.size(), store->stops, {}, clock_ignored_packets(*tc), tc->read_anchor().frame};
    while (auto e = rx.try_recv())
        if (const auto* notice = std::get_if<NoticeEvent>(&*e)) out.notices.push_back(notice->text);
    // The sender and the registries are shared beyond this function, so both are reset for the
    // next run.
    set_main_window_sender(std::nullopt);
    sync_timecode_registries({});
    return out;
}

TEST(TimecodeTrigger, TwoSendersTakingTurnsStartTheCueOnceAndTheSecondIsNamedOnce) {
    const auto two = run_two_senders({.second_from = 1400 + 10 * 60 * 25});
    EXPECT_EQ(two.plays, 1u) << "the source followed the second sender's turns";
    EXPECT_EQ(two.stops, 0);
    const std::vector<std::string> named_once{"timecode source Stage: a second sender at 10.0.0.2 is ignored"};
    EXPECT_EQ(two.notices, named_once);
    // A turn is 37.5 ticks long. The second sender's first turn covers ticks 38 to 74, which is 37
    // packets, and the first sender gets the other 38 of each 75.
    EXPECT_EQ(two.ignored, 20u * 37) << "every packet of the second sender's 20 turns counted";

    const auto one = run_two_senders({});
    EXPECT_EQ(one.plays, 1u);
    EXPECT_EQ(one.stops, 0);
    EXPECT_TRUE(one.notices.empty()) << "one sender: nothing to say";
    EXPECT_EQ(one.ignored, 0u);

    // The first sender goes for good at 10 s: the source freewheels 2 s and stops, and so does the
    // cue; the second sender takes the source over at its next turn, far from the cue's time.
    const auto handed = run_two_senders({.second_from = 1400 + 10 * 60 * 25, .first_stops_at = 10.0});
    // The last packet of the first sender comes at 9.96 s, so the source still shows frames
    // through the second sender's turn from 10.5 s and goes blank at 12 s. The takeover follows at
    // 13.5 s, at frames far beyond the cue's span, so no second play results.
    EXPECT_EQ(handed.plays, 1u);
    EXPECT_EQ(handed.stops, 1);
    EXPECT_EQ(handed.last_frame, 1400 + 10 * 60 * 25 + 1499) << "the second sender's last packet";
    EXPECT_EQ(handed.notices, named_once);
}

TEST(TimecodeTrigger, LoopWatchesRunningClocksOnly) {
    runtime::ManualClock clock;
    runtime::UiExecutor ex{clock};
    auto store = std::make_shared<StoreDouble>();
    store->sources.push_back({.id = "cued", .kind = TimecodeKind::Output, .control = TimecodeControl::CueTriggered});
    store->cue_list.push_back({"c", "cued", core::Duration::from_secs(60), false});
    // The default source is an input. As a remote-controlled output it can be run by
    // timecode_start, with no packets needed.
    store->sources[0].kind = TimecodeKind::Output;
    store->sources[0].control = TimecodeControl::Remote;
    sync_timecode_registries(store->sources);
    EXPECT_EQ(watched_sources(store->sources).size(), 1u);  // a cue-triggered output never triggers

    auto loop = ex.spawn(timecode_trigger_loop(store));
    runtime::testing::advance(ex, clock, 50ms);
    // The loop is already ticking, but with no clock started there is no frame to trigger on.
    EXPECT_TRUE(store->plays.empty());
    timecode_start("tc", core::Duration::from_millis(62'000));  // starts inside the cue's span
    // This clock also stands 2 s into its own cue's span. The single play and the unset flag of
    // cue 1 below show that it is passed over.
    timecode_start("cued", core::Duration::from_secs(62));
    runtime::testing::advance(ex, clock, 20ms);
    ASSERT_EQ(store->plays.size(), 1u);
    // 62 s is 2 s into a 10 s cue, hence 0.2. The tolerance allows 0.1 s for the clock running on
    // before the tick reads it.
    EXPECT_NEAR(store->plays[0], 0.2, 0.01);
    EXPECT_TRUE(store->cue_list[0].finished);
    EXPECT_FALSE(store->cue_list[1].finished);
    timecode_stop("tc");
    runtime::testing::advance(ex, clock, 20ms);
    // The stop comes well within the hold after the start: a source that ends isn't held back the
    // way a jump is. It also clears finished, so the cue can fire again.
    EXPECT_EQ(store->stops, 1);
    EXPECT_FALSE(store->cue_list[0].finished);
    sync_timecode_registries({});
}

}  // namespace
}  // namespace tolvane::engine::timecode
