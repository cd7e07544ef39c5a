// Frame labels and text, the shared clock (extrapolation, freewheel, owner rule, registry) and the
// anchor under concurrent writers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/timecode/clock.hpp"

namespace tolvane::engine::timecode {
namespace {

TEST(TimecodeText, FrameSplitAtEveryRate) {
    struct Case {
        std::int64_t frame;
        TimecodeFps fps;
        const char* text;
    };
    const Case cases[] = {
        {0, TimecodeFps::Fps2997Df, "00:00:00;00"},       {1799, TimecodeFps::Fps2997Df, "00:00:59;29"},
        {1800, TimecodeFps::Fps2997Df, "00:01:00;02"},    {17982, TimecodeFps::Fps2997Df, "00:10:00;00"},
        {2589407, TimecodeFps::Fps2997Df, "23:59:59;29"}, {2589408, TimecodeFps::Fps2997Df, "00:00:00;00"},
        {-1, TimecodeFps::Fps2997Df, "23:59:59;29"},      {2073599, TimecodeFps::Fps24, "23:59:59:23"},
        {2160000, TimecodeFps::Fps25, "00:00:00:00"},     {-1, TimecodeFps::Fps25, "23:59:59:24"},
        {900000, TimecodeFps::Fps25, "10:00:00:00"},      {1080000, TimecodeFps::Fps30, "10:00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(format_timecode_text(c.frame, nominal_rate(c.fps), is_drop_frame(c.fps)), c.text);
    }
}

TEST(TimecodeText, LabelsCountBackToTheirFrames) {
    for (const TimecodeFps fps : {TimecodeFps::Fps24, TimecodeFps::Fps25, TimecodeFps::Fps2997Df, TimecodeFps::Fps30}) {
        for (std::int64_t f = 0; f < frames_per_day(fps); f += 7) {
            ASSERT_EQ(frame_from_label(split_frame(f, fps), fps), f) << fps_index(fps);
        }
    }
    // Labels that drop-frame counting skips do not exist; every tenth minute keeps them.
    EXPECT_EQ(frame_from_label({0, 1, 0, 0}, TimecodeFps::Fps2997Df), std::nullopt);
    EXPECT_EQ(frame_from_label({0, 1, 0, 1}, TimecodeFps::Fps2997Df), std::nullopt);
    EXPECT_EQ(frame_from_label({0, 1, 0, 2}, TimecodeFps::Fps2997Df), 1800);
    EXPECT_EQ(frame_from_label({0, 10, 0, 0}, TimecodeFps::Fps2997Df), 17982);
    EXPECT_EQ(frame_from_label({0, 0, 0, 25}, TimecodeFps::Fps25), std::nullopt);
    EXPECT_EQ(frame_from_label({24, 0, 0, 0}, TimecodeFps::Fps25), std::nullopt);
}

TEST(TimecodeClock, ExtrapolatesFromItsAnchor) {
    TimecodeClock clock(TimecodeFps::Fps2997Df, 0);
    EXPECT_EQ(clock_current_frame(clock), std::nullopt);  // never started
    clock_set_position(clock, 0, 0);
    const std::uint64_t t0 = clock.read_anchor().mono_ns;
    EXPECT_EQ(clock_frame_at(clock, t0 + 1001ull * 1'000'000'000), 30000);
    EXPECT_EQ(clock_frame_at(clock, t0 - 5), 0);  // before the anchor counts as no time elapsed

    TimecodeClock late(TimecodeFps::Fps25, 0);
    clock_set_position(late, 100, 400'000'000);  // valid 0.4 s ago: 10 frames on at the call
    const std::uint64_t called = late.last_update_ns.load();
    const ClockAnchor anchor = late.read_anchor();
    EXPECT_EQ(anchor.mono_ns, called > 400'000'000 ? called - 400'000'000 : 0);  // never before the time base
    EXPECT_EQ(clock_frame_at(late, anchor.mono_ns + 400'000'000), 110);
}

TEST(TimecodeClock, FreewheelLimitOfInputs) {
    TimecodeSource input{.id = "in", .kind = TimecodeKind::Input};
    const std::pair<core::Duration, std::uint64_t> cases[] = {
        {core::Duration{}, 100'000'000},
        {core::Duration::from_millis(50), 100'000'000},
        {core::Duration::from_millis(100), 100'000'000},
        {core::Duration::from_secs(2), 2'000'000'000},
    };
    for (const auto& [freewheel, limit] : cases) {
        input.freewheel = freewheel;
        EXPECT_EQ(freewheel_limit(input), limit);
    }
    EXPECT_EQ(freewheel_limit({.id = "out", .kind = TimecodeKind::Output, .freewheel = core::Duration::from_secs(2)}), 0u);

    TimecodeClock in(TimecodeFps::Fps25, 100'000'000);
    TimecodeClock out(TimecodeFps::Fps25, 0);
    clock_set_position(in, 0, 0);
    clock_set_position(out, 0, 0);
    const std::uint64_t later = in.last_update_ns.load() + 150'000'000;
    EXPECT_EQ(clock_frame_at(in, later), std::nullopt);
    EXPECT_EQ(clock_frame_at(out, out.last_update_ns.load() + 150'000'000), 3);
    clock_set_position(in, 0, 0);  // the next update brings it back
    EXPECT_NE(clock_current_frame(in), std::nullopt);
}

TEST(TimecodeClock, DisplayTextShowsTheCountingFrameOrAPlaceholder) {
    struct Case {
        TimecodeFps fps;
        std::int64_t frame;   // where the clock was set
        bool stopped;         // stopped after it was set
        std::uint64_t later;  // ns after the anchor when read
        const char* text;
    };
    const Case cases[] = {
        {TimecodeFps::Fps25, 90000, false, 0, "01:00:00:00"},
        {TimecodeFps::Fps25, 0, false, 0, "00:00:00:00"},  // running at zero is a time, not idle
        {TimecodeFps::Fps25, 0, false, 1'000'000'000, "00:00:01:00"},
        {TimecodeFps::Fps2997Df, 1800, false, 0, "00:01:00;02"},
        {TimecodeFps::Fps2997Df, 17982, false, 0, "00:10:00;00"},
        {TimecodeFps::Fps24, 2073600, false, 0, "00:00:00:00"},  // a whole day wraps
        {TimecodeFps::Fps2997Df, 1800, true, 0, "--:--:--;--"},
        {TimecodeFps::Fps30, 1800, true, 0, "--:--:--:--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TimecodeClock clock(c.fps, 0);
        clock_set_position(clock, c.frame, 0);
        if (c.stopped) clock.running.store(false);
        EXPECT_EQ(clock_display_text(&clock, clock.read_anchor().mono_ns + c.later), c.text);
    }
    EXPECT_EQ(clock_display_text(nullptr, 0), "--:--:--:--");

    // An input past its freewheel limit reads as stopped, keeping its drop-frame separator.
    TimecodeClock input(TimecodeFps::Fps2997Df, 100'000'000);
    clock_set_position(input, 0, 0);
    EXPECT_EQ(clock_display_text(&input, input.last_update_ns.load() + 150'000'000), "--:--:--;--");
}

TEST(TimecodeClock, PublishedAnchorKeptWhileSteady) {
    TimecodeClock clock(TimecodeFps::Fps25, 0);
    EXPECT_EQ(clock_published_anchor(clock), std::nullopt);
    clock_set_position(clock, 1000, 0);
    const auto first = clock_published_anchor(clock);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frame, 1000);
    const ClockAnchor a = clock.read_anchor();
    clock.write_anchor({a.frame + 25, a.mono_ns + 1'000'000'000, a.unix_ms + 1000});  // one second on, steady
    EXPECT_EQ(clock_published_anchor(clock), first);
    clock.write_anchor({a.frame + 50, a.mono_ns + 1'000'000'000, a.unix_ms + 1000});  // a jump
    EXPECT_EQ(clock_published_anchor(clock)->frame, 1050);
}

class TimecodeRegistry : public ::testing::Test {
protected:
    void TearDown() override { sync_timecode_registries({}); }
    std::vector<TimecodeSource> sources{
        {.id = "out", .name = "Out", .fps = TimecodeFps::Fps25, .kind = TimecodeKind::Output, .midi = "synth"},
        {.id = "art", .name = "Art", .fps = TimecodeFps::Fps30, .kind = TimecodeKind::Input, .host = "Art-Net"},
        {.id = "mtc", .kind = TimecodeKind::Input, .host = "MIDI", .device = "keys"},
        {.id = "net", .kind = TimecodeKind::Output, .artnet = true, .artnetiface = "eth0"},
    };
};

TEST_F(TimecodeRegistry, RebuildKeepsClocksOfUnchangedSources) {
    sync_timecode_registries(sources);
    const ClockHandle out = find_timecode_clock("out");
    ASSERT_TRUE(out);
    timecode_start("out", core::Duration::from_millis(1500));
    EXPECT_EQ(out->read_anchor().frame, 38);  // 1.5 s × 25, half away from zero

    sources[0].name = "Renamed";
    sync_timecode_registries(sources);
    EXPECT_EQ(find_timecode_clock("out"), out);  // rename keeps the clock and its state
    EXPECT_TRUE(out->running.load());

    sources[0].fps = TimecodeFps::Fps24;
    sync_timecode_registries(sources);
    const ClockHandle replaced = find_timecode_clock("out");
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced, out);  // a rate change replaces it with a stopped clock
    EXPECT_FALSE(replaced->running.load());
    EXPECT_TRUE(out->running.load());  // holders of the old clock keep it

    EXPECT_EQ(artnet_input_sources(), std::vector<std::string>{"art"});
    EXPECT_EQ(artnet_output_sources(), (std::vector<SourceRoute>{{"net", "eth0"}}));
    EXPECT_EQ(*mtc_output_routes(), (std::vector<SourceRoute>{{"out", "synth"}}));
    EXPECT_EQ(*mtc_input_routes(), (std::vector<SourceRoute>{{"mtc", "keys"}}));

    sources.erase(sources.begin());
    sync_timecode_registries(sources);
    EXPECT_FALSE(find_timecode_clock("out"));
    EXPECT_TRUE(mtc_output_routes()->empty());
    timecode_start("out", core::Duration::from_secs(1));  // no clock: nothing happens
}

TEST_F(TimecodeRegistry, OwnerRule) {
    sync_timecode_registries(sources);
    const ClockHandle clock = find_timecode_clock("out");
    start_cue_timecode("out", "A", 100);
    EXPECT_TRUE(clock_owned_by_other(*clock, "B"));
    EXPECT_FALSE(clock_owned_by_other(*clock, "A"));

    start_cue_timecode("out", "B", 500);  // refused: A owns the running clock
    EXPECT_TRUE(clock_ignores_cue(*clock, "B"));
    EXPECT_EQ(clock->read_anchor().frame, 100);

    stop_cue_timecode("out", "B");  // B leaves the ignored set; A's clock runs on
    EXPECT_FALSE(clock_ignores_cue(*clock, "B"));
    EXPECT_TRUE(clock->running.load());

    stop_cue_timecode("out", "A");
    EXPECT_FALSE(clock->running.load());
    EXPECT_FALSE(clock_owned_by_other(*clock, "B"));  // a stopped clock is owned by nobody

    // A remote start takes the clock from its owner: the next cue to stop stops it.
    start_cue_timecode("out", "A", 0);
    timecode_start("out", core::Duration::from_secs(2));
    EXPECT_FALSE(clock_owned_by_other(*clock, "B"));
    stop_cue_timecode("out", "B");
    EXPECT_FALSE(clock->running.load());
}

// Writers (an input and a cue start, say) race on one clock while readers check that every
// anchor they read is one a writer wrote whole: frame and time always belong together.
TEST(TimecodeClock, ConcurrentWritersNeverTearTheAnchor) {
    TimecodeClock clock(TimecodeFps::Fps25, 0);
    std::atomic<bool> stop{false};
    std::atomic<long> torn{0}, reads{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([&, w] {
            for (std::uint64_t i = 1; !stop.load(std::memory_order_relaxed); ++i) {
                const std::int64_t frame = static_cast<std::int64_t>((i << 2) | static_cast<std::uint64_t>(w));
                clock.write_anchor({frame, static_cast<std::uint64_t>(frame) * 3 + 1, static_cast<std::uint64_t>(frame) * 5});
                if (i % 8 == 0) std::this_thread::yield();  // leave readers a window now and then
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                const ClockAnchor a = clock.read_anchor();
                if (a.frame != 0 && (a.mono_ns != static_cast<std::uint64_t>(a.frame) * 3 + 1 ||
                                     a.unix_ms != static_cast<std::uint64_t>(a.frame) * 5)) {
                    torn.fetch_add(1);
                }
                reads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 100);
    EXPECT_EQ(clock.seq.load() % 2, 0u);
}

}  // namespace
}  // namespace tolvane::engine::timecode
