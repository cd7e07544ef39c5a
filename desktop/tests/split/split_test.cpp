/*
 * Builds WAV files byte by byte and checks how they are read, compared with each other and split
 * into one mono file per channel. Small helpers nest to make the input: little-endian numbers go
 * into chunks, and chunks go into a RIFF file. Sample values are computed from frame and channel,
 * and the expected output is built separately from the same formula, so a lost, repeated or
 * swapped sample shows up as a byte difference. Each test works in its own scratch folder and
 * shares no state with the others.
 */
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/split/split_recording.hpp"
#include "engine/split/wav_layout.hpp"
#include "export/export_fixture.hpp"

namespace {

using namespace export_test;
using namespace tolvane::engine::split;

// Lowest byte first; bits above the requested width are dropped, so le(0x12345, 2) gives the bytes
// 45 23. At most 8 bytes may be asked for, as a longer shift is undefined.
std::string le(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

// A given size replaces the true one in the header only, which lets a test write a header that
// disagrees with its body. The pad byte after an odd body is not counted: "abc" declares 3 but
// takes up 12 bytes with its header.
std::string chunk(const std::string& id, const std::string& body, std::optional<std::uint32_t> size = std::nullopt) {
    std::string c = id + le(size ? *size : body.size(), 4) + body;
    if (body.size() % 2) c.push_back('\0');
    return c;
}

// The 16-byte PCM format. The block size follows from channels and bits unless given, and the byte
// rate uses whichever applies. The product is taken in 64 bits, so it cannot wrap before le() cuts
// it to four bytes.
std::string fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                     std::optional<std::uint16_t> align = std::nullopt) {
    const std::uint16_t block = align ? *align : static_cast<std::uint16_t>(channels * bits / 8);
    return le(tag, 2) + le(channels, 2) + le(rate, 4) + le(std::uint64_t{rate} * block, 4) + le(block, 2) + le(bits, 2);
}

// The 40-byte extensible form, where the real format tag is the first two bytes of the sub-format
// field. The other 14 bytes are filler, so a reader that compared the whole field would refuse
// ext.wav below.
std::string extensible_body(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t sub_tag) {
    return fmt_body(0xFFFE, channels, rate, bits) + le(22, 2) + le(bits, 2) + le(0, 4) + le(sub_tag, 2) +
           std::string(14, '\x11');
}

// The RIFF size counts "WAVE" and the chunks but not the 8 bytes before them.
std::string wav(const std::string& chunks) { return "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks; }

// Interleaved frames whose every sample says its channel and frame: channel c of frame i.
std::string frames(std::uint16_t channels, std::uint16_t bytes, std::size_t count, std::size_t first = 0) {
    std::string s;
    // Values stay unique for up to 16 channels as long as they fit the width: in 3 bytes, i can
    // reach 1,048,575, well above the 700,009 frames used below.
    for (std::size_t i = first; i < first + count; ++i)
        for (std::uint16_t c = 0; c < channels; ++c) s += le(i * 16 + c, bytes);
    return s;
}

TEST(WavLayout, ReadsOrRefusesHeaders) {
    Scratch s;
    struct Case {
        std::string name, bytes, expect;
    };
    const std::string stereo16 = chunk("fmt ", fmt_body(1, 2, 48000, 16));
    // Offsets add up from the headers: 12 + 24 + 8 = 44 for a plain file, 68 with the 48-byte
    // extensible chunk or a second plain one, and 56 after the padded LIST chunk. Sizes are cut to
    // the file's end and to whole frames: "size zero.wav" has 22 bytes left and gives 20. The last
    // format chunk before the data wins, and 64 chunks ahead of the data are too many.
    const std::vector<Case> cases{
        {"plain.wav", wav(stereo16 + chunk("data", frames(2, 2, 10))), "off 44 size 40 2ch 48000 16 int"},
        {"float.wav", wav(chunk("fmt ", fmt_body(3, 2, 44100, 32)) + chunk("data", frames(2, 4, 3))),
         "off 44 size 24 2ch 44100 32 float"},
        {"ext.wav", wav(chunk("fmt ", extensible_body(8, 48000, 24, 1)) + chunk("data", frames(8, 3, 2))),
         "off 68 size 48 8ch 48000 24 int"},
        {"odd chunk.wav", wav(chunk("LIST", "abc") + stereo16 + chunk("data", frames(2, 2, 1))),
         "off 56 size 4 2ch 48000 16 int"},
        {"size zero.wav", wav(stereo16 + chunk("data", frames(2, 2, 5) + "xy", 0)), "off 44 size 20 2ch 48000 16 int"},
        {"too long.wav", wav(stereo16 + chunk("data", frames(2, 2, 5), 1000)), "off 44 size 20 2ch 48000 16 int"},
        {"later fmt.wav", wav(chunk("fmt ", fmt_body(1, 1, 8000, 8)) + stereo16 + chunk("data", "")),
         "off 68 size 0 2ch 48000 16 int"},
        {"text.wav", "hello, not a wave", "text.wav is not a WAV file"},
        {"rifx.wav", "RIFF\0\0\0\0AVI ", "rifx.wav is not a WAV file"},
        {"nodata.wav", wav(stereo16), "nodata.wav has no audio data"},
        {"many.wav", wav([] { std::string c; for (int i = 0; i < 64; ++i) c += chunk("junk", ""); return c; }() + chunk("data", "")),
         "many.wav has no audio data"},
        {"data first.wav", wav(chunk("data", frames(2, 2, 1)) + stereo16), "data first.wav has a broken header"},
        {"short fmt.wav", wav(chunk("fmt ", std::string(14, '\0')) + chunk("data", "")), "short fmt.wav has a broken header"},
        {"adpcm.wav", wav(chunk("fmt ", fmt_body(2, 2, 48000, 16)) + chunk("data", "")), "adpcm.wav is not PCM audio"},
        {"ext mp3.wav", wav(chunk("fmt ", extensible_body(2, 48000, 16, 0x55)) + chunk("data", "")), "ext mp3.wav is not PCM audio"},
        {"12 bit.wav", wav(chunk("fmt ", fmt_body(1, 2, 48000, 12, 4)) + chunk("data", "")), "12 bit.wav is not PCM audio"},
        {"fast.wav", wav(chunk("fmt ", fmt_body(1, 2, 800000, 16)) + chunk("data", "")),
         "fast.wav has an unsupported sample rate (800000 Hz)"},
        {"align.wav", wav(chunk("fmt ", fmt_body(1, 2, 48000, 16, 3)) + chunk("data", "")), "align.wav has a broken header"},
    };
    for (const auto& c : cases) {
        const auto layout = read_wav_layout(s.file(c.name, c.bytes));
        // Layout and error both become one string, so accepted and refused files share a table.
        const std::string got =
            layout ? fmt::format("off {} size {} {}ch {} {} {}", layout->data_offset, layout->data_size, layout->channels,
                                 layout->sample_rate, layout->bits_per_sample, layout->is_float ? "float" : "int")
                   : layout.error();
        EXPECT_EQ(got, c.expect) << c.name;
    }
    EXPECT_EQ(read_wav_layout(s / "absent.wav").error(), "absent.wav: No such file or directory");
}

TEST(WavLayout, InputsMustMakeOneRecording) {
    Scratch s;
    // Empty data chunks are enough, since only the formats are compared.
    const auto a = s.file("a.wav", wav(chunk("fmt ", fmt_body(1, 2, 48000, 24)) + chunk("data", "")));
    const auto b = s.file("b.wav", wav(chunk("fmt ", fmt_body(1, 2, 44100, 24)) + chunk("data", "")));
    const auto f = s.file("f.wav", wav(chunk("fmt ", fmt_body(3, 2, 48000, 32)) + chunk("data", "")));
    const auto mono = s.file("m.wav", wav(chunk("fmt ", fmt_body(1, 1, 48000, 24)) + chunk("data", "")));
    EXPECT_EQ(check_split_inputs({}).error(), "No files");
    EXPECT_EQ(check_split_inputs({mono}).error(), "Mono files have nothing to split");
    EXPECT_EQ(check_split_inputs({a, b}).error(), "b.wav is 2 ch, 44100 Hz, 24-bit, a.wav is 2 ch, 48000 Hz, 24-bit");
    EXPECT_EQ(check_split_inputs({a, f}).error(), "f.wav is 2 ch, 48000 Hz, 32-bit float, a.wav is 2 ch, 48000 Hz, 24-bit");
    // Naming the same file twice is allowed and gives two entries.
    EXPECT_EQ(check_split_inputs({a, a})->size(), 2u);
}

TEST(Split, ChannelFileStems) {
    EXPECT_EQ(channel_file_stem(0, 2), "Ch 01");
    EXPECT_EQ(channel_file_stem(98, 99), "Ch 99");
    // The width follows the channel count, not the index: at least two digits, and three from 100
    // channels on.
    EXPECT_EQ(channel_file_stem(0, 100), "Ch 001");
    EXPECT_EQ(channel_file_stem(99, 100), "Ch 100");
}

// The plain 44-byte header is expected whatever form the input had; 36 is that header without its
// first 8 bytes.
std::string mono_expected(std::uint16_t tag, std::uint32_t rate, std::uint16_t bits, const std::string& data) {
    return "RIFF" + le(data.size() + 36, 4) + "WAVEfmt " + le(16, 4) + le(tag, 2) + le(1, 2) + le(rate, 4) +
           le(rate * (bits / 8), 4) + le(bits / 8, 2) + le(bits, 2) + "data" + le(data.size(), 4) + data;
}

// Channel c's samples of frames [first, first + count).
std::string lane(std::uint16_t c, std::uint16_t bytes, std::size_t count, std::size_t first = 0) {
    std::string s;
    // Must stay the same formula as in frames(), or the split files cannot match.
    for (std::size_t i = first; i < first + count; ++i) s += le(i * 16 + c, bytes);
    return s;
}

TEST(Split, JoinsFilesInOrderIntoPlainMonoFiles) {
    Scratch s;
    // Three files of one 3-channel, 24-bit extensible recording; the second has a trailing half frame.
    const auto one = s.file("rec/Show.wav", wav(chunk("fmt ", extensible_body(3, 48000, 24, 1)) + chunk("data", frames(3, 3, 700'000))));
    const auto two = s.file("rec/Show 2.wav", wav(chunk("fmt ", extensible_body(3, 48000, 24, 1)) + chunk("data", frames(3, 3, 5, 700'000) + "xyz")));
    // Numbering goes on at 700,005, after the 700,000 and 5 whole frames before it. This file has
    // the plain header and still joins the extensible ones, as both describe the same samples.
    const auto three = s.file("rec/Show 3.wav", wav(chunk("fmt ", fmt_body(1, 3, 48000, 24)) + chunk("data", frames(3, 3, 4, 700'005))));
    // The first choice of folder name is taken, so the output must go to "(split 2)".
    fs::create_directories(s / "rec/Show (split)");
    std::atomic<bool> cancel{false};
    SplitProgress progress;
    auto result = run_split_job({one, two, three}, cancel, progress);
    ASSERT_EQ(result.kind, SplitResult::Kind::Done) << result.message;
    EXPECT_EQ(result.files, (std::vector<fs::path>{s / "rec/Show (split 2)/Ch 01.wav", s / "rec/Show (split 2)/Ch 02.wav",
                                                   s / "rec/Show (split 2)/Ch 03.wav"}));
    for (std::uint16_t c = 0; c < 3; ++c)
        EXPECT_EQ(test_support::read_file(result.files[c]), mono_expected(1, 48000, 24, lane(c, 3, 700'009))) << c;
    // Progress counts input bytes, 9 per frame; the three stray bytes of the second file are left
    // out.
    EXPECT_EQ(progress.total.load(), 700'009u * 9);
    EXPECT_EQ(progress.done.load(), progress.total.load());
}

TEST(Split, CancelAndFailureLeaveNothing) {
    Scratch s;
    const auto rec = s.file("Take.wav", wav(chunk("fmt ", fmt_body(3, 2, 44100, 32)) + chunk("data", frames(2, 4, 1000))));
    // Set before the start, so the valid file can only end as cancelled.
    std::atomic<bool> cancel{true};
    SplitProgress progress;
    EXPECT_EQ(split_recording({rec}, cancel, progress).kind, SplitResult::Kind::Cancelled);
    EXPECT_FALSE(fs::exists(s / "Take (split)"));

    cancel = false;
    // The first input is good, so the failure comes from the second, and still no folder may
    // remain.
    auto bad = split_recording({rec, s / "missing.wav"}, cancel, progress);
    EXPECT_EQ(bad.message, "missing.wav: No such file or directory");
    EXPECT_FALSE(fs::exists(s / "Take (split)"));
}

TEST(Split, TooLongIsRefusedBeforeAnyFile) {
    Scratch s;
    // 16 channels of 24-bit at 48 kHz: 4,294,967,259 bytes per channel at most (about 8.3 h). The
    // data chunk's size 0 means "to the end of the file", which is sparse and far past the limit.
    const fs::path rec = s.file("Long.wav", wav(chunk("fmt ", fmt_body(1, 16, 48000, 24))) + "data" + le(0, 4));
    const std::uint64_t frame = 16 * 3;
    // The limit of 4,294,967,259 bytes is 1,431,655,753 samples of 3 bytes; one more makes
    // 4,294,967,262.
    const std::uint64_t per_channel = (max_mono_data_size / 3 + 1) * 3;  // one sample over
    // Each of those samples needs a 48-byte input frame, so the file grows to about 68.7 GB in
    // length without the data being written.
    ASSERT_EQ(::truncate(rec.c_str(), static_cast<off_t>(fs::file_size(rec) + per_channel / 3 * frame)), 0);
    std::atomic<bool> cancel{false};
    SplitProgress progress;
    auto result = split_recording({rec}, cancel, progress);
    EXPECT_EQ(result.message,
              "The recording is too long for WAV files (8.3 h per channel at this format; the limit is 4 GB)");
    EXPECT_FALSE(fs::exists(s / "Long (split)"));
    // Still zero, so the refusal comes before any work is announced.
    EXPECT_EQ(progress.total.load(), 0u);
}

}  // namespace
