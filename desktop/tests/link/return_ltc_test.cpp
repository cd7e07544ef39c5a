// LTC read from a peer's return audio: a known signal at 25 fps and 48 kHz (24 samples a bit,
// 1920 a frame) cut into datagrams; the clock must read the frame being played, not the one before.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <thread>

#include "engine/playback/link_sender.hpp"
#include "engine/timecode/clock.hpp"
#include "engine/timecode/ltc.hpp"
#include "link/ltc_signal.hpp"

namespace tolvane::engine::playback {
namespace {

using timecode::TimecodeFps;

using link_test::lead_in;
using link_test::ltc_signal;
using link_test::samples_per_frame;

constexpr std::uint32_t rate = 48000;
constexpr double frame_ns = 40'000'000.0;

// A datagram of return audio on two channels, the signal on channel 1.
struct Datagram {
    std::vector<std::uint8_t> bytes;
    orrinlink::Audio audio;

    Datagram(std::span<const float> signal, std::uint64_t position, std::uint16_t frames, std::uint8_t channels = 2) {
        for (std::uint16_t f = 0; f < frames; ++f) {
            for (std::uint8_t c = 0; c < channels; ++c) {
                const float v = c == 1 && position + f < signal.size() ? signal[position + f] : 0.0f;
                const auto bits = std::bit_cast<std::uint32_t>(v);
                for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
            }
        }
        audio.channels = channels;
        audio.position = position;
        audio.frames = frames;
        audio.samples = bytes;
    }
};

struct Reader {
    timecode::ClockHandle clock = std::make_shared<timecode::TimecodeClock>(TimecodeFps::Fps25, 0);
    LtcInputList inputs;
    ReturnLtc ltc{rate, 2};
    LtcCounts counts;

    Reader() {
        inputs.push_back({clock, 1, timecode::make_ltc_decoder(TimecodeFps::Fps25, rate), {}});
    }
    void feed(std::span<const float> signal, std::uint64_t position, std::uint16_t frames,
              std::uint64_t waited_ns = 0, std::uint8_t channels = 2) {
        Datagram d(signal, position, frames, channels);
        const std::uint64_t arrival = 1'000'000'000;
        ltc.feed(inputs, d.audio, arrival, arrival + waited_ns, counts);
    }
    // The clock's reading, in fractional frames, at timecode time `at_ns`.
    double reading_at(std::uint64_t at_ns) const {
        const auto anchor = clock->read_anchor();
        return static_cast<double>(anchor.frame) + (static_cast<double>(at_ns) - static_cast<double>(anchor.mono_ns)) / frame_ns;
    }
};

TEST(ReturnLtc, AnchorsTheFrameThatBeginsAsTheWordEnds) {
    constexpr std::int64_t first = 90'000;  // 01:00:00:00
    // The timecode time base starts at its first use, and no anchor lies before it.
    while (timecode::timecode_now_ns() < 100'000'000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto signal = ltc_signal(first, 40);
    for (const std::uint64_t waited_ns : {std::uint64_t{0}, std::uint64_t{10'000'000}}) {
        Reader r;
        std::uint32_t checked = 0;
        for (std::uint64_t position = 0; position + 256 <= signal.size(); position += 256) {
            const std::uint32_t words = r.counts.words;
            const std::uint64_t before = timecode::timecode_now_ns();
            r.feed(signal, position, 256, waited_ns);
            const std::uint64_t after = timecode::timecode_now_ns();
            if (r.counts.words == words) continue;
            // When the datagram was handled (between `before` and `after`), its end had been
            // played `waited_ns` ago.
            const double played = static_cast<double>(first) +
                                   static_cast<double>(position + 256 - lead_in) / samples_per_frame +
                                   static_cast<double>(waited_ns) / frame_ns;
            EXPECT_GE(played, r.reading_at(before) - 0.01) << "datagram at " << position;
            EXPECT_LE(played, r.reading_at(after) + 0.01) << "datagram at " << position;
            ++checked;
        }
        EXPECT_GE(checked, 35u);
        EXPECT_EQ(r.counts.skips, 0u);
        EXPECT_EQ(r.counts.resyncs, 0u);
    }
}

TEST(ReturnLtc, CopiesAreSkippedBreaksResyncAndJumpsCountAsSkips) {
    const auto signal = ltc_signal(1000, 40, 25, 100);
    Reader r;
    for (std::uint64_t position = 0; position < 12 * 1920; position += 256) {
        r.feed(signal, position, 256);
        if (position == 1280) {
            const std::uint32_t words = r.counts.words;
            r.feed(signal, position, 256);         // a redundant copy of it
            r.feed(signal, position - 512, 256);   // a late resend
            EXPECT_EQ(r.counts.words, words);
            EXPECT_EQ(r.counts.resyncs, 0u);
        }
    }
    const std::uint32_t before_jump = r.counts.words;
    EXPECT_GT(before_jump, 8u);
    // The return audio's timeline moves on by more than it sent: the decoders start over.
    std::uint64_t position = 12 * 1920 + 4000;
    for (; position < 20 * 1920; position += 256) r.feed(signal, position, 256);
    EXPECT_EQ(r.counts.resyncs, 1u);
    EXPECT_EQ(r.counts.skips, 0u);
    EXPECT_GT(r.counts.words, before_jump);
    // The signal's own count jumps by 100 frames at word 25.
    for (; position + 256 <= signal.size(); position += 256) r.feed(signal, position, 256);
    r.feed(signal, position, static_cast<std::uint16_t>(signal.size() - position));
    EXPECT_EQ(r.counts.skips, 1u);
    EXPECT_EQ(r.counts.resyncs, 1u);
    EXPECT_EQ(r.clock->read_anchor().frame, 1000 + 40 + 100);  // the frame after the last word
}

TEST(ReturnLtc, DatagramsItCannotReadAreIgnored) {
    const auto signal = ltc_signal(0, 10);
    struct Case {
        const char* what;
        std::uint16_t frames;
        std::uint8_t channels;
        bool inputs;
    };
    const Case cases[] = {{"another width", 256, 1, true}, {"too long", 4097, 2, true}, {"no source reads it", 256, 2, false}};
    for (const auto& c : cases) {
        Reader r;
        if (!c.inputs) r.inputs.clear();
        for (std::uint64_t position = 0; position + c.frames <= signal.size(); position += c.frames)
            r.feed(signal, position, c.frames, 0, c.channels);
        EXPECT_EQ(r.counts.words, 0u) << c.what;
        EXPECT_FALSE(r.clock->running.load()) << c.what;
    }
}

}  // namespace
}  // namespace tolvane::engine::playback
