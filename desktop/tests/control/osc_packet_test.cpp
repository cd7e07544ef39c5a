/*
 * Checks both directions of the OSC code: text typed by a user becomes packet bytes, and received
 * packets become addresses with an optional number. The encoding tests compare hex text, where
 * "none" stands for no message. The decoding tests build packets from small helpers, well-formed
 * or deliberately broken, and compare the one-line summary made by decoded(). A refusal carries a
 * reason and a byte offset, so those tests also fix where the reader stops.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/osc/osc_packet.hpp"

#include "hex_text.hpp"
#include "support/malformed_osc.hpp"

namespace tolvane::engine::osc {
namespace {

using Bytes = std::vector<std::uint8_t>;

using control_test::hex;

// No NUL is appended, so the rows add terminators and padding themselves or leave them out on
// purpose. A string_view built with a length keeps its embedded zeros.
Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

using test_support::osc_be32;
using test_support::osc_bundle;
using test_support::osc_concat;
using test_support::osc_raw_message;

TEST(OscText, EncodesEachWordByItsType) {
    struct Row {
        const char* text;
        // When set, the exact words true and false become the tags T and F, which have no argument
        // bytes; True stays a string. When clear, all of them are strings.
        bool booleans;
        const char* bytes;
    };
    // "/fx 5" traced: three characters and a NUL fill four bytes, ",i" is padded to four, and 5
    // follows as a big-endian 32-bit integer. "/abc" already fills four bytes, so its NUL costs
    // four more. A whole number outside the 32-bit signed range becomes a float: 2147483647 is the
    // largest integer, so 2147483648 is sent as 4F 00 00 00. Words that are not complete numbers,
    // and nan, go as strings. No-break and ideographic spaces separate words like ordinary ones.
    const Row rows[] = {
        {"/fx 5", false, "2F 66 78 00 2C 69 00 00 00 00 00 05"},
        {"  /fx \t 5\r\n", true, "2F 66 78 00 2C 69 00 00 00 00 00 05"},
        {"/fx\xC2\xA0" "5\xE3\x80\x80", false, "2F 66 78 00 2C 69 00 00 00 00 00 05"},
        {"/abc", false, "2F 61 62 63 00 00 00 00 2C 00 00 00"},
        {"/fader/1 0.75", false, "2F 66 61 64 65 72 2F 31 00 00 00 00 2C 66 00 00 3F 40 00 00"},
        {"/x -3 text", false, "2F 78 00 00 2C 69 73 00 FF FF FF FD 74 65 78 74 00 00 00 00"},
        {"/mute true", true, "2F 6D 75 74 65 00 00 00 2C 54 00 00"},
        {"/mute false", true, "2F 6D 75 74 65 00 00 00 2C 46 00 00"},
        {"/mute true", false, "2F 6D 75 74 65 00 00 00 2C 73 00 00 74 72 75 65 00 00 00 00"},
        {"/mute True", true, "2F 6D 75 74 65 00 00 00 2C 73 00 00 54 72 75 65 00 00 00 00"},
        {"/n +7 007 -0", false, "2F 6E 00 00 2C 69 69 69 00 00 00 00 00 00 00 07 00 00 00 07 00 00 00 00"},
        {"/n 3000000000", false, "2F 6E 00 00 2C 66 00 00 4F 32 D0 5E"},
        {"/n 2147483648", false, "2F 6E 00 00 2C 66 00 00 4F 00 00 00"},
        {"/n -2147483648", false, "2F 6E 00 00 2C 69 00 00 80 00 00 00"},
        {"/n 1e3 inf", false, "2F 6E 00 00 2C 66 66 00 44 7A 00 00 7F 80 00 00"},
        {"/n -Infinity .5 1.", false, "2F 6E 00 00 2C 66 66 66 00 00 00 00 FF 80 00 00 3F 00 00 00 3F 80 00 00"},
        {"/n 1e39 -1e39 1e-50", false, "2F 6E 00 00 2C 66 66 66 00 00 00 00 7F 80 00 00 FF 80 00 00 00 00 00 00"},
        {"/n nan NaN", false, "2F 6E 00 00 2C 73 73 00 6E 61 6E 00 4E 61 4E 00"},
        {"/n + - 1.5.2 0x10", false,
         "2F 6E 00 00 2C 73 73 73 73 00 00 00 2B 00 00 00 2D 00 00 00 31 2E 35 2E 32 00 00 00 30 78 31 30 00 00 00 00"},
        {"/n . 1e e5", false, "2F 6E 00 00 2C 73 73 73 00 00 00 00 2E 00 00 00 31 65 00 00 65 35 00 00"},
        {"fx 5", false, "none"},
        {"", false, "none"},
        {" \t\r\n", true, "none"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(hex(osc_message_from_text(row.text, row.booleans)), row.bytes) << "text: [" << row.text << "]";
}

// The address takes eight bytes and the tags four, so the text starts at byte 12. "Go+ Executor
// 1.5" has 16 characters and needs 20 bytes with its NUL and padding; it remains a single string
// argument, not split into words or numbers.
TEST(OscText, CmdMessagePadsTheCommandLine) {
    EXPECT_EQ(hex(osc_cmd_message("abc")), "2F 63 6D 64 00 00 00 00 2C 73 00 00 61 62 63 00");
    EXPECT_EQ(hex(osc_cmd_message("")), "2F 63 6D 64 00 00 00 00 2C 73 00 00 00 00 00 00");
    // A text whose length is a multiple of four gets four zero bytes, because the terminating NUL
    // is required even where no padding would be.
    EXPECT_EQ(hex(osc_cmd_message("abcd")), "2F 63 6D 64 00 00 00 00 2C 73 00 00 61 62 63 64 00 00 00 00");
    // Spaces and all: the console reads the whole line.
    EXPECT_EQ(osc_cmd_message("Go+ Executor 1.5").size(), 12u + 20u);
}

TEST(OscText, FixedPacketsOfTheConnections) {
    // The bundle name with its NUL is eight bytes and the time tag another eight, whose value 1
    // means "immediately" in OSC. There are no elements, so the packet asks for nothing to be
    // done.
    EXPECT_EQ(hex(osc_keepalive_bundle()), "23 62 75 6E 64 6C 65 00 00 00 00 00 00 00 00 01");
    // A message without arguments still carries its type tag string, a lone comma padded to four
    // bytes.
    EXPECT_EQ(hex(osc_message_from_text("/*S", false)), "2F 2A 53 00 2C 00 00 00");
    EXPECT_EQ(hex(osc_message_from_text("/?", false)), "2F 3F 00 00 2C 00 00 00");
}

// "/a 1.000000; /b -" for what the reader yields, "refused: <reason>" when it fails.
std::string decoded(const Bytes& packet) {
    // The result is either the list of messages or one error for the whole packet; an empty list
    // is a success and gives an empty text.
    const auto messages = decode_osc_packet(packet);
    if (!messages) return "refused: " + osc_decode_error_text(messages.error());
    std::string text;
    for (const auto& m : *messages) {
        if (!text.empty()) text += "; ";
        text += m.address;
        // std::to_string prints six decimals, hence 5.000000 in the tables. A dash marks a message
        // that holds no number.
        text += m.value ? " " + std::to_string(*m.value) : std::string(" -");
    }
    return text;
}

// Both decoding tables use this row, with the expected text in the format of decoded().
struct DecodeRow {
    const char* name;
    Bytes packet;
    const char* expected;
};

TEST(OscDecode, ReadsTheFirstNumberOfWellFormedPackets) {
    // The first argument with a numeric meaning wins: T counts as 1 and F as 0, while N, strings
    // and blobs are passed over. Passing over still has to move by the padded size: the blob of
    // three bytes takes one pad byte before the 9 is read. Padding missing at the very end, a
    // missing comma and repeated commas are tolerated.
    const DecodeRow rows[] = {
        {"bare address", osc_concat({text_bytes("/go"), Bytes{0}}), "/go -"},
        {"address padding cut at the end", osc_concat({text_bytes("/stop"), Bytes{0}}), "/stop -"},
        {"no arguments", osc_raw_message("/go", ",", {}), "/go -"},
        {"int", osc_raw_message("/go", ",i", osc_be32(5)), "/go 5.000000"},
        {"float", osc_raw_message("/f", ",f", osc_be32(std::bit_cast<std::uint32_t>(0.5f))), "/f 0.500000"},
        {"true and false", osc_raw_message("/t", ",TF", {}), "/t 1.000000"},
        {"N before i", osc_raw_message("/go", ",Ni", osc_be32(7)), "/go 7.000000"},
        {"no comma", osc_raw_message("/go", "i", osc_be32(7)), "/go 7.000000"},
        {"three commas", osc_raw_message("/go", ",,,i", osc_be32(7)), "/go 7.000000"},
        {"F then i", osc_raw_message("/go", ",Fi", osc_be32(5)), "/go 0.000000"},
        {"string then int", osc_raw_message("/go", ",si", osc_concat({text_bytes("ab"), Bytes{0, 0}, osc_be32(5)})), "/go 5.000000"},
        {"blob then int", osc_raw_message("/go", ",bi", osc_concat({osc_be32(3), Bytes{1, 2, 3, 0}, osc_be32(9)})), "/go 9.000000"},
        {"last string's padding cut at the end", osc_raw_message("/go", ",is", osc_concat({osc_be32(4), text_bytes("abcd"), Bytes{0}})),
         "/go 4.000000"},
        {"empty bundle", text_bytes(std::string_view("#bundle\0\0\0\0\0\0\0\0\1", 16)), ""},
        {"bundle in order", osc_bundle({osc_raw_message("/a", ",i", osc_be32(1)), osc_raw_message("/b", ",i", osc_be32(2))}),
         "/a 1.000000; /b 2.000000"},
        {"bundle element of an odd size", osc_bundle({osc_concat({text_bytes("/odd"), Bytes{0}})}), "/odd -"},
    };
    for (const auto& row : rows) EXPECT_EQ(decoded(row.packet), row.expected) << row.name;
}

// A datagram that is not a well-formed packet is refused whole, with what was wrong and where:
// none of it may fire a cue.
TEST(OscDecode, RefusesWhatIsNotWellFormed) {
    // Offsets count from the start of the datagram, also inside bundles. The unknown tag h is at
    // byte 5, after four address bytes and the comma. The empty element is at byte 20, after 16
    // bytes of bundle header and 4 of element size. An unknown tag refuses the packet even though
    // a readable integer follows, since the size of its argument is not known.
    const DecodeRow rows[] = {
        {"empty", {}, "refused: empty packet at byte 0"},
        {"no NUL", text_bytes("/go"), "refused: address without its NUL at byte 0"},
        {"no slash", osc_raw_message("go", ",i", osc_be32(5)), "refused: address not beginning with / at byte 0"},
        {"invalid UTF-8 address", osc_raw_message("/\xFF", ",i", osc_be32(5)), "refused: address not UTF-8 at byte 0"},
        {"invalid UTF-8 string", osc_raw_message("/go", ",s", Bytes{0xC3, 0x28, 0, 0}), "refused: string not UTF-8 at byte 8"},
        {"h before i", osc_raw_message("/go", ",hi", osc_concat({osc_be32(0), osc_be32(0), osc_be32(7)})),
         "refused: unknown type tag at byte 5"},
        {"blob size cut short", osc_raw_message("/go", ",b", Bytes{0, 0}), "refused: blob size cut short at byte 8"},
        {"bundle of 12 bytes", text_bytes(std::string_view("#bundle\0\0\0\0\0", 12)),
         "refused: bundle time tag cut short at byte 8"},
        {"19-byte bundle", osc_concat({osc_bundle({}), Bytes{0, 0, 0}}), "refused: bundle element size cut short at byte 16"},
        {"empty bundle element", osc_bundle({Bytes{}}), "refused: empty packet at byte 20"},
    };
    for (const auto& row : rows) EXPECT_EQ(decoded(row.packet), row.expected) << row.name;
    // What once fired a GO: each refused with its reason.
    for (const auto& shape : test_support::malformed_osc_shapes())
        EXPECT_EQ(decoded(shape.datagram), "refused: " + shape.refusal) << shape.name;
}

// Nesting too deep is not an error like those above: the part beyond the limit is skipped and the
// rest of the packet still counts.
TEST(OscDecode, KeepsEightBundleLevelsAndDropsTheNinth) {
    Bytes eight = osc_raw_message("/deep", ",i", osc_be32(8));
    // Each pass wraps the previous result, so the message ends up inside exactly eight bundles.
    for (int level = 0; level < 8; ++level) eight = osc_bundle({eight});
    EXPECT_EQ(decoded(eight), "/deep 8.000000");
    // One more bundle around it puts "/deep" on the ninth level, where it is dropped, while "/top"
    // sits on the first and is read.
    EXPECT_EQ(decoded(osc_bundle({eight, osc_raw_message("/top", ",i", osc_be32(1))})), "/top 1.000000");
}

}  // namespace
}  // namespace tolvane::engine::osc
