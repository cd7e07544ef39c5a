// Cache entry bytes: the exact header texts, the envelope, and what the lenient reader accepts
// and refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analytics/cache_entry.hpp"

using namespace tolvane::engine;
using namespace tolvane::engine::analytics::cache;

namespace {

// These values must agree with compact_content, which spells them out as text. The key holds a
// comma and blanks on purpose, to show that a quoted string is not split at a separator.
SourceInfo stereo_info() {
    SourceInfo info;
    info.loudness = -23.5;
    info.truepeakdb = -1.25;
    info.extension = "wav";
    info.channels = 2;
    info.samplerate = 48000;
    info.bitdepth = 24;
    info.codec = "PCM";
    info.filesize = 123456;
    info.frames = 96000;
    info.soundstart = {1, 500000000};
    info.soundend = {2, 0};
    info.bpm = 128.0;
    info.key = "A minor, C major";
    return info;
}

// The peak count is just a number in the header here; no payload is needed to format or parse it.
// In the expected text the hash 0x1122334455667788 appears in decimal as 1234605616436508552.
ContentHeader content_header(std::uint64_t peaks = 3) {
    return {0x1122334455667788u, 123456, 0xdeadbeef, stereo_info(), 0.75f, 1024, 48000, peaks};
}

std::string text_of(std::span<const std::byte> bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// Besides being the expected output, this is the base text that the reader tests cut and replace
// pieces of. Changing a field here can break their search strings and the lengths that go with
// them.
const std::string compact_content =
    "(hash:1234605616436508552,size:123456,checksum:3735928559,source_info:(loudness_lufs:-23.5,"
    "true_peak_dbtp:Some(-1.25),extension:\"wav\",channels:2,sample_rate_hz:48000,bit_depth:24,codec:\"PCM\","
    "file_size_bytes:123456,frames:96000,sound_start:(secs:1,nanos:500000000),sound_end:(secs:2,nanos:0),"
    "bpm:Some(128.0),key:Some(\"A minor, C major\")),max:0.75,block_size:1024,sample_rate:48000,peaks:3)";

}  // namespace

TEST(CacheEntry, GoldenPathEntry) {
    // The path holds one backslash, which the header text must write as two.
    const PathHeader header{"C:\\a.wav", {10, 20, 0, 0, 0}, {30, 40}};
    const auto text = format_path_header(header);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "(path:\"C:\\\\a.wav\",fingerprint:(size:10,mtime_ns:20,ctime:(0,0),inode:0),sums:(checksum:30,hash:40))");
    EXPECT_EQ(text->size(), 99u);
    const auto entry = encode_cache_entry(*text, {});
    ASSERT_TRUE(entry);
    // 115 is the 99 bytes of text plus 16 of envelope: 12 in front of the text and a 4-byte
    // checksum at the end. The payload is empty.
    ASSERT_EQ(entry->size(), 115u);
    // The length 12 is given explicitly because the literal contains zero bytes and would
    // otherwise end at the first. After the four magic letters come the version, 5, and the text
    // length, 0x63 = 99, each in four bytes with the lowest first.
    EXPECT_EQ(text_of(std::span(*entry).first(12)), std::string("TVAC\x05\0\0\0\x63\0\0\0", 12));
    const auto decoded = decode_cache_entry(*entry);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(parse_path_header(decoded->header_text), header);
}

TEST(CacheEntry, ContentHeaderTextAndRoundTrip) {
    const auto text = format_content_header(content_header());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, compact_content);
    EXPECT_EQ(parse_content_header(*text), content_header());

    // Absent optional values are written as None rather than left out, and a whole number such as
    // 0 keeps its decimal point.
    auto bare = content_header(0);
    bare.source_info.bpm.reset();
    bare.source_info.key.reset();
    bare.source_info.truepeakdb.reset();
    bare.max = 0.0f;
    const auto bare_text = format_content_header(bare);
    ASSERT_TRUE(bare_text);
    EXPECT_NE(bare_text->find("true_peak_dbtp:None"), std::string::npos);
    EXPECT_NE(bare_text->find("bpm:None,key:None"), std::string::npos);
    EXPECT_NE(bare_text->find("max:0.0,"), std::string::npos);
    const auto entry = encode_cache_entry(*bare_text, {});
    EXPECT_EQ(entry->size(), 16 + bare_text->size()) << "no peaks, no payload";

    auto odd = content_header();
    // NaN is not equal to itself, so this header cannot be compared as a whole after the round
    // trip; the fields are checked one by one below.
    odd.source_info.loudness = std::nan("");
    odd.max = 0.1f;  // the shortest f32 text, not the f64 one of the same value
    odd.source_info.extension = "\"'\\\t\x01";
    const auto odd_text = format_content_header(odd);
    ASSERT_TRUE(odd_text);
    EXPECT_NE(odd_text->find("loudness_lufs:NaN,"), std::string::npos);
    EXPECT_NE(odd_text->find("max:0.1,"), std::string::npos);
    EXPECT_NE(odd_text->find(R"(extension:"\"\'\\\t\u{1}")"), std::string::npos) << *odd_text;
    const auto back = parse_content_header(*odd_text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::isnan(back->source_info.loudness));
    EXPECT_EQ(back->max, 0.1f);
    EXPECT_EQ(back->source_info.extension, odd.source_info.extension);
}

TEST(CacheEntry, PathsReadBackByteForByteAndNonUtf8PathsAreNotWritten) {
    // The negative ctime seconds show that this field is signed, and the path mixes both kinds of
    // quotes with a backslash.
    const PathHeader quoted{"/show/it's \"the\" \\ take.wav", {1, 2, -3, 4, 5}, {6, 7}};
    EXPECT_EQ(parse_path_header(*format_path_header(quoted)), quoted);
    // The bytes 0xff and 0xfe never occur in UTF-8, so the path has no text form and the formatter
    // returns nothing instead of an altered path.
    EXPECT_FALSE(format_path_header({"/show/\xff\xfe.wav", {}, {}}));
}

TEST(CacheEntry, LenientReaderAcceptsWhatTheWriterWouldNotWrite) {
    const PathHeader expected{"a", {1, 2, 3, 4, 5}, {6, 7}};
    // Three spellings of one header: the plain form, one with record names, comments, reordered
    // fields and trailing commas, and one with unknown fields whose nested values must be skipped
    // whole.
    for (const std::string text : {
             "(path:\"a\",fingerprint:(size:1,mtime_ns:2,ctime:(3,4),inode:5),sums:(checksum:6,hash:7))",
             "PathHeader ( // names, blanks, comments\n  sums: Sums(hash: 7, checksum: 6,),\n"
             "  fingerprint: Fingerprint(inode: 5, ctime: (3, 4), mtime_ns: 2, size: 1),\n  path: \"a\", /* last */\n)\n",
             "(note:[1,2],path:\"a\",fingerprint:(size:1,mtime_ns:2,ctime:(3,4),inode:5,extra:Some((x:1))),sums:(checksum:6,hash:7))",
         }) {
        EXPECT_EQ(parse_path_header(text), expected) << text;
    }
    auto content = compact_content;
    // The first cut takes the comma after the field and the second the comma before it, so the
    // remaining text stays well formed. A missing optional field must then read as empty, not as
    // an error.
    content.replace(content.find("true_peak_dbtp:Some(-1.25),"), 27, "");
    content.replace(content.find(",bpm:Some(128.0)"), 16, "");
    const auto without = parse_content_header(content);
    ASSERT_TRUE(without) << content;
    EXPECT_FALSE(without->source_info.truepeakdb);
    EXPECT_FALSE(without->source_info.bpm);
    auto infinite = compact_content;
    infinite.replace(infinite.find("-23.5"), 5, "+inf");
    ASSERT_TRUE(parse_content_header(infinite));
    EXPECT_EQ(parse_content_header(infinite)->source_info.loudness, HUGE_VAL);
    auto carried = compact_content;
    // The nanoseconds exceed one second and are carried over: 2,500,000,000 ns is 2 s and
    // 500,000,000 ns, which with secs 1 gives 3 s and 500,000,000 ns.
    carried.replace(carried.find("(secs:1,nanos:500000000)"), 24, "(nanos:2500000000,secs:1)");
    EXPECT_EQ(parse_content_header(carried)->source_info.soundstart, (core::Duration{3, 500000000}));
}

TEST(CacheEntry, ReaderRefusesWhatItCannotTrust) {
    // Works on a copy and changes the first match. The check on the position matters because a
    // search string that no longer matched would otherwise leave the case without its intended
    // damage.
    const auto changed = [](std::string from, std::string to) {
        auto text = compact_content;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Opens 130 lists under an unknown field and closes none of them, so skipping the field can
    // never succeed.
    std::string deep = "(x:";
    for (int i = 0; i < 130; ++i) deep += "[";
    // Some cases sit just past a limit: 4294967296 is 2^32, one more than 32 bits hold;
    // 18446744073709551615 seconds is the 64-bit maximum, so a carry of one second overflows; 1e39
    // is beyond the largest float, about 3.4e38.
    const std::string cases[] = {
        changed("(hash", "Header(hash"),                         // a misspelt record name
        changed("source_info:(", "source_info:Duration("),       // the wrong record name
        changed("size:123456,", "size:123456,size:1,"),          // a repeated field
        changed("frames:96000,", ""),                            // a required field missing
        changed("channels:2", "channels:4294967296"),             // too wide
        changed("channels:2", "channels:-2"),                    // wrong form
        changed("codec:\"PCM\"", "codec:PCM"),
        changed("(secs:1,nanos:500000000)", "(secs:1,nanos:5,ms:1)"),  // unknown field in a duration
        changed("(secs:1,nanos:500000000)", "(secs:18446744073709551615,nanos:1000000000)"),  // carry overflows
        changed("max:0.75", "max:1e39"),
        compact_content + " trailing",
        compact_content.substr(0, compact_content.size() - 1),
        "\xff" + compact_content,
        deep,
    };
    for (const auto& text : cases) EXPECT_FALSE(parse_content_header(text)) << text;
}

TEST(CacheEntry, EnvelopeChecks) {
    const auto text = format_content_header(content_header(2));
    const float peaks[] = {1.0f, 0.5f};
    const auto entry = *encode_cache_entry(*text, encode_peaks(peaks));
    const auto decoded = decode_cache_entry(entry);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decode_peaks(decoded->payload, 2), (std::vector<float>{1.0f, 0.5f}));
    // The payload holds two floats, 8 bytes. The count must match exactly, so both a smaller and a
    // larger one are refused.
    EXPECT_FALSE(decode_peaks(decoded->payload, 1));
    EXPECT_FALSE(decode_peaks(decoded->payload, 3));
    // 2^62 peaks of 4 bytes make 2^64, which wraps to 0 in 64 bits and would then match the empty
    // payload. The size check must not be fooled by that product.
    EXPECT_FALSE(decode_peaks({}, std::uint64_t{1} << 62));

    // Recomputes the checksum over all but the last four bytes and stores it there. A changed
    // entry sealed this way can be refused only for the changed field, not for a stale checksum.
    const auto with_crc = [](std::vector<std::byte> bytes) {
        const auto crc = tolvane::engine::crc32_update(0, std::span(bytes).first(bytes.size() - 4));
        std::memcpy(bytes.data() + bytes.size() - 4, &crc, 4);
        return bytes;
    };
    auto version3 = entry;
    version3[4] = std::byte{3};
    auto long_text = entry;
    // The envelope takes 16 bytes, so the longest text that fits is the entry size less 16. This
    // length is one more than that.
    const std::uint32_t too_long = static_cast<std::uint32_t>(entry.size() - 15);
    std::memcpy(long_text.data() + 8, &too_long, 4);
    auto magic = entry;
    magic[0] = std::byte{'X'};
    auto flipped = entry;
    // Not sealed again, unlike the three before it: here the checksum itself has to notice the
    // single changed bit.
    flipped[entry.size() / 2] ^= std::byte{1};
    // The two shortened entries cover both ends: 15 bytes is one less than the smallest envelope,
    // and the other lacks just its last byte.
    for (const auto& bad : {with_crc(version3), with_crc(long_text), with_crc(magic), flipped,
                            std::vector<std::byte>(entry.begin(), entry.begin() + 15),
                            std::vector<std::byte>(entry.begin(), entry.end() - 1)}) {
        EXPECT_FALSE(decode_cache_entry(bad));
    }
    // The counterpart to the refusals: sealing the unchanged entry again gives one that still
    // decodes, so the helper computes the checksum the reader expects.
    EXPECT_TRUE(decode_cache_entry(with_crc(entry)));
}
