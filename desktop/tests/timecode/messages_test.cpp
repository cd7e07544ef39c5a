// ArtTimeCode packets and MIDI timecode messages: golden bytes and refusals.
#include <gtest/gtest.h>

#include <vector>

#include "engine/timecode/artnet_packet.hpp"
#include "engine/timecode/mtc_messages.hpp"

namespace tolvane::engine::timecode {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lays out the 19 bytes by hand, so the encoder is checked against fixed bytes and not against the
// parser. The opcode 0x9700 goes low byte first, and the time fields run from frames up to hours.
Bytes packet(std::uint8_t frames, std::uint8_t seconds, std::uint8_t minutes, std::uint8_t hours, std::uint8_t type) {
    return {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x97, 0, 14, 0, 0, frames, seconds, minutes, hours, type};
}

TEST(ArtTimecode, GoldenBytesBothWays) {
    const auto out = encode_artnet_frame(900000, TimecodeFps::Fps25);
    EXPECT_EQ(Bytes(out.begin(), out.end()), packet(0, 0, 0, 10, 1));
    // The first drop-frame minute holds frames 0 to 1799. Minute 1 skips labels 00 and 01, so
    // frame 1800 reads 00:01:00;02.
    const auto df = encode_artnet_frame(1800, TimecodeFps::Fps2997Df);
    EXPECT_EQ(Bytes(df.begin(), df.end()), packet(2, 0, 1, 0, 2));
    // Counts wrap at midnight: one frame before zero is the last frame of the day, 23 at 24 fps.
    const auto wrapped = encode_artnet_frame(-1, TimecodeFps::Fps24);
    EXPECT_EQ(Bytes(wrapped.begin(), wrapped.end()), packet(23, 59, 59, 23, 0));

    const auto in = parse_artnet_timecode(packet(0, 0, 0, 10, 1));
    ASSERT_TRUE(in);
    EXPECT_EQ(artnet_frame_count(in->label, TimecodeFps::Fps25), 900000);
    EXPECT_EQ(artnet_frame_count(parse_artnet_timecode(packet(2, 0, 1, 0, 2))->label, TimecodeFps::Fps2997Df), 1800);
    // Minute ten keeps its labels 00 and 01, so nine minutes have dropped two each: 10 * 1800 - 18
    // = 17982.
    EXPECT_EQ(artnet_frame_count(parse_artnet_timecode(packet(0, 0, 10, 0, 2))->label, TimecodeFps::Fps2997Df), 17982);
    // Counted at the clock's rate: frame 29 of a 30 fps packet is the 25 fps source's last frame.
    const auto fast = parse_artnet_timecode(packet(29, 3, 2, 1, 3));
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->type, TimecodeFps::Fps30);
    // The result must stay inside second 3723. Frame 29 carried over unscaled would spill into the
    // next second at 25 fps.
    EXPECT_EQ(artnet_frame_count(fast->label, TimecodeFps::Fps25), 25 * (3600 + 120 + 3) + 24);
}

TEST(ArtTimecode, Refusals) {
    Bytes longer = packet(24, 0, 0, 0, 1);
    longer.push_back(0xAA);
    EXPECT_TRUE(parse_artnet_timecode(longer));  // bytes after the 19th are ignored
    Bytes wrong_op = packet(0, 0, 0, 0, 1);
    wrong_op[9] = 0x50;
    Bytes short_one = packet(0, 0, 0, 0, 1);
    short_one.pop_back();
    Bytes wrong_id = packet(0, 0, 0, 0, 1);
    wrong_id[7] = ' ';
    // Each packet breaks one rule. The frame limit follows the packet's own type: 24 passes above
    // with type 1 but is refused here with type 0, where 23 is the highest.
    const Bytes refused[] = {
        packet(25, 0, 0, 0, 1), packet(0, 0, 0, 0, 4), packet(24, 0, 0, 0, 0), packet(0, 60, 0, 0, 1),
        packet(0, 0, 60, 0, 1), packet(0, 0, 0, 24, 1), short_one,
        wrong_op, wrong_id, {},
    };
    for (const Bytes& b : refused) EXPECT_FALSE(parse_artnet_timecode(b)) << testing::PrintToString(b);
}

TEST(MidiTimecode, FullFramesAndQuarterFrames) {
    const auto full = mtc_full_frame(90000, TimecodeFps::Fps25);
    EXPECT_EQ(Bytes(full.begin(), full.end()), (Bytes{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0, 0, 0, 0xF7}));
    // The hours byte is the rate code shifted left by five, plus the hour. An hour of drop-frame
    // is 108000 - 108 frames, so this is (2 << 5) | 1 = 0x41.
    EXPECT_EQ(mtc_full_frame(107892, TimecodeFps::Fps2997Df)[5], 0x41);
    EXPECT_EQ(mtc_full_frame(108000, TimecodeFps::Fps30)[5], 0x61);
    const auto last = mtc_full_frame(-1, TimecodeFps::Fps25);
    // Cutting five header bytes and the closing 0xF7 leaves hours, minutes, seconds and frames.
    EXPECT_EQ(Bytes(last.begin() + 5, last.end() - 1), (Bytes{0x20 | 23, 59, 59, 24}));
    const auto ten = mtc_full_frame(17982, TimecodeFps::Fps2997Df);
    EXPECT_EQ(Bytes(ten.begin() + 5, ten.end() - 1), (Bytes{0x40, 10, 0, 0}));
    const auto one = mtc_full_frame(1800, TimecodeFps::Fps2997Df);
    EXPECT_EQ(Bytes(one.begin() + 5, one.end() - 1), (Bytes{0x40, 1, 0, 2}));

    // Frame 90,000 at 25 (01:00:00:00): quarter frames 360000..360007 carry its eight pieces.
    const std::uint8_t pieces[] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x61, 0x72};
    for (int p = 0; p < 8; ++p) {
        // A quarter count is four times the frame plus the quarter within it. A cycle of eight
        // pieces therefore spans two frames and begins on an even one.
        const auto q = mtc_quarter_frame(4 * 90000 + p, TimecodeFps::Fps25);
        EXPECT_EQ(q[0], 0xF1);
        EXPECT_EQ(q[1], pieces[p]) << p;
    }
    // The piece-7 nibble holds the hours' high bit and the rate code.
    const auto seventh = [](std::int64_t hour, TimecodeFps fps) {
        // Drop-frame skips two labels in 54 minutes of each hour, hence 108. The frame comes out
        // even for every hour used below, so adding 7 quarters lands on piece 7.
        const std::int64_t frame = hour * 3600 * nominal_rate(fps) - (is_drop_frame(fps) ? hour * 108 : 0);
        return mtc_quarter_frame(4 * frame + 7, fps)[1] & 0x0F;
    };
    EXPECT_EQ(seventh(0, TimecodeFps::Fps30), 6);
    EXPECT_EQ(seventh(16, TimecodeFps::Fps30), 7);
    EXPECT_EQ(seventh(15, TimecodeFps::Fps2997Df), 4);
    EXPECT_EQ(seventh(16, TimecodeFps::Fps2997Df), 5);
    // Negative counts take the even frame of their cycle: quarter −1 is piece 7 of frame −2.
    EXPECT_EQ(mtc_quarter_frame(-1, TimecodeFps::Fps25)[1], 0x70 | (23 >> 4) | (1 << 1));
}

}  // namespace
}  // namespace tolvane::engine::timecode
