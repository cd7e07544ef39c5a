// The playback stream's buffer request: the sink must be left a buffer of its own (a request of
// two buffers with one-buffer refills leaves it none, and the server then wakes every half
// millisecond for a desk at rest), in whole frames, for every buffer size the settings allow.
#include <gtest/gtest.h>

#include "platform/pulse_playback_buffer.hpp"

namespace platform::audio {
namespace {

TEST(PulsePlaybackBuffer, LeavesTheSinkOneBufferAndRefillsTwicePerBuffer) {
    struct Case {
        std::uint32_t frames;
        std::size_t frame_bytes;
        std::uint32_t tlength, minreq, sink;
    };
    const Case cases[] = {
        {512, 8, 12288, 2048, 4096},    // the default: 48 kHz stereo F32, 10.7 ms
        {256, 8, 6144, 1024, 2048},
        {1000, 24, 72000, 12000, 24000},  // 6 channels of I32
        {16, 4, 192, 32, 64},           // the smallest size the settings take
        {8192, 8, 196608, 32768, 65536},  // the largest
        {1, 8, 32, 8, 8},               // too small to halve: one-frame refills
    };
    for (const auto& c : cases) {
        const auto b = playback_buffer(c.frames, c.frame_bytes);
        SCOPED_TRACE(testing::Message() << c.frames << " frames of " << c.frame_bytes << " bytes");
        EXPECT_EQ(b.tlength, c.tlength);
        EXPECT_EQ(b.minreq, c.minreq);
        EXPECT_EQ(b.sink_latency_bytes, c.sink);
        // What the server leaves the sink under ADJUST_LATENCY is never less than one buffer...
        EXPECT_GE(b.sink_latency_bytes, std::uint64_t{c.frames} * c.frame_bytes);
        // ... and every size is whole frames, as the server requires.
        EXPECT_EQ(b.tlength % c.frame_bytes, 0u);
        EXPECT_EQ(b.minreq % c.frame_bytes, 0u);
    }
}

}  // namespace
}  // namespace platform::audio
