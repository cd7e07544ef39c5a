// The mixer's timecode stage: levels per device format, list updates, channel ranges, the
// instant each sample is generated for, and the meters while no track plays.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "alloc_guard.hpp"
#include "mixer_harness.hpp"

namespace tolvane::engine::playback {
namespace {

using timecode::TimecodeFps;

timecode::ClockHandle running_clock(TimecodeFps fps = TimecodeFps::Fps25) {
    auto clock = std::make_shared<timecode::TimecodeClock>(fps, 0);
    timecode::clock_set_position(*clock, 90000, 0);
    return clock;
}

LtcOutput entry(timecode::ClockHandle clock, std::uint64_t first, std::uint64_t count, std::uint32_t rate = 48000) {
    return LtcOutput{std::move(clock), first, count, TimecodeFps::Fps25, timecode::make_ltc_generator(TimecodeFps::Fps25, rate, 2)};
}

SetTimecodeOutputs list_of(std::vector<LtcOutput> entries) { return SetTimecodeOutputs{std::move(entries)}; }

// The distinct values of one channel over the second half of a 0.2 s render (after the wait for a
// frame change).
template <class Format>
std::set<long long> channel_values(test::Mixer& m, std::uint64_t channel) {
    const auto device = m.render<Format>(9600);
    std::set<long long> values;
    for (std::size_t f = 4800; f < 9600; ++f) values.insert(static_cast<long long>(device[f * m.channels + channel]));
    return values;
}

TEST(LtcStage, LevelPerDeviceFormatOnASilentChannel) {
    const auto check = [](auto format, std::set<long long> expected) {
        using Format = decltype(format);
        test::Mixer m(2);
        m.send(list_of({entry(running_clock(), 0, 1)}));
        EXPECT_EQ(channel_values<Format>(m, 0), expected) << static_cast<int>(Format::format);
    };
    check(FormatI16{}, {-8191, 8191});
    check(FormatI32{}, {-536870912, 536870912});
    check(FormatI24{}, {-2097151, 2097151});
    check(FormatI8{}, {-31, 31});
    check(FormatU8{}, {128 - 31, 128 + 31});

    test::Mixer m(2);
    m.send(list_of({entry(running_clock(), 0, 1)}));
    const auto device = m.render<FormatF32>(9600);
    for (std::size_t f = 4800; f < 9600; ++f) {
        ASSERT_EQ(std::abs(device[f * 2]), 0.25f);
        ASSERT_EQ(device[f * 2 + 1], 0.0f);
    }
    EXPECT_EQ(m.meters.take(0), 0.25f);  // metered with no track playing
    EXPECT_EQ(m.meters.take(1), 0.0f);
}

TEST(LtcStage, ProgramAudioAndTimecodeAreSummed) {
    test::Mixer m(2);
    test::TrackOptions half;
    half.sample = [](std::uint64_t, std::uint64_t) { return 0.5f; };
    m.add(half);
    m.send(list_of({entry(running_clock(), 0, 1)}));
    const auto device = m.render<FormatF32>(9600);
    std::set<float> values;
    for (std::size_t f = 4800; f < 9600; ++f) values.insert(device[f * 2]);
    EXPECT_EQ(values, (std::set<float>{0.25f, 0.75f}));
}

TEST(LtcStage, ChannelRangesAreCutAtTheDevice) {
    test::Mixer m(2);
    m.send(list_of({entry(running_clock(), 3, 1), entry(running_clock(), 1, 2)}));
    const auto device = m.render<FormatF32>(9600);
    EXPECT_EQ(m.state.ltc_outputs[0].generator.position, 80.0);  // skipped: never advanced
    EXPECT_FALSE(m.state.ltc_outputs[0].generator.pending_start);
    for (std::size_t f = 4800; f < 9600; ++f) {
        ASSERT_EQ(device[f * 2], 0.0f);
        ASSERT_EQ(std::abs(device[f * 2 + 1]), 0.25f);
    }
}

TEST(LtcStage, UpdatesKeepUnchangedEntriesRunning) {
    test::Mixer m(4);
    const auto clock = running_clock();
    m.send(list_of({entry(clock, 0, 1)}));
    m.render<FormatF32>(4800);
    ASSERT_TRUE(m.state.ltc_outputs[0].generator.started);
    // Where the first word began depends on the real instant of the render against the clock's
    // anchor; carry on to the middle of a word, so that the one sample below never starts one.
    for (int i = 0; i < 1920 && std::abs(m.state.ltc_outputs[0].generator.position - 40.0) > 1.0; ++i)
        m.render<FormatF32>(1);
    const timecode::LtcGenerator before = m.state.ltc_outputs[0].generator;
    ASSERT_NEAR(before.position, 40.0, 1.0) << "never reached the middle of a word";

    // Adding a second entry: the first carries on mid-word.
    m.send(list_of({entry(clock, 0, 1), entry(clock, 2, 2)}));
    m.render<FormatF32>(1);
    EXPECT_TRUE(m.state.ltc_outputs[0].generator.started);
    EXPECT_EQ(m.state.ltc_outputs[0].generator.last_frame, before.last_frame);
    EXPECT_FALSE(m.state.ltc_outputs[1].generator.started);

    // Moving the first entry's channel starts it afresh.
    m.send(list_of({entry(clock, 1, 1), entry(clock, 2, 2)}));
    m.render<FormatF32>(1);
    EXPECT_FALSE(m.state.ltc_outputs[0].generator.started);
    EXPECT_TRUE(m.state.ltc_outputs[1].generator.last_frame.has_value() ||
                m.state.ltc_outputs[1].generator.pending_start.has_value());
    EXPECT_EQ(m.release_retired(), 2);  // the replaced lists, never freed on the audio thread
}

TEST(LtcStage, ReadsTheClockAtPlaybackTimePlusHalfAFrame) {
    // A 25 fps clock at frame 0 from instant 0: frame 24 until 0.96 s, 25 from 1.0 s. Read at
    // 0.97 s, the half frame (20 ms) alone gives 24 (0.99 s); 10 ms of latency more gives 25.
    auto clock = std::make_shared<timecode::TimecodeClock>(TimecodeFps::Fps25, 0);
    clock->write_anchor({0, 0, 0});
    clock->running = true;
    for (const auto& [latency, expected] : {std::pair<std::uint64_t, std::int64_t>{0, 24}, {10'000'000, 25}}) {
        LtcOutputList list{entry(clock, 0, 1)};
        std::vector<float> device(2), mix(2);
        run_ltc_stage<FormatF32>(device, mix, list, 1, 48000, latency, 970'000'000);
        EXPECT_EQ(list[0].generator.pending_start, expected) << latency;
    }
    // The frame's own offset in the block: 20833 ns per sample, so frame 25 arrives at sample
    // 481 of a block read at 0.97 s (480 samples are 9,999,840 ns).
    LtcOutputList list{entry(clock, 0, 1)};
    std::vector<float> device(481), mix(481);
    run_ltc_stage<FormatF32>(device, mix, list, 1, 48000, 0, 970'000'000);
    EXPECT_FALSE(list[0].generator.started);
    list = {entry(clock, 0, 1)};
    device.resize(482);
    mix.resize(482);
    run_ltc_stage<FormatF32>(device, mix, list, 1, 48000, 0, 970'000'000);
    EXPECT_TRUE(list[0].generator.started);
    EXPECT_EQ(list[0].generator.last_frame, 25);

    // Freewheel of 2 s with the last update 3 s before the sample: not running, silent.
    auto input = std::make_shared<timecode::TimecodeClock>(TimecodeFps::Fps25, 2'000'000'000);
    input->write_anchor({0, 0, 0});
    input->running = true;
    LtcOutputList silent{entry(input, 0, 1)};
    std::vector<float> out(4800), meter(4800);
    run_ltc_stage<FormatF32>(out, meter, silent, 1, 48000, 0, 3'000'000'000);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), 4800);
    EXPECT_FALSE(silent[0].generator.pending_start);
}

TEST(LtcStage, NeverAllocatesInTheCallback) {
    test::Mixer m(2);
    m.send(list_of({entry(running_clock(), 0, 2)}));
    m.render<FormatF32>(512);  // applies the list and sizes the scratch buffers
    std::vector<float> device(512 * 2);
    const int before = tolvane::test::audio_thread_heap_calls.load();
    for (int block = 0; block < 20; ++block) {
        if (block == 10) {
            ASSERT_TRUE(m.commands.try_push(list_of({entry(running_clock(), 0, 2)})));
        }
        tolvane::test::AudioThreadScope audio_thread;
        render_block<FormatF32>(device, m.state, 2, 48000, m.links());
    }
    EXPECT_EQ(tolvane::test::audio_thread_heap_calls.load(), before);
}

}  // namespace
}  // namespace tolvane::engine::playback
