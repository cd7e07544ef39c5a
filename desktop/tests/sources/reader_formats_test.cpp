// Every container/codec pair the desk plays, decoded and positioned against the known signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/playback/audio_reader.hpp"
#include "media.hpp"

namespace playback = tolvane::engine::playback;
using sources_test::known_signal;
using sources_test::media;

namespace {

// Lossless: every sample within the format's quantisation. Adpcm: a small mean error (the coder
// adapts over the first samples). Aligned: a lossy codec whose container trims the encoder delay,
// so the decoded signal lines up with the original. Lossy: only the tones' levels.
enum class Kind { Lossless, Adpcm, Aligned, Lossy };

struct Format {
    const char* file;
    Kind kind;
    double tolerance;   // largest error per sample (lossless) or of the tone amplitude (lossy)
    std::size_t frame;  // frames per codec frame (block for PCM), for the seek targets
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.file; }

class ReaderFormats : public testing::TestWithParam<Format> {};

TEST_P(ReaderFormats, DecodesTheKnownSignalAndSeeksExactly) {
    const Format& format = GetParam();
    auto reader = playback::open_audio_reader(media(format.file));
    ASSERT_TRUE(reader) << playback::audio_reader_error_text(reader.error());
    EXPECT_EQ(reader->channels, 2u);
    EXPECT_EQ(reader->sample_rate, 44100u);
    const auto all = sources_test::decode_rest(*reader);
    const std::size_t frames = all.size() / 2;
    double worst = 0;
    const bool exact = format.kind == Kind::Lossless || format.kind == Kind::Adpcm;
    if (exact) {
        EXPECT_GE(frames, 44100u);
        EXPECT_LE(frames, 44100u + 1024u);  // ADPCM and CAF's ALAC may pad the last block
    } else {
        EXPECT_NEAR(static_cast<double>(frames), 44100.0, 2200.0);
    }
    const std::size_t from = exact ? 0 : 4096;
    const std::size_t to = exact ? 44100 : 40000;
    double squares = 0;
    for (std::size_t n = from; n < to; ++n) {
        for (unsigned c = 0; c < 2; ++c) {
            const double error = std::abs(all[n * 2 + c] - known_signal(n, c));
            worst = std::max(worst, error);
            squares += error * error;
        }
    }
    const double rms = std::sqrt(squares / static_cast<double>(2 * (to - from)));
    if (format.kind == Kind::Lossless || format.kind == Kind::Aligned) {
        EXPECT_LE(worst, format.tolerance);
    } else if (format.kind == Kind::Adpcm) {
        EXPECT_LE(rms, format.tolerance);
    }
    if (!exact) {
        EXPECT_NEAR(sources_test::tone_amplitude(all, 2, 0, 440, 4096, 40000), 0.5, 0.025);
        EXPECT_NEAR(sources_test::tone_amplitude(all, 2, 1, 660, 4096, 40000), 0.25, 0.0125);
    }
    if (const auto declared = playback::audio_reader_frame_count(*reader); declared && exact) {
        EXPECT_GE(*declared, 44100u);
    }


    // After a seek the reader returns exactly what the decode from the start returned from the
    // target on: inside the first codec frame, on a frame boundary, mid-file, one frame before the
    // end. The first seek follows a partial read, the others a read to the end.
    const std::size_t targets[] = {100, 3 * format.frame, frames / 2, frames - format.frame};
    ASSERT_TRUE(playback::seek_audio_reader(*reader, 0.25));
    ASSERT_FALSE(playback::read_audio_block(*reader).empty());
    for (const std::size_t target : targets) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(playback::seek_audio_reader(*reader, static_cast<double>(target) / 44100.0));
        const auto rest = sources_test::decode_rest(*reader);
        ASSERT_EQ(rest.size(), all.size() - target * 2);
        double seek_error = 0;
        std::size_t first_wrong = rest.size();
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const double error = std::abs(static_cast<double>(rest[i]) - all[target * 2 + i]);
            if (error > (exact ? 0.0 : 1e-6) && first_wrong == rest.size()) {
                first_wrong = i;
            }
            seek_error = std::max(seek_error, error);
        }
        EXPECT_LE(seek_error, exact ? 0.0 : 1e-6) << "first differing sample " << first_wrong;
    }
}

constexpr double pcm16 = 1.0 / 32768 + 1e-6;
INSTANTIATE_TEST_SUITE_P(
    All, ReaderFormats,
    testing::Values(Format{"pcm16.wav", Kind::Lossless, pcm16, 4096}, Format{"pcm24.wav", Kind::Lossless, 1e-6, 4096},
                    Format{"float32.wav", Kind::Lossless, 1e-6, 4096}, Format{"ms_adpcm.wav", Kind::Adpcm, 0.01, 1012},
                    Format{"ima_adpcm.wav", Kind::Adpcm, 0.01, 1017}, Format{"pcm16.aiff", Kind::Lossless, pcm16, 4096},
                    Format{"native.flac", Kind::Lossless, pcm16, 4608}, Format{"id3.mp3", Kind::Aligned, 0.03, 1152},
                    Format{"adts.aac", Kind::Lossy, 0.03, 1024}, Format{"aac.m4a", Kind::Aligned, 0.05, 1024},
                    Format{"alac.m4a", Kind::Lossless, pcm16, 4096}, Format{"alac.caf", Kind::Lossless, pcm16, 4096},
                    Format{"pcm.caf", Kind::Lossless, pcm16, 4096}, Format{"vorbis.ogg", Kind::Aligned, 0.03, 1024},
                    Format{"flac.ogg", Kind::Lossless, pcm16, 4608}, Format{"vorbis.webm", Kind::Aligned, 0.03, 1024},
                    Format{"flac.mkv", Kind::Lossless, pcm16, 4608}, Format{"layer2.mp2", Kind::Lossy, 0.03, 1152}),
    [](const testing::TestParamInfo<Format>& param) {
        std::string name = param.param.file;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

}  // namespace
