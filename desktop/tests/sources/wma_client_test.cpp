// The WMA library client against the stand-in library the tests build (wma_stub/stub_wma.c).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "engine/playback/audio_reader.hpp"
#include "engine/playback/wma_client.hpp"
#include "log_capture.hpp"
#include "media.hpp"
#include "support/temp_folder.hpp"

namespace playback = tolvane::engine::playback;
namespace fs = std::filesystem;
using sources_test::LogCapture;

namespace {

const fs::path test_dir = TOLVANE_SOURCES_TEST_DIR;

// The defaults describe a playable file: 4800 frames are 0.1 s at 48 kHz, handed out as four
// blocks of 1000 frames and one of 800. Each test changes just the fields it needs.
struct StubFile {
    std::uint32_t channels = 2;
    std::uint32_t rate = 48000;
    std::uint32_t max_block = 1000;
    std::int32_t open_result = 0;
    std::int32_t info_result = 0;
    // The stub fails blocks from error_first up to, but not including, error_first + error_count,
    // so a count of 0 means no block fails.
    std::uint32_t error_first = 0xFFFFFFFF;
    std::uint32_t error_count = 0;
    std::uint64_t frames = 4800;
};

// Frame n, channel c of every stub file: a ramp that names its own position.
float stub_sample(std::uint64_t n, unsigned c) { return static_cast<float>(n) / 65536.0f + (c == 0 ? 0.0f : 0.5f); }

class WmaClient : public testing::Test {
protected:
    // The order and widths must match what wma_open in the stub reads: 8 bytes of magic, seven
    // 32-bit words, a 64-bit frame count at offset 36, then the samples from offset 44. Numbers
    // are written as they lie in memory and read back the same way.
    fs::path write(const std::string& name, const StubFile& stub) {
        const auto path = dir_.path / name;
        std::ofstream out(path, std::ios::binary);
        out.write("STUBWMA1", 8);
        // Negative results survive the trip through unsigned words: -3 is stored as 0xFFFFFFFD and
        // the stub casts it back to -3.
        const std::uint32_t words[7] = {stub.channels, stub.rate, stub.max_block, static_cast<std::uint32_t>(stub.open_result),
                                        static_cast<std::uint32_t>(stub.info_result), stub.error_first, stub.error_count};
        out.write(reinterpret_cast<const char*>(words), sizeof words);
        out.write(reinterpret_cast<const char*>(&stub.frames), 8);
        for (std::uint64_t n = 0; n < stub.frames; ++n) {
            for (unsigned c = 0; c < stub.channels; ++c) {
                const float value = stub_sample(n, c);
                out.write(reinterpret_cast<const char*>(&value), 4);
            }
        }
        return path;
    }

    const test_support::TempFolder dir_;
};

TEST(WmaLibrarySearch, CandidatesAreTheExecutableFolderThenTheBareName) {
    EXPECT_EQ(playback::wma_library_candidates(fs::path("/opt/tolvane/bin")),
              (std::vector<fs::path>{"/opt/tolvane/bin/libwma.so", "libwma.so"}));
    // With no executable folder known, only the bare name is left, which the system's loader looks
    // up on its own search path.
    EXPECT_EQ(playback::wma_library_candidates(std::nullopt), (std::vector<fs::path>{"libwma.so"}));
}

TEST(WmaLibrarySearch, RejectsWrongVersionsAndMissingEntryPointsThenBindsTheNext) {
    LogCapture log;
    // One candidate per outcome, tried in this order: no such file, wrong version, no wma_next,
    // and a library that binds. The order also fixes which rejection is logged first.
    const auto library = playback::bind_wma_library(
        {test_dir / "absent" / "libwma.so", test_dir / "abi2" / "libwma.so", test_dir / "no-next" / "libwma.so", test_dir / "libwma.so"});
    EXPECT_NE(library.wma_open, nullptr);
    EXPECT_NE(library.wma_next, nullptr);
    const auto rejected = log.records("wma library rejected");
    ASSERT_EQ(rejected.size(), 2u);
    EXPECT_EQ(LogCapture::field(rejected[0], "err"), "abi version 2, expected 1");
    EXPECT_NE(LogCapture::field(rejected[1], "err").find("wma_next"), std::string::npos);
    EXPECT_EQ(log.count("wma library failed to load"), 0u);  // a missing file is skipped silently
    const auto loaded = log.records("wma library loaded");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(LogCapture::field(loaded[0], "path"), (test_dir / "libwma.so").string());
}

TEST(WmaLibrarySearch, NothingFoundIsOneWarningListingEveryCandidate) {
    LogCapture log;
    const auto library = playback::bind_wma_library({"/nonexistent/tolvane/libwma.so", "libwma-tolvane-absent.so"});
    EXPECT_EQ(library.wma_open, nullptr);
    const auto missing = log.records("wma library not found; WMA files will not play");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(LogCapture::field(missing[0], "tried"), "/nonexistent/tolvane/libwma.so, libwma-tolvane-absent.so");
    EXPECT_EQ(log.count("wma library failed to load"), 0u);
}

TEST(WmaLibrarySearch, AFileThatIsNoLibraryIsReportedAndSkipped) {
    const test_support::TempFolder dir;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // library search opens it. The file exists, which is why it counts as a failed load and not as
    // a silent skip.
    std::ofstream(dir.path / "libwma.so") << "not a library";
    LogCapture log;
    const auto library = playback::bind_wma_library({dir.path / "libwma.so", test_dir / "libwma.so"});
    EXPECT_NE(library.wma_open, nullptr);
    EXPECT_EQ(log.count("wma library failed to load"), 1u);
}

TEST_F(WmaClient, TheProcessWideBindingFindsTheLibraryBesideTheExecutable) {
    EXPECT_TRUE(playback::preload_wma_library());
    // Equal addresses show that both calls return the one shared binding, not a fresh one per
    // call.
    EXPECT_EQ(&playback::load_wma_library(), &playback::load_wma_library());
}

TEST_F(WmaClient, DecodesAndSeeksExactlyThroughTheReader) {
    // The upper-case extension must be accepted just like the .wma used by the other tests.
    auto reader = playback::open_audio_reader(write("tone.WMA", StubFile{}));
    ASSERT_TRUE(reader) << playback::audio_reader_error_text(reader.error());
    EXPECT_EQ(reader->channels, 2u);
    EXPECT_EQ(reader->sample_rate, 48000u);
    EXPECT_EQ(reader->bits_per_sample, 16u);
    EXPECT_EQ(playback::audio_reader_frame_count(*reader), 4800u);
    const auto all = sources_test::decode_rest(*reader);
    ASSERT_EQ(all.size(), 4800u * 2);
    // Exact comparison holds because n / 65536 and the added 0.5 both fit a float without rounding
    // for these frame numbers.
    for (std::uint64_t n = 0; n < 4800; ++n) {
        ASSERT_EQ(all[n * 2], stub_sample(n, 0));
        ASSERT_EQ(all[n * 2 + 1], stub_sample(n, 1));
    }
    // The library lands on a 256-frame boundary; the reader drops the frames up to the target.
    ASSERT_TRUE(playback::seek_audio_reader(*reader, 1000.0 / 48000.0));
    // The stub seeks to 1000 / 256 * 256 = 768, so 232 frames have to be dropped and 3800 remain.
    // The seek also has to revive a reader that was already decoded to its end.
    const auto rest = sources_test::decode_rest(*reader);
    ASSERT_EQ(rest.size(), (4800u - 1000u) * 2);
    EXPECT_EQ(rest[0], stub_sample(1000, 0));
}

TEST_F(WmaClient, OpenFailuresMapToReaderErrorsAndOneWarning) {
    StubFile six_channels;
    // The stub opens and describes this file without complaint, so the refusal comes from the
    // client and the logged code is 0.
    six_channels.channels = 6;
    StubFile no_audio;
    no_audio.open_result = -3;
    StubFile corrupt;
    corrupt.open_result = -7;
    StubFile info_fails;
    // Here wma_open succeeds and wma_info returns 5; the log still shows code 0, so the number in
    // that message is not the result of wma_info.
    info_fails.info_result = 5;
    const struct {
        fs::path path;
        playback::AudioReaderError expected;
        const char* logged;
    } cases[] = {
        {write("six.wma", six_channels), playback::AudioReaderError::Unsupported, "unsupported or corrupt wma (code 0)"},
        {write("silent.asf", no_audio), playback::AudioReaderError::NoAudioTrack, "no audio stream"},
        {write("corrupt.wma", corrupt), playback::AudioReaderError::Unsupported, "unsupported or corrupt wma (code -7)"},
        {write("info.wma", info_fails), playback::AudioReaderError::Unsupported, "unsupported or corrupt wma (code 0)"},
        {dir_.path / "missing.wma", playback::AudioReaderError::OpenFailed, "could not open file"},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps earlier warnings out of the count of one.
        LogCapture log;
        const auto reader = playback::open_audio_reader(c.path);
        ASSERT_FALSE(reader) << c.path;
        EXPECT_EQ(reader.error(), c.expected) << c.path;
        const auto warnings = log.records("wma open failed");
        ASSERT_EQ(warnings.size(), 1u) << c.path;
        EXPECT_EQ(LogCapture::field(warnings[0], "error"), c.logged);
        EXPECT_EQ(LogCapture::field(warnings[0], "path"), c.path.string());
    }
}

TEST_F(WmaClient, WithoutTheLibraryWmaFilesAreUnsupported) {
    // The file itself is playable, so the empty library is the only reason left for the failure.
    const auto opened = playback::open_wma_source(playback::WmaLibrary{}, write("tone.wma", StubFile{}));
    ASSERT_FALSE(opened);
    EXPECT_EQ(playback::wma_open_error_text(opened.error()), "wma library not available");
    EXPECT_EQ(playback::wma_open_reader_error(opened.error().kind), playback::AudioReaderError::Unsupported);
}

// A stream without samples would play as silence of no length: it is refused with its reason.
TEST_F(WmaClient, AnEmptyStreamIsRefusedAsHoldingNoAudio) {
    StubFile empty;
    // The stub still opens the file and reports zero frames. That gives NoAudioData, unlike the
    // NoAudioTrack expected when wma_open itself returns -3.
    empty.frames = 0;
    auto reader = playback::open_audio_reader(write("empty.wma", empty));
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error(), playback::AudioReaderError::NoAudioData);
}

// The library's decode error comes with the packet, so it ends the track like a read error.
TEST_F(WmaClient, ADecodeErrorOfTheLibraryEndsTheTrack) {
    StubFile stub;
    // Blocks count from 0, so blocks 0 and 1 deliver 2000 frames and the third call fails.
    stub.error_first = 2;
    stub.error_count = 1;
    LogCapture log;
    auto reader = playback::open_audio_reader(write("damaged.wma", stub));
    ASSERT_TRUE(reader);
    // The stub does not move its position on a failed block, so one more call would deliver frames
    // 2000 to 2999. Exactly 2000 frames therefore shows that the reader stops at the error instead
    // of trying again.
    EXPECT_EQ(sources_test::decode_rest(*reader).size(), 2000u * 2);
    const auto ended = log.records("read failed mid-stream; ending track early");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(LogCapture::field(ended[0], "err"), "wma: decode error");
}

}  // namespace
