/*
 * Pins down the wire format of the link: which datagrams decode, at which offset each field sits,
 * and that encoding and decoding undo each other. Small builders make raw bytes by hand, so the
 * decoder is tested without relying on the encoder; the round-trip tests then join the two.
 * Decoding yields audio, a tick or a control message, and control messages are a variant of their
 * own inside the result. Names are held to a strict reading when a datagram is decoded, while
 * read_name_field is the lenient one.
 */
#include "orrinlink/link_message.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace orrinlink {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The six bytes that each datagram starts with: magic, version 1 and type. The rest is zero, so a
// test sets only the bytes it is about. The length must be at least 6.
Bytes header(std::uint8_t type, std::size_t length) {
    Bytes b(length, 0);
    b[0] = 'O';
    b[1] = 'R';
    b[2] = 'L';
    b[3] = 'K';
    b[4] = 1;
    b[5] = type;
    return b;
}

// A type 1 datagram with little-endian frames: 500 is stored as F4 01. Only the low byte of the
// flags is written, which is enough for the flags used here. Samples, if the length leaves room
// for them, are zero.
Bytes audio(std::uint8_t channels, std::uint16_t frames, std::uint16_t flags, std::size_t length) {
    Bytes b = header(1, length);
    b[7] = channels;
    b[24] = static_cast<std::uint8_t>(frames);
    b[25] = static_cast<std::uint8_t>(frames >> 8);
    b[26] = static_cast<std::uint8_t>(flags);
    return b;
}

// Takes the bytes by value and returns them, so calls can be nested to change several bytes.
Bytes with(Bytes b, std::size_t at, std::uint8_t value) {
    b[at] = value;
    return b;
}

// Writes no NUL itself: a shorter name ends at the zeros from header(), and one of 64 bytes fills
// the field with no NUL at all. A NUL inside the name is copied too, because the size comes from
// the string.
Bytes with_name(Bytes b, std::size_t at, const std::string& name) {
    std::memcpy(b.data() + at, name.data(), name.size());
    return b;
}

TEST(LinkMessage, AcceptsOnlyWellFormedDatagrams) {
    // Joined from parts because a literal "abc\0x" would end at its NUL when turned into a string.
    const std::string abc_then_junk = std::string("abc") + '\0' + 'x';
    struct Case {
        const char* what;
        Bytes bytes;
        bool valid;
    };
    // Lengths must match exactly. Silent audio is the bare 40-byte head; other audio adds channels
    // x frames x 4, so 2 x 10 needs 40 + 80 = 120. Channels stop at 64, and 0 is refused for audio
    // but allowed in an announce. Byte 6 must be zero in audio, bytes 6 and 7 in a tick, while
    // control messages may hold anything there. Byte 24 is the low byte of a resend's end, so
    // setting it to 1 turns the empty range 0..0 into 0..1.
    const Case cases[] = {
        {"five bytes", Bytes{'O', 'R', 'L', 'K', 1}, false},
        {"wrong magic", with(header(22, 12), 0, 'X'), false},
        {"version 2", with(header(22, 12), 4, 2), false},
        {"close of 12 bytes", header(22, 12), true},
        {"close of 13 bytes", header(22, 13), false},
        {"control bytes 6 and 7 not checked", with(with(header(22, 12), 6, 9), 7, 9), true},
        {"unknown type 3", header(3, 40), false},
        {"type 29", header(29, 40), false},
        {"silent audio of 40 bytes", audio(2, 500, 1, 40), true},
        {"silent audio of 48 bytes", audio(2, 500, 1, 48), false},
        {"2 x 10 audio of 120 bytes", audio(2, 10, 0, 120), true},
        {"2 x 10 audio of 121 bytes", audio(2, 10, 0, 121), false},
        {"audio with 0 channels", audio(0, 10, 1, 40), false},
        {"audio with 64 channels", audio(64, 10, 1, 40), true},
        {"audio with 65 channels", audio(65, 10, 1, 40), false},
        {"audio with 0 frames", audio(2, 0, 1, 40), false},
        {"audio with byte 6 set", with(audio(2, 1, 1, 40), 6, 1), false},
        {"audio shorter than its head", audio(2, 1, 1, 39), false},
        {"tick", header(2, 40), true},
        {"tick with byte 7 set", with(header(2, 40), 7, 1), false},
        {"tick with byte 6 set", with(header(2, 40), 6, 1), false},
        {"tick of 41 bytes", header(2, 41), false},
        {"resend with first = end", header(20, 32), false},
        {"resend with first < end", with(header(20, 32), 24, 1), true},
        {"announce with 0 channels", header(16, 140), true},
        {"announce with 65 channels", with(header(16, 140), 38, 65), false},
        {"announce with 65 return channels", with(header(16, 140), 39, 65), false},
        {"announce name abc, NUL, junk", with_name(header(16, 140), 44, abc_then_junk), false},
        {"announce name not UTF-8", with_name(header(16, 140), 44, "\xC3"), false},
        {"announce name of 64 bytes", with_name(header(16, 140), 44, std::string(64, 'n')), true},
        {"accept with 65 channels", with(header(18, 52), 16, 65), false},
        {"claim name junk", with_name(header(17, 112), 16, abc_then_junk), false},
        {"rename name junk", with_name(header(23, 88), 24, abc_then_junk), false},
        {"status name junk", with_name(header(26, 96), 28, abc_then_junk), false},
        {"report", header(28, 64), true},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_link_packet(c.bytes).has_value(), c.valid) << c.what;
}

TEST(LinkMessage, ReadsTheNameBeforeTheNulAndTheFieldsAtTheirOffsets) {
    Bytes b = with_name(header(16, 140), 44, "abc");
    // The id fills bytes 8 to 23; marking its first and last byte catches a shift by one at either
    // end.
    b[8] = 0xAA;
    b[23] = 0xBB;
    b[32] = 0x80;  // 48000 = 0xBB80
    b[33] = 0xBB;
    b[36] = 0x39;  // port 0x6B39
    b[37] = 0x6B;
    b[38] = 2;
    b[40] = 1;
    const auto message = decode_link_packet(b);
    ASSERT_TRUE(message);
    const auto& announce = std::get<Announce>(std::get<LinkControl>(*message));
    EXPECT_EQ(read_name_field(announce.name), "abc");
    EXPECT_EQ(announce.peer_id[0], 0xAA);
    EXPECT_EQ(announce.peer_id[15], 0xBB);
    EXPECT_EQ(announce.sample_rate, 48000u);
    EXPECT_EQ(announce.data_port, 0x6B39);
    EXPECT_EQ(announce.channels, 2);
    EXPECT_EQ(announce.flags, 1);
    // An announce belongs to no session, so there is no id to return.
    EXPECT_FALSE(session_of(*message));
}

TEST(LinkMessage, EveryControlKindEncodesToItsLengthAndDecodesToItself) {
    const NameField name = write_name_field("Tolvane on stage-left");
    const PeerId id{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Listed in the order of the variant's alternatives, since the index gives both the expected
    // length and the type byte. Putting a new kind in the middle would renumber those after it on
    // the wire.
    const LinkControl messages[] = {
        Announce{id, 0x0102030405060708, 48000, 27000, 2, 4, 1, 1, name},
        Claim{0xDEADBEEF, 1, 0, name, 3, 40000},
        Accept{7, 96000, 8, 2, 8192, 41000},
        Refuse{7, 3},
        ResendRequest{7, 1000, 1256},
        PeerCounters{7, 5, 6},
        Close{7},
        Rename{id, name},
        Reassign{id, PeerId{9}},
        Command{7, 82, 3, 1500},
        CommandStatus{7, 1, 82, 0x1F, 65535, 12, name},
        SessionRequest{7, 1, 99, 0xABCD, 255},
        SessionReport{7, 1, 2, 3, 4, 5, 6, 7, 8, 1, 9, 4, std::bit_cast<std::uint32_t>(-6.5f), 10, 11, 12},
    };
    // Reused for all kinds, so the size check also shows that encoding replaces the old contents
    // instead of adding to them.
    std::vector<std::uint8_t> buffer;
    for (const auto& message : messages) {
        encode_link_packet(message, buffer);
        ASSERT_EQ(buffer.size(), control_lengths[message.index()]) << message.index();
        EXPECT_EQ(buffer[5], 16 + message.index());
        EXPECT_EQ(buffer[6], 0);
        EXPECT_EQ(buffer[7], 0);
        const auto decoded = decode_link_packet(buffer);
        ASSERT_TRUE(decoded) << message.index();
        EXPECT_EQ(std::get<LinkControl>(*decoded), message) << message.index();
    }
}

// A round trip would still pass if encoder and decoder shared a wrong offset or byte order, so
// this test compares literal bytes. The session id 0x04030201 must appear as 1, 2, 3, 4, and the
// name field spans bytes 16 to 79.
TEST(LinkMessage, ClaimBytesLandWhereThePeerReadsThem) {
    std::vector<std::uint8_t> buffer;
    encode_link_packet(Claim{0x04030201, 1, 0, write_name_field("x"), 3, 0x1234}, buffer);
    const Bytes expected_head{'O', 'R', 'L', 'K', 1, 17, 0, 0, 1, 2, 3, 4, 1, 0, 0, 0, 'x'};
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 17), expected_head);
    EXPECT_EQ(buffer[80], 3);
    EXPECT_EQ(buffer[82], 0x34);
    EXPECT_EQ(buffer[83], 0x12);
}

TEST(LinkMessage, AudioHeadAndSamplesRoundTrip) {
    Bytes b(audio_header_size + 4 * 2 * 3);
    write_audio_header(std::span<std::uint8_t, audio_header_size>(b.data(), audio_header_size), 2, 9, 77, 123456789,
                       3, audio_flag_copy, 41);
    for (std::size_t i = 0; i < 6; ++i) {
        const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(i) - 2.5f);
        std::memcpy(b.data() + audio_header_size + 4 * i, &bits, 4);
    }
    const auto message = decode_link_packet(b);
    ASSERT_TRUE(message);
    const auto& a = std::get<Audio>(*message);
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.session_id, 9u);
    EXPECT_EQ(a.sequence, 77u);
    EXPECT_EQ(a.position, 123456789u);
    EXPECT_EQ(a.frames, 3);
    EXPECT_EQ(a.flags, audio_flag_copy);
    EXPECT_EQ(a.tick_echo, 41u);
    // sample() counts across the interleaved samples, not frames: index 5 is the last of 2 x 3,
    // with the value 5 - 2.5.
    EXPECT_EQ(a.sample(5), 2.5f);
    EXPECT_EQ(a.samples.data(), b.data() + audio_header_size);  // borrowed, not copied
    EXPECT_EQ(session_of(*message), 9u);
}

// The strict reading gives nothing when bytes follow the NUL or the text is not UTF-8. The lenient
// one cuts at the first NUL and returns an empty text for the broken character.
TEST(NameField, StrictAndLenientReadings) {
    NameField junk_after_nul = write_name_field("abc");
    junk_after_nul[5] = 'x';
    NameField not_utf8{};
    // C3 opens a two-byte character, but a NUL follows it.
    not_utf8[0] = '\xC3';
    NameField full;
    full.fill('q');
    EXPECT_FALSE(parse_name_field(junk_after_nul));
    EXPECT_EQ(read_name_field(junk_after_nul), "abc");
    EXPECT_FALSE(parse_name_field(not_utf8));
    EXPECT_EQ(read_name_field(not_utf8), "");
    EXPECT_EQ(parse_name_field(full), std::string(64, 'q'));
    EXPECT_EQ(read_name_field(write_name_field(std::string("ab\0cd", 5))), "ab");
}

}  // namespace
}  // namespace orrinlink
