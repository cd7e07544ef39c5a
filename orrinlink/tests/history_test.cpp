/*
 * Checks which datagrams a rendered block or a resent range turns into, and what is counted on the
 * way. A sink takes the place of the socket, keeps the bytes of each send and decodes them again,
 * so a whole send can be compared as one string. Rendered blocks go straight out through
 * send_rendered; the resend tests first fill the ring with store and then ask send_range for a
 * stretch of it.
 */
#include "orrinlink/history.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orrinlink {
namespace {

// Keeps each datagram as "position+frames[s][c]#sequence" (s silent, c copy) and its bytes.
struct RecordingSink final : DatagramSink {
    std::vector<std::vector<std::uint8_t>> datagrams;
    bool fail = false;
    bool send(std::span<const std::uint8_t> d) override {
        // Kept before the result is returned, so a test that sets fail can still read the datagram
        // whose send failed.
        datagrams.emplace_back(d.begin(), d.end());
        return !fail;
    }
    std::string text() const {
        std::string out;
        for (const auto& d : datagrams) {
            // Expects audio that decodes: std::get throws if a control message was sent.
            const auto a = std::get<Audio>(*decode_link_packet(d));
            out += std::to_string(a.position) + "+" + std::to_string(a.frames) + (a.silent() ? "s" : "") +
                   ((a.flags & audio_flag_copy) ? "c" : "") + "#" + std::to_string(a.sequence) + " ";
        }
        return out;
    }
};

// Interleaved samples, zero before frame loud_from and 0.25 from there on. With loud_from equal to
// frames the loop never runs and the block stays silent.
std::vector<float> block(std::size_t frames, std::size_t channels, std::size_t loud_from) {
    std::vector<float> b(frames * channels, 0.0f);
    for (std::size_t i = loud_from * channels; i < b.size(); ++i) b[i] = 0.25f;
    return b;
}

TEST(History, SizesFollowTheChannelsAndTheRate) {
    const HistoryRing stereo(2, 48000, 1, false);
    // 170 frames x 2 channels x 4 bytes are 1360 bytes, 1400 with the 40-byte head. With 64
    // channels five frames take 1280 bytes, and a sixth would make 1536.
    EXPECT_EQ(stereo.frames_per_datagram(), 170u);
    // Both capacities are powers of two that hold at least two seconds: 96,000 frames need
    // 131,072, and 16,000 need 16,384.
    EXPECT_EQ(stereo.capacity(), 131072u);
    const HistoryRing wide(64, 8000, 1, false);
    EXPECT_EQ(wide.frames_per_datagram(), 5u);
    EXPECT_EQ(wide.capacity(), 16384u);
}

TEST(History, BlocksSplitIntoDatagramsAndSilentOnesGoOutEmpty) {
    struct Case {
        const char* what;
        std::size_t loud_from;  // frames before this one are zero; 256: all silent
        bool redundancy;
        std::string datagrams;
    };
    // A block that is silent throughout is not cut at 170 frames, since it carries no samples.
    // Once any frame is loud the block is cut, and silence is decided for each piece: with sound
    // from frame 200, frames 0 to 169 go out empty and the other 86 go out whole, their leading
    // zeros included. A copy follows its original directly and repeats its sequence number.
    const Case cases[] = {
        {"loud", 0, false, "1000+170#0 1170+86#1 "},
        {"silent", 256, false, "1000+256s#0 "},
        {"silent, with copies", 256, true, "1000+256s#0 1000+256sc#0 "},
        {"only the second piece loud", 200, false, "1000+170s#0 1170+86#1 "},
        {"loud, with copies", 0, true, "1000+170#0 1000+170c#0 1170+86#1 1170+86c#1 "},
    };
    for (const auto& c : cases) {
        HistoryRing history(2, 48000, 7, c.redundancy);
        RecordingSink sink;
        SendCounts counts;
        history.send_rendered(sink, 1000, block(256, 2, c.loud_from), 41, counts);
        EXPECT_EQ(sink.text(), c.datagrams) << c.what;
        // Copies add to the datagrams but not to the frames: the last case counts four datagrams
        // and still 256 frames.
        EXPECT_EQ(counts.frames, 256u) << c.what;
        EXPECT_EQ(counts.datagrams, sink.datagrams.size()) << c.what;
    }
}

TEST(History, ASilentBlockTakesOneFortyByteDatagramPer65535Frames) {
    HistoryRing history(2, 48000, 7, false);
    RecordingSink sink;
    SendCounts counts;
    // Negative zero has a sign bit but must still pass as silence. The frame count on the wire has
    // 16 bits, so 70,000 frames become 65,535 + 4,465.
    history.send_rendered(sink, 0, std::vector<float>(2 * 70000, -0.0f), 3, counts);
    EXPECT_EQ(sink.text(), "0+65535s#0 65535+4465s#1 ");
    EXPECT_EQ(sink.datagrams[0].size(), 40u);
    // A non-number is sound, not silence.
    std::vector<float> nan_block(2 * 4, 0.0f);
    nan_block[5] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(all_zero(nan_block));
}

TEST(History, ResendsComeFromTheRingWithinItsBoundsAndTheBudget) {
    HistoryRing history(2, 48000, 7, false);
    for (std::uint64_t at = 1000; at < 2000; at += 250) history.store(at, block(250, 2, 0));
    EXPECT_EQ(history.oldest(), 1000u);
    EXPECT_EQ(history.newest(), 2000u);
    struct Case {
        std::uint64_t first, end, budget;
        std::string datagrams;
    };
    // The range is cut to the stored frames 1000 to 1999, then to the budget, which counts frames:
    // 200 allow one full datagram of 170 and one of 30. A range that starts at newest() is empty,
    // because newest() is one past the last stored frame.
    const Case cases[] = {
        {500, 1100, 1000, "1000+100#0 "},
        {1900, 5000, 1000, "1900+100#0 "},
        {1000, 2000, 200, "1000+170#0 1170+30#1 "},
        {2000, 3000, 1000, ""},
    };
    for (const auto& c : cases) {
        // Sending uses up sequence numbers, so each case works on its own copy and starts at #0.
        HistoryRing copy = history;
        RecordingSink sink;
        SendCounts counts;
        const auto sent = copy.send_range(sink, c.first, c.end, c.budget, 0, counts);
        EXPECT_EQ(sink.text(), c.datagrams) << c.first << ".." << c.end;
        EXPECT_EQ(sent, counts.frames);
    }
    // A block that does not continue the history starts it afresh.
    history.store(5000, block(10, 2, 0));
    EXPECT_EQ(history.oldest(), 5000u);
}

TEST(History, ResentSamplesAreTheOnesStoredAndFailedSendsCount) {
    HistoryRing history(1, 8000, 7, false);
    std::vector<float> ramp(40000);
    // Each sample equals its position, and a float holds these integers exactly, so a wrong ring
    // index shows up as a wrong value.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    history.store(0, ramp);  // wraps the 16384-frame ring twice
    EXPECT_EQ(history.oldest(), 40000u - 16384u);
    RecordingSink sink;
    sink.fail = true;
    SendCounts counts;
    history.send_range(sink, 39990, 40000, 100, 0, counts);
    const auto a = std::get<Audio>(*decode_link_packet(sink.datagrams.at(0)));
    EXPECT_EQ(a.sample(0), 39990.0f);
    EXPECT_EQ(a.sample(9), 39999.0f);
    EXPECT_EQ(counts.errors, 1u);
}

}  // namespace
}  // namespace orrinlink
