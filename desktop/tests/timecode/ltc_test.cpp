// LTC words, the generator's signal and the decoder, and the two together at every rate.
#include <gtest/gtest.h>

#include <bit>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "engine/timecode/ltc.hpp"

namespace tolvane::engine::timecode {
namespace {

constexpr TimecodeFps all_rates[] = {TimecodeFps::Fps24, TimecodeFps::Fps25, TimecodeFps::Fps2997Df,
                                     TimecodeFps::Fps30};

int ones(const LtcRegister& w) { return std::popcount(w.low) + std::popcount(w.high); }

TEST(LtcWord, SyncPolarityAndDropFrameBits) {
    const LtcRegister at30 = ltc_word({}, TimecodeFps::Fps30);
    EXPECT_EQ(at30.low & 0xFFFF, ltc_sync_pattern);
    EXPECT_TRUE(at30.bit(27));  // 13 ones in the sync word
    const LtcRegister df = ltc_word({}, TimecodeFps::Fps2997Df);
    EXPECT_TRUE(df.bit(10));
    EXPECT_FALSE(df.bit(27));  // the drop-frame flag makes 14
    const LtcRegister at25 = ltc_word({}, TimecodeFps::Fps25);
    EXPECT_TRUE(at25.bit(59));
    EXPECT_FALSE(at25.bit(27));
    for (const TimecodeFps fps : all_rates) {
        for (std::int64_t f : {0, 1799, 1800, 17982, 2073599}) {
            const TimecodeLabel label = split_frame(f, fps);
            const LtcRegister w = ltc_word(label, fps);
            EXPECT_EQ(ones(w) % 2, 0);
            EXPECT_EQ(ltc_label(w), label);
        }
    }
}

// Words back to back in biphase mark, with two cells of steady level before them (so the first
// word's first edge is seen) and one edge after them (which completes the last word's final bit).
struct Signal {
    std::vector<float> samples;
    std::vector<std::size_t> word_ends;  // index of the first sample after each word
};

Signal words_signal(const std::vector<LtcRegister>& words, double samples_per_bit, float amplitude = 0.5f) {
    Signal s;
    float level = amplitude;
    double t = 2 * samples_per_bit;
    s.samples.assign(static_cast<std::size_t>(t), level);
    t = static_cast<double>(s.samples.size());
    for (const LtcRegister& w : words) {
        for (int k = 0; k < 80; ++k) {
            level = -level;
            const double mid = t + samples_per_bit / 2, end = t + samples_per_bit;
            while (static_cast<double>(s.samples.size()) < mid) s.samples.push_back(level);
            if (w.bit(k)) level = -level;
            while (static_cast<double>(s.samples.size()) < end) s.samples.push_back(level);
            t = end;
        }
        s.word_ends.push_back(s.samples.size());
    }
    s.samples.insert(s.samples.end(), static_cast<std::size_t>(2 * samples_per_bit), -level);
    return s;
}

TEST(LtcDecoder, LocksOnTheFirstWordAndReportsTheNext) {
    // 48 kHz at 25 fps: 24 samples per bit, half cell 12.
    LtcDecoder d = make_ltc_decoder(TimecodeFps::Fps25, 48000);
    EXPECT_DOUBLE_EQ(d.half_bit_samples, 12.0);
    std::vector<LtcRegister> words;
    for (std::int64_t f : {2159998, 2159999, 0, 1}) words.push_back(ltc_word(split_frame(f, TimecodeFps::Fps25), TimecodeFps::Fps25));
    const Signal s = words_signal(words, 24.0);
    // A word's final 1 bit completes at the next edge, the first sample of the next word (or the
    // trailing edge). The first word only locks; later words report the frame after them, across
    // midnight, at the sample where that frame begins.
    std::size_t from = 0;
    const std::uint64_t expected[] = {0, 0, 1, 2};
    for (std::size_t i = 0; i < s.word_ends.size(); ++i) {
        const auto r = decode_ltc_samples(d, std::span(s.samples).subspan(from, s.word_ends[i] + 1 - from));
        EXPECT_EQ(r.found, i > 0) << i;
        if (r.found) {
            EXPECT_EQ(r.next_frame, expected[i]);
            EXPECT_EQ(from + r.sample_index, s.word_ends[i]);
        }
        from = s.word_ends[i] + 1;
    }
    EXPECT_FALSE(decode_ltc_samples(d, {}).found);
}

TEST(LtcDecoder, RefusesWhatIsNotAForwardWord) {
    const auto decode_all = [](TimecodeFps fps, const std::vector<float>& samples) {
        LtcDecoder d = make_ltc_decoder(fps, 48000);
        int reports = 0;
        for (std::size_t i = 0; i < samples.size(); i += 480) {
            reports += decode_ltc_samples(d, std::span(samples).subspan(i, std::min<std::size_t>(480, samples.size() - i))).found;
        }
        return reports;
    };
    std::vector<LtcRegister> run;
    for (std::int64_t f = 1790; f < 1810; ++f) run.push_back(ltc_word(split_frame(f, TimecodeFps::Fps30), TimecodeFps::Fps30));
    const double spb = 48000.0 / 2400.0;
    const Signal good = words_signal(run, spb);
    EXPECT_EQ(decode_all(TimecodeFps::Fps30, good.samples), 19);

    // Backwards (tape in reverse) never shows a forward sync word.
    std::vector<float> reversed(good.samples.rbegin(), good.samples.rend());
    EXPECT_EQ(decode_all(TimecodeFps::Fps30, reversed), 0);

    // A signal peaking at ±0.01 stays inside the hysteresis; so does noise within ±0.02.
    std::vector<float> faint = good.samples;
    for (float& x : faint) x *= 0.02f;
    EXPECT_EQ(decode_all(TimecodeFps::Fps30, faint), 0);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.0199f, 0.0199f);
    std::vector<float> hiss(48000);
    for (float& x : hiss) x = noise(rng);
    LtcDecoder quiet = make_ltc_decoder(TimecodeFps::Fps30, 48000);
    decode_ltc_samples(quiet, hiss);
    EXPECT_EQ(quiet.bits_since_sync, 0u);
    EXPECT_FALSE(quiet.level);

    // At 29.97 DF the labels 00:01:00;00 and ;01 do not exist: the word after them only locks.
    std::vector<LtcRegister> df;
    for (TimecodeLabel l : {TimecodeLabel{0, 0, 59, 28}, TimecodeLabel{0, 0, 59, 29}, TimecodeLabel{0, 1, 0, 0},
                            TimecodeLabel{0, 1, 0, 1}, TimecodeLabel{0, 1, 0, 2}, TimecodeLabel{0, 1, 0, 3}}) {
        df.push_back(ltc_word(l, TimecodeFps::Fps2997Df));
    }
    EXPECT_EQ(decode_all(TimecodeFps::Fps2997Df, words_signal(df, 48000.0 / 2397.6).samples), 2);  // ;29 and ;03

    // A sync word 79 bits after a reset: the decoder stays unlocked. Drop the first bit of a word
    // after a long silence so the next sync arrives after 79 bits.
    Signal one = words_signal({ltc_word({}, TimecodeFps::Fps30), ltc_word({0, 0, 0, 1}, TimecodeFps::Fps30),
                               ltc_word({0, 0, 0, 2}, TimecodeFps::Fps30)},
                              spb);
    std::vector<float> cut(200, 0.5f);
    cut.insert(cut.end(), one.samples.begin() + static_cast<long>(spb), one.samples.end());
    LtcDecoder d = make_ltc_decoder(TimecodeFps::Fps30, 48000);
    const auto r1 = decode_ltc_samples(d, std::span(cut).first(one.word_ends[0] + 200 - static_cast<std::size_t>(spb)));
    EXPECT_FALSE(r1.found);
    EXPECT_FALSE(d.locked);
}

// Drives the generator from an ideal clock, one output sample at a time, as the mixer does.
struct Loop {
    TimecodeFps fps;
    double rate;
    std::int64_t start;
    LtcGenerator gen;
    std::vector<float> out;
    std::vector<std::pair<std::size_t, std::int64_t>> word_starts;  // sample, frame

    Loop(TimecodeFps f, double sample_rate, std::int64_t first) : fps(f), rate(sample_rate), start(first),
        gen(make_ltc_generator(f, sample_rate, 2)) {}

    void run(std::size_t count, double clock_offset_frames = 0.0) {
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t i = out.size();
            const double frames = static_cast<double>(i) / rate * exact_rate(fps) + 0.5 + clock_offset_frames;
            const auto before = gen.last_frame;
            out.push_back(ltc_output_sample(gen, true, start + static_cast<std::int64_t>(std::floor(frames))));
            if (gen.last_frame != before) word_starts.push_back({i, *gen.last_frame});
        }
    }
};

TEST(LtcGenerator, WaitsForAFrameChangeAndStopsAtAWordBoundary) {
    LtcGenerator g = make_ltc_generator(TimecodeFps::Fps25, 48000, 2);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(ltc_output_sample(g, false, 5), 0.0f);
    EXPECT_EQ(g.position, 80.0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(ltc_output_sample(g, true, 5), 0.0f);  // no frame change yet
    EXPECT_NE(ltc_output_sample(g, true, 6), 0.0f);
    EXPECT_EQ(g.last_frame, 6);
    // A stop mid-word finishes the word, then silence.
    int sent = 1;
    while (g.position < 80.0) {
        ASSERT_NE(ltc_output_sample(g, false, 0), 0.0f);
        ++sent;
    }
    EXPECT_EQ(sent, 1920);
    EXPECT_EQ(ltc_output_sample(g, false, 0), 0.0f);
    EXPECT_FALSE(g.started);
}

TEST(LtcGenerator, BiphaseMarkCells) {
    // 24 samples per cell at 48 kHz and 25 fps: a 0 bit is one run of about 24 samples, a 1 bit two
    // runs of about 12 (a sample either way from the accumulated cell position).
    Loop loop(TimecodeFps::Fps25, 48000, 100);
    loop.run(48000 / 25 * 3);
    ASSERT_GE(loop.word_starts.size(), 2u);
    const auto [first, frame] = loop.word_starts[0];
    const std::size_t end = loop.word_starts[1].first;
    std::vector<std::size_t> runs;
    for (std::size_t i = first + 1, run_start = first; i <= end; ++i) {
        if (std::signbit(loop.out[i]) != std::signbit(loop.out[i - 1])) {
            runs.push_back(i - run_start);
            run_start = i;
        }
        ASSERT_EQ(std::abs(loop.out[i]), 0.25f);
    }
    LtcRegister seen{};
    int k = 0;
    for (std::size_t r = 0; r < runs.size() && k < 80; ++r, ++k) {
        if (runs[r] >= 23) {
            ASSERT_LE(runs[r], 25u);
        } else {
            ASSERT_TRUE(runs[r] >= 11 && runs[r] <= 13 && r + 1 < runs.size() && runs[r + 1] <= 13) << r;
            seen.set(k);
            ++r;
        }
    }
    EXPECT_EQ(k, 80);
    EXPECT_EQ(seen, ltc_word(split_frame(frame, TimecodeFps::Fps25), TimecodeFps::Fps25));
}

TEST(LtcGenerator, FollowsTheClockThroughAverageAndJumps) {
    // Constantly one frame ahead, below a jump limit of 2: corrected after a second of frames.
    LtcGenerator g = make_ltc_generator(TimecodeFps::Fps25, 48000, 2);
    g.started = true;
    g.last_frame = 99;
    std::int64_t expected_own = 100;
    for (int word = 0; word < 25; ++word) {
        g.position = 80.0;
        ltc_output_sample(g, true, expected_own + 1);
        if (word < 24) {
            EXPECT_EQ(g.last_frame, expected_own) << word;
        } else {
            EXPECT_EQ(g.last_frame, expected_own + 1);  // the average of 1.0 is applied
        }
        expected_own = *g.last_frame + 1;
    }
    // A difference of the jump limit is applied at the next word.
    g.position = 80.0;
    ltc_output_sample(g, true, *g.last_frame + 3);
    EXPECT_EQ(g.drift_count, 0);
    const std::int64_t jumped = *g.last_frame;
    // Half a frame of constant offset (alternating 0 and 1) is never corrected.
    for (int word = 0; word < 50; ++word) {
        g.position = 80.0;
        ltc_output_sample(g, true, *g.last_frame + 1 + (word % 2));
    }
    EXPECT_EQ(*g.last_frame, jumped + 50);
}

// Every report names the frame that starts where the generator began it, within a bit cell.
void expect_round_trip(TimecodeFps fps, double rate, std::int64_t start, const std::function<float(std::size_t, float)>& shape) {
    SCOPED_TRACE(testing::Message() << "fps " << fps_index(fps) << " rate " << rate << " start " << start);
    Loop loop(fps, rate, start);
    const std::size_t total = static_cast<std::size_t>(rate * 4);
    loop.run(total);
    std::vector<float> in(loop.out.size());
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = shape(i, loop.out[i]);
    LtcDecoder d = make_ltc_decoder(fps, rate);
    const std::int64_t day = frames_per_day(fps);
    std::size_t reports = 0, block_start = 0;
    const std::size_t block = 256;
    for (; block_start < in.size(); block_start += block) {
        const auto r = decode_ltc_samples(d, std::span(in).subspan(block_start, std::min(block, in.size() - block_start)));
        if (!r.found) continue;
        ++reports;
        const std::size_t at = block_start + r.sample_index;
        // The nearest word start: the report's frame begins there.
        const auto next = std::min_element(loop.word_starts.begin(), loop.word_starts.end(), [&](const auto& a, const auto& b) {
            return std::abs(static_cast<double>(a.first) - static_cast<double>(at)) <
                   std::abs(static_cast<double>(b.first) - static_cast<double>(at));
        });
        ASSERT_NE(next, loop.word_starts.end());
        EXPECT_EQ(r.next_frame, static_cast<std::uint64_t>(((next->second % day) + day) % day));
        EXPECT_LE(std::abs(static_cast<double>(next->first) - static_cast<double>(at)), 2.0);
    }
    // Blocks are shorter than a word, so every word after the locking one is reported: four
    // seconds of frames less the wait for a frame change, the locking word and the last one.
    EXPECT_GE(static_cast<double>(reports), 4.0 * exact_rate(fps) - 4.0);
}

TEST(LtcRoundTrip, EveryRateAndSampleRateAcrossWraps) {
    for (const TimecodeFps fps : all_rates) {
        for (const double rate : {44100.0, 48000.0, 96000.0}) {
            const std::int64_t day = frames_per_day(fps);
            expect_round_trip(fps, rate, day - 40, [](std::size_t, float x) { return x; });  // the day wrap
            if (fps == TimecodeFps::Fps2997Df) {
                expect_round_trip(fps, rate, 1800 - 40, [](std::size_t, float x) { return x; });    // a dropped minute
                expect_round_trip(fps, rate, 17982 - 40, [](std::size_t, float x) { return x; });   // the tenth minute
            }
        }
    }
}

TEST(LtcRoundTrip, NoiseLevelsAndPolarity) {
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.0316f);  // -30 dB
    for (const TimecodeFps fps : all_rates) {
        expect_round_trip(fps, 48000, 3600 * 25, [&](std::size_t, float x) { return x + noise(rng); });
        expect_round_trip(fps, 48000, 1000, [](std::size_t, float x) { return -x; });
        expect_round_trip(fps, 44100, 1000, [](std::size_t i, float x) {
            const float level = 0.05f + 0.95f * static_cast<float>(i % 44100) / 44100.0f;  // ramps 0.05..1.0
            return x / 0.25f * level;
        });
    }
}

TEST(LtcDecoder, NonFiniteSamplesAreHarmless) {
    LtcDecoder d = make_ltc_decoder(TimecodeFps::Fps25, 48000);
    const float odd[] = {std::nanf(""), INFINITY, -INFINITY, 1e30f, -1e30f, std::nanf(""), 0.0f};
    for (int i = 0; i < 1000; ++i) decode_ltc_samples(d, odd);
    EXPECT_FALSE(d.locked);
}

}  // namespace
}  // namespace tolvane::engine::timecode
