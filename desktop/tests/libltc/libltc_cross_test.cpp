// Against an LTC implementation nobody here wrote (Debian's libltc, a test-only dependency): it
// decodes what our generator writes and our decoder decodes what its encoder writes, frame for
// frame at all four rates, at the same frames and sample positions.
#include <gtest/gtest.h>

#include <ltc.h>

#include <cmath>
#include <vector>

#include "engine/timecode/ltc.hpp"

namespace tolvane::engine::timecode {
namespace {

struct Rate {
    TimecodeFps fps;
    double ltc_fps;
    LTC_TV_STANDARD standard;
};

constexpr Rate rates[] = {
    {TimecodeFps::Fps24, 24.0, LTC_TV_FILM_24},
    {TimecodeFps::Fps25, 25.0, LTC_TV_625_50},
    {TimecodeFps::Fps2997Df, 30000.0 / 1001.0, LTC_TV_525_60},
    {TimecodeFps::Fps30, 30.0, LTC_TV_1125_60},
};

constexpr double sample_rate = 48000;

TEST(LibLtc, DecodesOurGenerator) {
    for (const Rate& r : rates) {
        SCOPED_TRACE(fps_index(r.fps));
        // Two seconds from just before a minute that drop-frame counting shortens.
        const std::int64_t start = frame_from_label({0, 0, 59, 20}, r.fps).value();
        LtcGenerator g = make_ltc_generator(r.fps, sample_rate, 2);
        std::vector<float> out(static_cast<std::size_t>(sample_rate * 2));
        std::vector<std::pair<std::size_t, std::int64_t>> words;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double frames = static_cast<double>(i) / sample_rate * exact_rate(r.fps) + 0.5;
            const auto before = g.last_frame;
            out[i] = ltc_output_sample(g, true, start + static_cast<std::int64_t>(std::floor(frames)));
            if (g.last_frame != before) words.push_back({i, *g.last_frame});
        }
        LTCDecoder* d = ltc_decoder_create(static_cast<int>(sample_rate / r.ltc_fps), 64);
        ltc_decoder_write_float(d, out.data(), out.size(), 0);
        LTCFrameExt frame{};
        std::size_t matched = 0;
        while (ltc_decoder_read(d, &frame)) {
            SMPTETimecode tc{};
            ltc_frame_to_time(&tc, &frame.ltc, 0);
            const auto word = std::find_if(words.begin(), words.end(), [&](const auto& w) {
                return std::abs(static_cast<double>(w.first) - static_cast<double>(frame.off_start)) < 3.0;
            });
            ASSERT_NE(word, words.end()) << frame.off_start;
            EXPECT_EQ((TimecodeLabel{tc.hours, tc.mins, tc.secs, tc.frame}), split_frame(word->second, r.fps));
            EXPECT_EQ(frame.ltc.dfbit, r.fps == TimecodeFps::Fps2997Df ? 1u : 0u);
            ++matched;
        }
        ltc_decoder_free(d);
        EXPECT_GE(matched + 3, words.size());  // all but the first and the unfinished last
    }
}

TEST(LibLtc, OurDecoderReadsItsEncoder) {
    for (const Rate& r : rates) {
        SCOPED_TRACE(fps_index(r.fps));
        LTCEncoder* e = ltc_encoder_create(sample_rate, r.ltc_fps, r.standard, 0);
        SMPTETimecode tc{};
        tc.mins = 9;
        tc.secs = 59;
        tc.frame = 20;
        ltc_encoder_set_timecode(e, &tc);
        std::vector<float> signal;
        std::vector<std::pair<std::size_t, std::int64_t>> words;  // end sample, frame count
        for (int n = 0; n < 60; ++n) {
            ltc_encoder_get_timecode(e, &tc);
            const auto count = frame_from_label({tc.hours, tc.mins, tc.secs, tc.frame}, r.fps);
            ASSERT_TRUE(count) << n;
            ltc_encoder_encode_frame(e);
            ltcsnd_sample_t* samples = nullptr;
            const int len = ltc_encoder_get_bufferptr(e, &samples, 1);
            for (int i = 0; i < len; ++i) signal.push_back((static_cast<float>(samples[i]) - 128.0f) / 128.0f);
            words.push_back({signal.size(), *count});
            ltc_encoder_inc_timecode(e);
        }
        ltc_encoder_free(e);

        LtcDecoder d = make_ltc_decoder(r.fps, sample_rate);
        std::size_t reports = 0;
        for (std::size_t from = 0; from < signal.size(); from += 300) {
            const auto result = decode_ltc_samples(d, std::span(signal).subspan(from, std::min<std::size_t>(300, signal.size() - from)));
            if (!result.found) continue;
            ++reports;
            const std::size_t at = from + result.sample_index;
            // The report comes at the first edge of the next word: where that word's frame begins.
            const auto next = std::find_if(words.begin(), words.end(), [&](const auto& w) {
                return std::abs(static_cast<double>(w.first) - static_cast<double>(at)) <= 2.0;
            });
            ASSERT_NE(next, words.end()) << at;
            EXPECT_EQ(static_cast<std::int64_t>(result.next_frame), (next->second + 1) % frames_per_day(r.fps));
        }
        // 300-sample blocks are shorter than a word, so every word after the first is reported.
        EXPECT_GE(reports, words.size() - 2);
    }
}

}  // namespace
}  // namespace tolvane::engine::timecode
