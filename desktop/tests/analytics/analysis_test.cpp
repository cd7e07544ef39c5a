// Analysis of one file: peaks, sound bounds, extension and codec tables, error texts, edge
// streams, and whole files decoded by the real reader (checked against Debian's ffmpeg).
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <cmath>
#include <atomic>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/analytics/analysis.hpp"
#include "signals.hpp"

using namespace tolvane::engine;
using namespace tolvane::engine::analytics;
using analytics_test::TempFolder;
namespace fs = std::filesystem;

namespace {

// Hands out the samples in runs of the given sizes (cycled), then the end.
ReadBlock runs_of(const std::vector<float>& samples, std::vector<std::size_t> sizes) {
    // The closure refers to the samples, so the vector must outlive it, but owns the sizes and its
    // position. An empty run means the end, so sizes must hold at least one entry and no zero. Ten
    // samples with sizes 4 and 3 come out as runs of 4, 3 and 3, then the empty run.
    return [&samples, sizes, at = std::size_t{0}, turn = std::size_t{0}]() mutable -> std::span<const float> {
        if (at >= samples.size()) return {};
        const std::size_t n = std::min(sizes[turn++ % sizes.size()], samples.size() - at);
        const auto run = std::span(samples).subspan(at, n);
        at += n;
        return run;
    };
}

AudioAnalysis analyse(const std::vector<float>& samples, std::uint32_t channels, std::uint32_t rate,
                      std::vector<std::size_t> sizes = {4096}, double threshold = -60.0) {
    const StreamFacts facts{AV_CODEC_ID_PCM_F32LE, channels, rate, 32};
    // The path names no real file: the samples come from the callback.
    auto result = analyze_stream("/nowhere/take.wav", facts, runs_of(samples, std::move(sizes)), threshold);
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure
    // the caller gets a default analysis.
    EXPECT_TRUE(result);
    return result ? *result : AudioAnalysis{};
}

// Peaks are relative to max, the level of the loudest block, so a block's real level is its peak
// times max. Each peak stands for 1024 frames.
WaveformPeaks peaks_of(std::vector<float> values, float max, std::uint32_t rate) {
    return WaveformPeaks{std::move(values), 1024, max, rate};
}

}  // namespace

TEST(Analysis, PeaksAreBlockRootMeanSquaresNormalisedToTheLoudest) {
    // Stereo, 3000 frames: blocks of 1024, 1024 and 952 frames.
    std::vector<float> samples(3000 * 2);
    // The channels have equal size and opposite sign, so averaging them before squaring would give
    // zero. The block levels 0.5, 0.25 and 0.1 divided by the loudest give 1, 0.5 and 0.2.
    // Dividing the last block by a full 2048 samples would give about 0.193 instead.
    for (std::size_t f = 0; f < 3000; ++f) {
        const float level = f < 1024 ? 0.5f : f < 2048 ? 0.25f : 0.1f;
        samples[2 * f] = level;
        samples[2 * f + 1] = -level;
    }
    const auto a = analyse(samples, 2, 48000);
    EXPECT_EQ(a.source_info.frames, 3000u);
    ASSERT_EQ(a.waveform.peaks.size(), 3u);
    EXPECT_FLOAT_EQ(a.waveform.level, 0.5f);
    EXPECT_FLOAT_EQ(a.waveform.peaks[0], 1.0f);
    EXPECT_FLOAT_EQ(a.waveform.peaks[1], 0.5f);
    EXPECT_NEAR(a.waveform.peaks[2], 0.2f, 1e-5) << "the last block over its own 1904 samples";
    EXPECT_EQ(a.waveform.frames_per_peak, 1024u);
    EXPECT_EQ(a.waveform.sample_rate, 48000u);
}

TEST(Analysis, SilenceEmptinessAndNonFiniteSamples) {
    // 48,000 frames in blocks of 1024 make 46.875, so 47 peaks with the last one partial. The
    // loudest level is zero here, and the peaks must still come out as zeros, not as the result of
    // a division by it.
    const auto silent = analyse(std::vector<float>(48000 * 2, 0.0f), 2, 48000);
    EXPECT_EQ(silent.waveform.level, 0.0f);
    EXPECT_EQ(silent.waveform.peaks, std::vector<float>(47, 0.0f));
    EXPECT_EQ(silent.source_info.loudness, -70.0);
    EXPECT_EQ(silent.source_info.truepeakdb, -120.0);
    EXPECT_TRUE(silent.source_info.soundstart.is_zero() && silent.source_info.soundend.is_zero());

    // No samples at all give the same floor values as silence, but no peaks.
    const auto empty = analyse({}, 2, 48000);
    EXPECT_TRUE(empty.waveform.peaks.empty());
    EXPECT_EQ(empty.source_info.frames, 0u);
    EXPECT_EQ(empty.source_info.loudness, -70.0);
    EXPECT_EQ(empty.source_info.truepeakdb, -120.0);

    // Infinity on the left and NaN on the right. Comparing the whole analysis is strict: a NaN
    // that reached any compared float would make it unequal, as NaN does not even equal itself.
    std::vector<float> broken(48000 * 2, std::numeric_limits<float>::infinity());
    for (std::size_t i = 1; i < broken.size(); i += 2) broken[i] = std::nanf("");
    EXPECT_EQ(analyse(broken, 2, 48000), silent) << "non-finite samples count as silence everywhere";
}

TEST(Analysis, RatesBelowSixteenOrNoChannelsHaveNothingToMeasure) {
    const std::vector<float> none;
    // The stream is empty, so only the channel count and the rate can decide the outcome.
    const auto at = [&](std::uint32_t channels, std::uint32_t rate) {
        return analyze_stream("/x/a.wav", {0, channels, rate, 16}, runs_of(none, {1}), -60.0);
    };
    // 16 is the lowest rate accepted and 15 the first refused. The last check has a good rate but
    // no channel.
    EXPECT_TRUE(at(1, 16));
    ASSERT_FALSE(at(1, 15));
    EXPECT_EQ(at(1, 15).error().text(), "no channels or no sample rate to measure loudness on");
    EXPECT_FALSE(at(0, 48000));
}

// A stream that never ends (a file still growing, a device behind a name) stops at a bound: more
// than a day of audio, the time limit, or the requester's cancel.
TEST(Analysis, EndlessStreamsStopAtTheirBounds) {
    const std::vector<float> run(65536, 0.25f);
    // Returns the same full run on every call and never the empty one, so only the analysis itself
    // can end the loop.
    const ReadBlock endless = [&run] { return std::span<const float>(run); };
    std::atomic<bool> cancelled{true};
    AnalysisOptions quick;
    quick.time_limit = std::chrono::milliseconds(50);
    AnalysisOptions cancel;
    // The options hold a pointer to the flag, so the flag must live as long as the analysis runs.
    // It is already set before the start.
    cancel.cancelled = &cancelled;
    AnalysisOptions no_music;
    no_music.tempo_and_key = false;
    // The low rate keeps the first case short: a day of mono at 16 Hz is 16 x 86,400 = 1,382,400
    // samples, which the 22nd run of 65,536 passes. At 48 kHz it would take 3000 times as many.
    const struct {
        const char* what;
        std::uint32_t rate;
        AnalysisOptions options;
        const char* text;
    } cases[] = {
        {"a day of audio at 16 Hz", 16, no_music, "too large to analyse: /x/endless.wav"},
        {"the time limit", 48000, quick, "analysis took too long: /x/endless.wav"},
        {"cancelled", 48000, cancel, "analysis cancelled: /x/endless.wav"},
    };
    for (const auto& c : cases) {
        const auto result = analyze_stream("/x/endless.wav", {0, 1, c.rate, 16}, endless, -60.0, c.options);
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().text(), c.text) << c.what;
    }
}

TEST(Analysis, RunsThatEndMidFrameStillReachTheWorkersAsWholeFrames) {
    // Left loud, right silent. Runs of odd lengths end inside frames; 65,537 samples make a block
    // that would end mid-frame if it were cut by count alone, swapping the channels after it.
    std::vector<float> samples;
    for (int f = 0; f < 48000 * 4; ++f) {
        samples.push_back(0.5f * std::sin(0.05f * static_cast<float>(f)));
        samples.push_back(0.0f);
    }
    // The reference: all samples in a single run, with no frame split between runs.
    const auto whole = analyse(samples, 2, 48000, {samples.size()});
    // The first run ends after 32,768 frames and one sample, and the 3 samples of the next bring
    // the total to 65,540, whole frames again. The runs of 65,535 and 7 do the same, so every
    // other run ends inside a frame until the samples run out.
    const auto cut = analyse(samples, 2, 48000, {65537, 3, 65535, 7});
    EXPECT_NEAR(cut.source_info.loudness, whole.source_info.loudness, 1e-9);
    EXPECT_EQ(cut.source_info.truepeakdb, whole.source_info.truepeakdb);
}

TEST(Analysis, AFailingWorkerIsRethrownAfterTheOtherHasEnded) {
    // A reader that throws midway: the analysis ends its workers and passes the failure on.
    const std::vector<float> samples(100000, 0.1f);
    int calls = 0;
    const ReadBlock read = [&]() -> std::span<const float> {
        // The third call throws, when two runs of 70,000 samples have already been handed out, so
        // the failure comes in the middle of the work and not at the start.
        if (++calls == 3) throw std::runtime_error("decoder broke");
        return std::span(samples).first(70000);
    };
    // The reader's exception must come out with its own type; it is not turned into an
    // AnalysisError result.
    EXPECT_THROW((void)analyze_stream("/x/a.wav", {0, 2, 48000, 16}, read, -60.0), std::runtime_error);
}

TEST(Analysis, SoundBounds) {
    struct Case {
        std::vector<float> peaks;
        float max;
        std::uint64_t frames;
        double threshold;
        double start;
        double end;
    };
    // Decibels to amplitude: -60 dB is 10^-3 = 0.001 and -59.9 dB about 0.00101, so the two lie
    // just either side of the line between silence and sound.
    const float minus60 = std::pow(10.0f, -60.0f / 20.0f);
    const float minus59_9 = std::pow(10.0f, -59.9f / 20.0f);
    // The start is the first frame of the first block above the threshold, the end the last frame
    // of the last such block, cut to the file's length. In the case with 14 peaks, block 10 starts
    // at 10,240; block 13 has level 0.3 x 0.5 = 0.15 and would end at 14,336, but the file ends at
    // 13,412.
    const Case cases[] = {
        {{}, 0.0f, 0, -60.0, 0.0, 0.0},
        {{0.0f, 0.0f}, 0.0f, 2048, -60.0, 0.0, 0.0},
        {{1.0f}, minus60, 1024, -60.0, 0.0, 0.0},           // exactly at the threshold: silence
        {{1.0f}, minus59_9, 1024, -60.0, 0.0, 1024 / 48000.0},  // just above: sound
        // First sound in block 10, last in the final partial block: the end is the file's length.
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0.5f, 0.0f, 0.3f}, 0.5f, 13 * 1024 + 100, -60.0, 10240 / 48000.0,
         (13 * 1024 + 100) / 48000.0},
        {{0.5f, 1.0f, 0.0f}, 0.5f, 3 * 1024, -60.0, 0.0, 2048 / 48000.0},
    };
    for (const auto& c : cases) {
        const auto [start, end] = find_sound_bounds(peaks_of(c.peaks, c.max, 48000), c.frames, c.threshold);
        EXPECT_EQ(start, core::Duration::from_secs_f64(c.start)) << c.peaks.size() << " peaks";
        EXPECT_EQ(end, core::Duration::from_secs_f64(c.end)) << c.peaks.size() << " peaks";
    }
    // Without a rate frames cannot be turned into time, so the end is zero even though the block
    // is loud.
    EXPECT_TRUE(find_sound_bounds(peaks_of({1.0f}, 1.0f, 0), 1024, -60).second.is_zero()) << "no rate";
    // Two blocks of 2^64 - 1 frames each: the end of the second does not fit into 64 bits. It must
    // stay at the file's length, which at a rate of 1 is that many seconds, and not wrap round to
    // a small number.
    const auto huge = find_sound_bounds(WaveformPeaks{{1.0f, 1.0f}, ~std::uint64_t{0}, 1.0f, 1}, ~std::uint64_t{0}, -60);
    EXPECT_EQ(huge.second, core::Duration::from_secs_f64(static_cast<double>(~std::uint64_t{0}))) << "saturates";
}

TEST(Analysis, ExtensionsCodecNamesAndErrorTexts) {
    // The text after the last dot of the file name, in lower case. A name whose only dot comes
    // first has no extension, nor has one that ends in a dot; dots in folder names do not count,
    // and bytes that are not valid UTF-8 give nothing.
    for (const auto& [name, extension] : {std::pair{"Song.WAV", "wav"}, {"take.1.flac", "flac"}, {".wav", ""},
                                          {"notes.", ""}, {"TRACK.Mp3", "mp3"}, {".hidden", ""}, {"README", ""},
                                          {"..", ""}, {"/a.b/c", ""}, {"x.\xff\xfe", ""}}) {
        EXPECT_EQ(file_extension_of(name), extension) << name;
    }
    // Many codec ids share a name: the PCM variants are one, the ADPCM variants another. No codec
    // gives "null", while a codec outside the table gives "unknown"; AC-3 is one of those although
    // E-AC-3 has a name.
    for (const auto& [codec, text] :
         {std::pair{AV_CODEC_ID_NONE, "null"}, {AV_CODEC_ID_PCM_S16LE, "PCM"}, {AV_CODEC_ID_PCM_F32LE, "PCM"},
          {AV_CODEC_ID_PCM_S24DAUD, "PCM"}, {AV_CODEC_ID_ADPCM_IMA_WAV, "ADPCM"}, {AV_CODEC_ID_ADPCM_MS, "ADPCM"},
          {AV_CODEC_ID_VORBIS, "Vorbis"}, {AV_CODEC_ID_OPUS, "Opus"}, {AV_CODEC_ID_SPEEX, "Speex"},
          {AV_CODEC_ID_MUSEPACK8, "Musepack"}, {AV_CODEC_ID_MP1, "MP1"}, {AV_CODEC_ID_MP2, "MP2"},
          {AV_CODEC_ID_MP3, "MP3"}, {AV_CODEC_ID_AAC, "AAC"}, {AV_CODEC_ID_EAC3, "E-AC-3"}, {AV_CODEC_ID_DTS, "DTS"},
          {AV_CODEC_ID_ATRAC1, "ATRAC1"}, {AV_CODEC_ID_ATRAC3, "ATRAC3"}, {AV_CODEC_ID_ATRAC3P, "ATRAC3+"},
          {AV_CODEC_ID_ATRAC9, "ATRAC9"}, {AV_CODEC_ID_WMAV2, "WMA"}, {AV_CODEC_ID_FLAC, "FLAC"},
          {AV_CODEC_ID_WAVPACK, "WavPack"}, {AV_CODEC_ID_APE, "Monkey's Audio"}, {AV_CODEC_ID_ALAC, "ALAC"},
          {AV_CODEC_ID_TTA, "TTA"}, {AV_CODEC_ID_AC3, "unknown"}, {AV_CODEC_ID_H264, "unknown"}}) {
        EXPECT_EQ(codec_name(codec), text) << codec;
    }
    using K = AnalysisError::Kind;
    for (const auto& [kind, text] :
         {std::pair{K::OpenFailed, "could not open file: /s/a.wav"}, {K::NoExtension, "could not determine file extension: /s/a.wav"},
          {K::UnsupportedFormat, "unsupported audio format: /s/a.wav"}, {K::NoAudioTrack, "no audio track found: /s/a.wav"},
          {K::CodecInfoUnreadable, "could not read codec info: /s/a.wav"}}) {
        EXPECT_EQ((AnalysisError{kind, "/s/a.wav"}.text()), text);
    }
}

TEST(Analysis, ReaderFailuresBecomeAnalysisErrors) {
    TempFolder folder("analysis-errors");
    const auto missing = analyze_audio_file(folder.path() / "gone.wav", -60);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, AnalysisError::Kind::OpenFailed);
    EXPECT_EQ(missing.error().path, (folder.path() / "gone.wav").string());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the analysis opens the file. The name ends in .wav, so it is the content that gets the file
    // refused.
    std::ofstream(folder.path() / "noise.wav") << "not audio at all, just some text that is long enough";
    const auto garbage = analyze_audio_file(folder.path() / "noise.wav", -60);
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error().kind, AnalysisError::Kind::UnsupportedFormat);
}

TEST(Analysis, FileAgreesWithDebiansFfmpegLoudnessMeter) {
    // The same 48 kHz files through our reader and meters and through ffmpeg's ebur128 filter.
    TempFolder folder("analysis-ffmpeg");
    struct Case {
        const char* name;
        std::uint16_t channels;
        std::vector<float> samples;
    };
    // Each segment is a length in seconds and a level in decibels; the second signal has a louder
    // middle part.
    const analytics_test::Segment case1[] = {{20, -23}};
    const analytics_test::Segment case5[] = {{20, -26}, {20.1, -20}, {20, -26}};
    const analytics_test::Segment case6[] = {{20, -28}};
    // One offset for each of the five channels of case6.wav, so the channels differ in level and
    // their weighting shows in the result.
    const double case6_offsets[] = {0.0, 0.0, 4.0, -2.0, -2.0};
    std::vector<Case> cases;
    cases.push_back({"case1.wav", 2, analytics_test::sine_segments(48000, 2, case1)});
    cases.push_back({"case5.wav", 2, analytics_test::sine_segments(48000, 2, case5)});
    cases.push_back({"case6.wav", 5, analytics_test::sine_segments(48000, 5, case6, case6_offsets)});
    cases.push_back({"tp.wav", 2, analytics_test::to_stereo(analytics_test::offset_sine(48000, 4, 45, 0.5, 3.0, 0.02))});
    for (const auto& c : cases) {
        const auto path = folder.path() / c.name;
        analytics_test::write_float_wav(path, 48000, c.channels, c.samples);
        const auto ours = analyze_audio_file(path, -60);
        ASSERT_TRUE(ours) << c.name;
        EXPECT_EQ(ours->source_info.codec, "PCM");
        EXPECT_EQ(ours->source_info.extension, "wav");
        EXPECT_EQ(ours->source_info.filesize, fs::file_size(path));
        // The samples are interleaved, so their number divided by the channels is the number of
        // frames.
        EXPECT_EQ(ours->source_info.frames, c.samples.size() / c.channels);
        // Needs ffmpeg on the machine. It writes its report to stderr, hence the redirection, and
        // the null output throws the decoded audio away. The quotes keep the path one shell word.
        const auto report = analytics_test::command_output("ffmpeg -nostdin -hide_banner -i '" + path.string() +
                                                           "' -af ebur128=peak=true:framelog=verbose -f null - 2>&1");
        // Takes the last occurrence, the closing summary. If ffmpeg did not run, the ASSERT stops
        // here and prints what came back.
        const auto summary_at = report.rfind("Summary:");
        ASSERT_NE(summary_at, std::string::npos) << report;
        const std::string summary = report.substr(summary_at);
        // "I:         -23.0 LUFS" and "Peak:       -6.0 dBFS"
        const auto value_after = [&](const std::string& label) {
            // stod skips the padding before the number and stops at the unit. The capital in
            // "Peak:" keeps the search off the "True peak:" heading above that value. A missing
            // label fails the test and gives 0, so that substr is not called with npos.
            const auto at = summary.find(label);
            EXPECT_NE(at, std::string::npos) << report;
            return at == std::string::npos ? 0.0 : std::stod(summary.substr(at + label.size()));
        };
        // ffmpeg prints one decimal, so its figure alone can be off by 0.05; the tolerances have
        // to be wider than that.
        EXPECT_NEAR(ours->source_info.loudness, value_after(" I:"), 0.1) << c.name;
        EXPECT_NEAR(*ours->source_info.truepeakdb, value_after("Peak:"), 0.2) << c.name;
    }
}
