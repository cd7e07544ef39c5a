// How the reader refuses files, routes names, ends on damaged input and seeks at the edges.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <unistd.h>

#include "engine/playback/audio_reader.hpp"
#include "log_capture.hpp"
#include "support/bad_audio_files.hpp"
#include "media.hpp"
#include "support/temp_folder.hpp"

namespace playback = tolvane::engine::playback;
namespace fs = std::filesystem;
using playback::AudioReaderError;
using sources_test::media;

namespace {

class ReaderErrors : public testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) {
        const auto path = dir_.path / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string bytes_of(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    const test_support::TempFolder dir_;
};

TEST(ReaderErrorText, EveryKindHasItsText) {
    EXPECT_EQ(playback::audio_reader_error_text(AudioReaderError::OpenFailed), "could not open file");
    EXPECT_EQ(playback::audio_reader_error_text(AudioReaderError::NoExtension), "could not determine file extension");
    EXPECT_EQ(playback::audio_reader_error_text(AudioReaderError::CodecInfoMissing),
              "could not read codec info (channels or sample rate missing)");
    EXPECT_EQ(playback::audio_reader_error_text(AudioReaderError::Unsupported), "unsupported or unrecognized audio format");
    EXPECT_EQ(playback::audio_reader_error_text(AudioReaderError::NoAudioTrack), "no decodable audio track found");
}

TEST_F(ReaderErrors, RefusedFilesGiveTheirKind) {
    const struct {
        fs::path path;
        AudioReaderError expected;
    } cases[] = {
        {dir_.path / "missing.wav", AudioReaderError::OpenFailed},
        {write("name.\xff\xfe", "RIFF"), AudioReaderError::NoExtension},
        {write("noise.wav", std::string(4096, '\x5a')), AudioReaderError::Unsupported},
        {write("empty.flac", ""), AudioReaderError::CodecInfoMissing},  // the extension alone picks FLAC
        {media("opus.ogg"), AudioReaderError::Unsupported},  // a codec the desk does not play
        {media("video_only.mkv"), AudioReaderError::NoAudioTrack},
    };
    for (const auto& c : cases) {
        const auto reader = playback::open_audio_reader(c.path);
        ASSERT_FALSE(reader) << c.path;
        EXPECT_EQ(reader.error(), c.expected) << c.path;
    }
}

TEST_F(ReaderErrors, ContentDecidesWhenTheNameHasNoUsableExtension) {
    const std::string wav = bytes_of(media("pcm16.wav"));
    // A name whose only point leads has no extension; ".wmav" is not the WMA route.
    for (const char* name : {".wma", "tone.wmav", "tone", "tone.mp3"}) {
        auto reader = playback::open_audio_reader(write(name, wav));
        ASSERT_TRUE(reader) << name;
        EXPECT_EQ(reader->channels, 2u) << name;
        EXPECT_EQ(sources_test::decode_rest(*reader).size(), 44100u * 2) << name;
    }
}

// Files a show may be handed that cannot play: each is refused at once with the reason the
// operator is told, and neither a FIFO without a writer nor an endless device holds the open up.
TEST_F(ReaderErrors, BadFilesAreRefusedWithTheirReasonWithoutWaiting) {
    for (const auto& bad : test_support::make_bad_audio_files(dir_.path)) {
        const auto problem = test_support::within_deadline([path = bad.path] { return playback::audio_file_problem(path); }, bad.path);
        ASSERT_TRUE(problem) << bad.name << ": the open waited";
        EXPECT_EQ(problem->value_or("plays"), bad.reason) << bad.name;
    }
    EXPECT_EQ(playback::audio_file_problem(media("pcm16.wav")), std::nullopt);
}

// Cut short at any point, every file either refuses to open or decodes to an end: no crash, no
// hang, no error from a read.
TEST_F(ReaderErrors, TruncatedFilesEndCleanly) {
    for (const auto& entry : fs::directory_iterator(TOLVANE_SOURCES_MEDIA)) {
        if (entry.path().filename() == "stamp") {
            continue;
        }
        const std::string whole = bytes_of(entry.path());
        // No more than the whole file holds (most files hold 1 s; a few hold more).
        auto whole_reader = playback::open_audio_reader(entry.path());
        const std::size_t bound = std::max<std::size_t>(2u * 48000u, whole_reader ? sources_test::decode_rest(*whole_reader).size() : 0);
        for (const std::size_t size : {std::size_t{12}, std::size_t{300}, whole.size() / 3, whole.size() - 7}) {
            const auto path = write("cut" + entry.path().extension().string(), whole.substr(0, size));
            auto reader = playback::open_audio_reader(path);
            if (!reader) {
                continue;
            }
            const auto samples = sources_test::decode_rest(*reader);
            EXPECT_LE(samples.size(), bound) << entry.path() << " cut at " << size;
            EXPECT_TRUE(playback::read_audio_block(*reader).empty());
        }
    }
}

TEST_F(ReaderErrors, CorruptBytesInTheMiddleAreSkippedNotFatal) {
    for (const char* name : {"native.flac", "id3.mp3", "aac.m4a", "layer2.mp2", "pcm16.wav"}) {
        std::string bytes = bytes_of(media(name));
        for (std::size_t i = bytes.size() * 2 / 3; i < bytes.size() * 2 / 3 + 600; ++i) {
            bytes[i] = static_cast<char>(bytes[i] ^ 0xA5);
        }
        auto reader = playback::open_audio_reader(write(std::string("damaged-") + name, bytes));
        ASSERT_TRUE(reader) << name;
        const auto samples = sources_test::decode_rest(*reader);
        // Most of the second still decodes around the damage.
        EXPECT_GT(samples.size(), 2u * 30000u) << name;
    }
}

TEST(ReaderSeek, AtAndBeyondTheEdges) {
    auto reader = playback::open_audio_reader(media("native.flac"));
    ASSERT_TRUE(reader);
    const auto all = sources_test::decode_rest(*reader);

    // Beyond the end: no error, the next read is empty.
    ASSERT_TRUE(playback::seek_audio_reader(*reader, 5.0));
    EXPECT_TRUE(playback::read_audio_block(*reader).empty());

    // Not a number counts as 0: reading starts over.
    ASSERT_TRUE(playback::seek_audio_reader(*reader, std::nan("")));
    EXPECT_EQ(sources_test::decode_rest(*reader), all);

    // Infinity saturates; the declared length puts the reader at its end at once.
    ASSERT_TRUE(playback::seek_audio_reader(*reader, std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(reader->finished);
    EXPECT_TRUE(playback::read_audio_block(*reader).empty());

    // A negative time is the start; the last frame is the last frame.
    ASSERT_TRUE(playback::seek_audio_reader(*reader, -3.0));
    EXPECT_EQ(sources_test::decode_rest(*reader), all);
    ASSERT_TRUE(playback::seek_audio_reader(*reader, 44099.0 / 44100.0));
    const auto last = sources_test::decode_rest(*reader);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0], all[44099 * 2]);
}

TEST(ReaderSeek, ReopenForSeekHandsOutTheRestOfTheBlockFirst) {
    auto reader = playback::open_audio_reader(media("ms_adpcm.wav"));
    ASSERT_TRUE(reader);
    const auto all = sources_test::decode_rest(*reader);
    ASSERT_TRUE(playback::reopen_audio_reader_for_seek(*reader, 1000));
    EXPECT_TRUE(reader->pending);
    const auto first = playback::read_audio_block(*reader);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0], all[2000]);
    // A target at or past the declared length ends the reader without opening the file again.
    ASSERT_TRUE(playback::reopen_audio_reader_for_seek(*reader, 10'000'000));
    EXPECT_TRUE(reader->finished);
}

TEST(ReaderSeek, RepeatedSeeksLandExactlyInEveryContainer) {
    for (const char* name : {"pcm24.wav", "native.flac", "alac.m4a", "flac.ogg", "flac.mkv", "pcm.caf", "ima_adpcm.wav", "pcm16.aiff"}) {
        auto reader = playback::open_audio_reader(media(name));
        ASSERT_TRUE(reader);
        const auto all = sources_test::decode_rest(*reader);
        // 15 and 46: frame / 44100 multiplied out again lands a hair under the frame.
        for (const std::uint64_t frame : {44000u, 1u, 12345u, 0u, 30000u, 15u, 46u}) {
            ASSERT_TRUE(playback::seek_audio_reader(*reader, static_cast<double>(frame) / 44100.0)) << name;
            const auto block = playback::read_audio_block(*reader);
            ASSERT_FALSE(block.empty()) << name << " at " << frame;
            EXPECT_EQ(block[0], all[frame * 2]) << name << " at " << frame;
            EXPECT_EQ(block[1], all[frame * 2 + 1]) << name << " at " << frame;
        }
    }
}

}  // namespace

namespace {

// Frames whose channel count differs from the track's cannot go into the track's ring; they count
// as undecodable packets: one warning for the first of a run, one more when a run of two or more
// ends.
TEST_F(ReaderErrors, UndecodablePacketsAreSkippedAndLoggedOncePerRun) {
    const std::string stereo = bytes_of(media("stereo48.mp2"));
    const std::string mono = bytes_of(media("mono48.mp2"));
    constexpr std::size_t stereo_frame = 768, mono_frame = 384;
    for (const std::size_t run : {1u, 3u}) {
        const std::string spliced = stereo.substr(0, 6 * stereo_frame) + mono.substr(mono_frame, run * mono_frame) +
                                    stereo.substr(6 * stereo_frame);
        sources_test::LogCapture log;
        auto reader = playback::open_audio_reader(write("spliced.mp2", spliced));
        ASSERT_TRUE(reader);
        const auto samples = sources_test::decode_rest(*reader);
        EXPECT_EQ(samples.size(), stereo.size() / stereo_frame * 1152 * 2) << run;
        EXPECT_EQ(log.count("audio decode failed, skipping packet"), 1u) << run;
        const auto resumed = log.records("audio decode resumed after undecodable packets");
        if (run == 1) {
            EXPECT_TRUE(resumed.empty());
        } else {
            ASSERT_EQ(resumed.size(), 1u);
            EXPECT_EQ(sources_test::LogCapture::field(resumed[0], "skipped"), "3");
        }
    }
}

// Damaged bytes inside the frames of a 5 s file, each as a show may be handed it. The reader goes
// on past the damage where FFmpeg can and says how much it met and where it had to stop.
struct Damage {
    const char* file;
    const char* what;
    void (*apply)(std::string& bytes);
    const char* told;  // empty: nothing to tell
    double min_seconds;
};

void scramble(std::string& bytes, std::size_t from, std::size_t count) {
    std::uint32_t state = 12345;
    for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(state >> 24);
    }
}

const Damage damages[] = {
    {"long.flac", "sound", [](std::string&) {}, "", 5.0},
    {"long.flac", "a middle frame scrambled", [](std::string& b) { scramble(b, b.size() / 2, 600); }, "1 damaged frame", 4.85},
    // The parser hands the frames around a damaged header out as one packet: those decoded before
    // the damage play.
    {"long.flac", "a frame header scrambled",
     [](std::string& b) { scramble(b, b.find("\xFF\xF8", b.size() / 2) - 300, 600); }, "1 damaged frame", 4.85},
    // One bit of a frame's coded sound flipped: it still decodes, only its checksum tells.
    {"long.flac", "one bit flipped",
     [](std::string& b) {
         const std::size_t next = b.find("\xFF\xF8", b.find("\xFF\xF8", b.size() / 2) + 2);
         b[next - 8] = static_cast<char>(b[next - 8] ^ 0x10);
     },
     "1 damaged frame", 5.0},
    {"long.ogg", "sound", [](std::string&) {}, "", 5.0},
    // The page's checksum fails: the demuxer drops the whole page and goes on with the next.
    {"long.ogg", "a middle page scrambled", [](std::string& b) { scramble(b, b.size() / 2, 64); },
     "1 damaged frame, decoding ended at 4.0 s of 5.0 s", 3.9},
    {"long.mp3", "sound", [](std::string&) {}, "", 5.0},
    // The frame headers stay whole: only FFmpeg's log says that one frame's data was garbage.
    {"long.mp3", "one frame's data scrambled",
     [](std::string& b) { scramble(b, b.find("\xFF\xFB", b.size() / 2) + 40, 260); }, "1 damaged frame", 5.0},
    {"long.mp3", "frames scrambled across their headers", [](std::string& b) { scramble(b, b.size() / 2, 2000); },
     "6 damaged frames, decoding ended at 4.8 s of 5.0 s", 4.7},
};

TEST_F(ReaderErrors, DamagedFilesPlayOnAndSayWhatTheirDecodeMet) {
    for (const Damage& damage : damages) {
        SCOPED_TRACE(std::string(damage.file) + ": " + damage.what);
        std::string bytes = bytes_of(media(damage.file));
        damage.apply(bytes);
        auto reader = playback::open_audio_reader(write(std::string("damaged-") + damage.file, bytes));
        ASSERT_TRUE(reader);
        const std::uint64_t frames = sources_test::decode_rest(*reader).size() / reader->channels;
        EXPECT_EQ(playback::audio_damage_text(*reader, frames).value_or(""), damage.told);
        EXPECT_GE(static_cast<double>(frames) / reader->sample_rate, damage.min_seconds - 0.001);
    }
    // Nor is a sound file of any other container and codec reported.
    for (const auto& entry : fs::directory_iterator(TOLVANE_SOURCES_MEDIA)) {
        auto reader = playback::open_audio_reader(entry.path());
        if (!reader) continue;
        const std::uint64_t frames = sources_test::decode_rest(*reader).size() / reader->channels;
        EXPECT_EQ(playback::audio_damage_text(*reader, frames), std::nullopt) << entry.path();
    }
}

}  // namespace
