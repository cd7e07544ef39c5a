#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/osc/osc_packet.hpp"

#include "hex_text.hpp"

namespace tolvane::engine::osc {
namespace {

using Bytes = std::vector<std::uint8_t>;

using control_test::hex;

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

TEST(OscText, EncodesEachWordByItsType) {
    struct Row {
        const char* text;
        bool booleans;
        const char* bytes;
    };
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

TEST(OscText, CmdMessagePadsTheCommandLine) {
    EXPECT_EQ(hex(osc_cmd_message("abc")), "2F 63 6D 64 00 00 00 00 2C 73 00 00 61 62 63 00");
    EXPECT_EQ(hex(osc_cmd_message("")), "2F 63 6D 64 00 00 00 00 2C 73 00 00 00 00 00 00");
    EXPECT_EQ(hex(osc_cmd_message("abcd")), "2F 63 6D 64 00 00 00 00 2C 73 00 00 61 62 63 64 00 00 00 00");
    // Spaces and all: the console reads the whole line.
    EXPECT_EQ(osc_cmd_message("Go+ Executor 1.5").size(), 12u + 20u);
}

TEST(OscText, FixedPacketsOfTheConnections) {
    EXPECT_EQ(hex(osc_keepalive_bundle()), "23 62 75 6E 64 6C 65 00 00 00 00 00 00 00 00 01");
    EXPECT_EQ(hex(osc_message_from_text("/*S", false)), "2F 2A 53 00 2C 00 00 00");
    EXPECT_EQ(hex(osc_message_from_text("/?", false)), "2F 3F 00 00 2C 00 00 00");
}

std::string decoded(const Bytes& packet) {
    std::string text;
    for (const auto& m : decode_osc_packet(packet)) {
        if (!text.empty()) text += "; ";
        text += m.address;
        text += m.value ? " " + std::to_string(*m.value) : std::string(" -");
    }
    return text;
}

Bytes message(std::string_view address, std::string_view tags, const Bytes& data) {
    auto padded = [](std::string_view t) {
        Bytes b = text_bytes(t);
        b.resize((t.size() / 4 + 1) * 4);
        return b;
    };
    return concat({padded(address), padded(tags), data});
}

Bytes bundle(std::initializer_list<Bytes> elements) {
    Bytes out = concat({text_bytes(std::string_view("#bundle\0", 8)), be32(0), be32(1)});
    for (const auto& e : elements) out = concat({out, be32(static_cast<std::uint32_t>(e.size())), e});
    return out;
}

TEST(OscDecode, ReadsTheFirstNumberAndStopsAtDefects) {
    const float half = 0.5f;
    Bytes f_half(4);
    const auto bits = std::bit_cast<std::uint32_t>(half);
    f_half = be32(bits);
    struct Row {
        const char* name;
        Bytes packet;
        const char* expected;
    };
    const Row rows[] = {
        {"no NUL", text_bytes("/go"), ""},
        {"bare address", concat({text_bytes("/go"), Bytes{0}}), "/go -"},
        {"int", message("/go", ",i", be32(5)), "/go 5.000000"},
        {"float", message("/f", ",f", f_half), "/f 0.500000"},
        {"true and false", message("/t", ",TF", {}), "/t 1.000000"},
        {"truncated int", message("/go", ",i", Bytes{0, 0, 5}), "/go -"},
        {"h before i", message("/go", ",hi", concat({be32(0), be32(0), be32(7)})), "/go -"},
        {"N before i", message("/go", ",Ni", be32(7)), "/go 7.000000"},
        {"no comma", message("/go", "i", be32(7)), "/go 7.000000"},
        {"three commas", message("/go", ",,,i", be32(7)), "/go 7.000000"},
        {"F then i", message("/go", ",Fi", be32(5)), "/go 0.000000"},
        {"string then int", message("/go", ",si", concat({text_bytes("ab"), Bytes{0, 0}, be32(5)})), "/go 5.000000"},
        {"blob then int", message("/go", ",bi", concat({be32(3), Bytes{1, 2, 3, 0}, be32(9)})), "/go 9.000000"},
        {"blob past the end", message("/go", ",bi", concat({be32(64), Bytes{1, 2, 3, 0}})), "/go -"},
        {"no slash", message("go", ",i", be32(5)), ""},
        {"invalid UTF-8 address", message("/\xFF", ",i", be32(5)), ""},
        {"short bundle", text_bytes(std::string_view("#bundle\0\0\0\0\0\0\0\0\1", 16)), ""},
        {"19-byte bundle", concat({bundle({}), Bytes{0, 0, 0}}), ""},
        {"bundle in order", bundle({message("/a", ",i", be32(1)), message("/b", ",i", be32(2))}), "/a 1.000000; /b 2.000000"},
        {"element past the end",
         [] {
             Bytes b = bundle({message("/a", ",i", be32(1)), message("/b", ",i", be32(2))});
             b.resize(b.size() - 1);
             return b;
         }(),
         "/a 1.000000"},
        {"empty", {}, ""},
    };
    for (const auto& row : rows) EXPECT_EQ(decoded(row.packet), row.expected) << row.name;
}

TEST(OscDecode, KeepsEightBundleLevelsAndDropsTheNinth) {
    Bytes eight = message("/deep", ",i", be32(8));
    for (int level = 0; level < 8; ++level) eight = bundle({eight});
    EXPECT_EQ(decoded(eight), "/deep 8.000000");
    EXPECT_EQ(decoded(bundle({eight, message("/top", ",i", be32(1))})), "/top 1.000000");
}

}  // namespace
}  // namespace tolvane::engine::osc
