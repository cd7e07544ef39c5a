// The "mtc-out" tick on an injected clock: full frames on start and jumps, quarter frames as the
// position advances, refusals and recovery.
#include <gtest/gtest.h>

#include "engine/timecode/mtc_messages.hpp"
#include "recording_midi_sender.hpp"

namespace tolvane::engine::timecode {
namespace {

using Bytes = std::vector<std::uint8_t>;

class MtcOutput : public ::testing::Test {
protected:
    void SetUp() override {
        sync_timecode_registries(sources);
        clock = find_timecode_clock("out");
        state.next_report_ns = ~std::uint64_t{0};
    }
    void TearDown() override { sync_timecode_registries({}); }

    // Starts the clock at a frame and returns the instant of that frame on the time base.
    std::uint64_t start_at(std::int64_t frame) {
        clock_set_position(*clock, frame, 0);
        return clock->read_anchor().mono_ns;
    }
    std::vector<Bytes> tick(std::uint64_t now) {
        mtc_output_tick(state, *mtc_output_routes(), now, sender);
        return sender.take();
    }

    std::vector<TimecodeSource> sources{{.id = "out", .fps = TimecodeFps::Fps25, .kind = TimecodeKind::Output, .midi = "synth"}};
    ClockHandle clock;
    MtcOutputState state;
    test::RecordingMidiSender sender;
};

constexpr std::uint64_t quarter_ns = 10'000'000;  // a quarter of a frame at 25 fps

TEST_F(MtcOutput, FullFrameThenQuarterFrames) {
    const std::uint64_t t0 = start_at(90000);  // 01:00:00:00
    EXPECT_EQ(tick(t0), (std::vector<Bytes>{{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0, 0, 0, 0xF7}}));
    EXPECT_TRUE(tick(t0 + quarter_ns / 2).empty());  // the same count sends nothing
    EXPECT_EQ(tick(t0 + quarter_ns), (std::vector<Bytes>{{0xF1, 0x10}}));
    // Three quarters later: pieces 2, 3 and 4 in order.
    EXPECT_EQ(tick(t0 + 4 * quarter_ns), (std::vector<Bytes>{{0xF1, 0x20}, {0xF1, 0x30}, {0xF1, 0x40}}));
    // Eight quarters in: frame 90,002 begins a new cycle at piece 0.
    tick(t0 + 7 * quarter_ns);
    EXPECT_EQ(tick(t0 + 8 * quarter_ns), (std::vector<Bytes>{{0xF1, 0x02}}));  // frames 2: 01:00:00:02
    // More than a frame behind: one full frame instead of a burst.
    EXPECT_EQ(tick(t0 + 20 * quarter_ns).size(), 1u);
    EXPECT_EQ(sender.attempts.size(), 0u);
}

TEST_F(MtcOutput, JumpsStopsAndRefusals) {
    std::uint64_t t0 = start_at(1000);
    tick(t0);
    tick(t0 + 2 * quarter_ns);
    // Moved back a frame while running: a full frame, not quarter frames.
    t0 = start_at(999);
    auto sent = tick(t0);
    ASSERT_EQ(sent.size(), 1u);
    const auto full = mtc_full_frame(999, TimecodeFps::Fps25);
    EXPECT_EQ(sent[0], Bytes(full.begin(), full.end()));

    // Stopped: the entry goes, and the next start sends a full frame again.
    timecode_stop("out");
    EXPECT_TRUE(tick(t0 + quarter_ns).empty());
    EXPECT_TRUE(state.last_sent.empty());
    EXPECT_TRUE(state.idle);

    // A device that refuses: remembered once; a handed-over send clears it.
    sender.refuse = true;
    t0 = start_at(5000);
    tick(t0);
    EXPECT_TRUE(state.unavailable.contains("out"));
    mtc_output_tick(state, *mtc_output_routes(), t0 + quarter_ns, sender);
    EXPECT_EQ(sender.attempts.size(), 1u);  // keeps trying at every tick
    EXPECT_TRUE(sender.sent.empty());
    sender.refuse = false;
    sender.attempts.clear();
    EXPECT_EQ(tick(t0 + 2 * quarter_ns).size(), 1u);  // carries on from the stored count
    EXPECT_FALSE(state.unavailable.contains("out"));

    // A source that leaves the routes is forgotten at the next tick.
    sync_timecode_registries({});
    mtc_output_tick(state, *mtc_output_routes(), t0 + 3 * quarter_ns, sender);
    EXPECT_TRUE(state.last_sent.empty());
}

TEST_F(MtcOutput, StartedThreadSendsUntilStopped) {
    {
        auto thread = start_mtc_output_thread(sender);
        ASSERT_TRUE(thread);
        start_at(0);
        for (int i = 0; i < 200 && sender.sent_count() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        thread->request_stop();
    }
    ASSERT_GE(sender.sent.size(), 3u);
    EXPECT_EQ(sender.sent[0].first, "synth");
    EXPECT_EQ(sender.sent[0].second.size(), 10u);  // a full frame first
}

}  // namespace
}  // namespace tolvane::engine::timecode
