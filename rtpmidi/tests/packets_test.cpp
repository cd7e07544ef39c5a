/*
 * Pins the byte layouts of session, clock and MIDI packets, and the decoders' answers to short or
 * malformed input. Encoders are compared with literal hex, and decoders get either encoder output
 * or hand-built bytes. A RtpMidiStream carries state from call to call, the sequence number when
 * encoding and the running status when decoding, so the order of calls on one stream matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "rtpmidi/packets.hpp"

namespace rtpmidi {
namespace {

std::string hex(std::span<const std::uint8_t> bytes) { return fmt::format("{:02X}", fmt::join(bytes, " ")); }

// Just the four bytes that every session packet starts with: the FF FF signature and two command
// letters.
Bytes session_header(const char* letters) {
    return {0xFF, 0xFF, static_cast<std::uint8_t>(letters[0]), static_cast<std::uint8_t>(letters[1])};
}

TEST(SessionPackets, LayoutsAndLengths) {
    // Sixteen fixed bytes: signature, letters, version 2, token, SSRC. An empty name still adds
    // its closing zero, making 17 bytes, while leaving the name argument out adds nothing.
    EXPECT_EQ(hex(encode_session_packet("IN", 0x01020304, 0xA0B0C0D0, "")),
              "FF FF 49 4E 00 00 00 02 01 02 03 04 A0 B0 C0 D0 00");
    // Seven letters and the closing zero make the extra 8.
    EXPECT_EQ(encode_session_packet("OK", 1, 2, "Tolvane").size(), 16u + 8u);
    EXPECT_EQ(hex(encode_session_packet("NO", 7, 9)), "FF FF 4E 4F 00 00 00 02 00 00 00 07 00 00 00 09");
    EXPECT_EQ(encode_session_packet("BY", 7, 9).size(), 16u);
    // 36 bytes in all: 4 of header, 4 of SSRC, the count, 3 of padding and three 8-byte
    // timestamps.
    const auto ck = encode_clock_packet(0x11223344, 2, 1, 0x0102030405060708, 3);
    EXPECT_EQ(hex(ck), "FF FF 43 4B 11 22 33 44 02 00 00 00 00 00 00 00 00 00 00 01 "
                       "01 02 03 04 05 06 07 08 00 00 00 00 00 00 00 03");
}

TEST(SessionPackets, DecodeByCommandAndLength) {
    const auto in = encode_session_packet("IN", 5, 6, "Desk");
    EXPECT_EQ(decode_control_packet(in), ControlPacket(control::Invitation{5, 6, "Desk"}));
    const auto ok = encode_session_packet("OK", 5, 6, "Peer");
    EXPECT_EQ(decode_control_packet(ok), ControlPacket(control::InvitationAccepted{5, 6, "Peer"}));
    const auto ck = encode_clock_packet(1, 1, 10, 20, 30);
    EXPECT_EQ(decode_control_packet(ck), ControlPacket(control::ClockSync{1, {10, 20, 30}}));

    struct Row {
        Bytes datagram;
        ControlPacket expected;
    };
    // Takes its packet by value, so shortening it leaves the caller's bytes alone.
    const auto cut = [](Bytes b, std::size_t n) {
        b.resize(n);
        return b;
    };
    // The rows pin the shortest accepted lengths: an invitation needs its 16 fixed bytes, a
    // rejection the 12 up to the end of its token, and an end of session passes with the bare
    // header. One byte less than a clock packet's 36 is refused. With the signature present, a
    // short packet or other letters give Unrecognised; without it, or with only three bytes, the
    // answer is NotAppleMidi, as for the RTP packet in the last row.
    const std::vector<Row> rows{
        {cut(encode_session_packet("IN", 5, 6), 16), control::Invitation{5, 6, ""}},
        {cut(encode_session_packet("IN", 5, 6), 15), control::Unrecognised{}},
        {cut(encode_session_packet("OK", 5, 6), 15), control::Unrecognised{}},
        {cut(encode_session_packet("NO", 5, 6), 12), control::InvitationRejected{5}},
        {cut(encode_session_packet("NO", 5, 6), 11), control::Unrecognised{}},
        {Bytes(ck.begin(), ck.begin() + 35), control::Unrecognised{}},
        {session_header("BY"), control::EndSession{}},
        {cut(encode_session_packet("RS", 5, 6), 16), control::Unrecognised{}},
        {{0xFF, 0xFF, 0x49}, control::NotAppleMidi{}},
        {{0xFF, 0xFE, 0x42, 0x59}, control::NotAppleMidi{}},
        {{0x80, 0x61, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0x90, 0x3C, 0x7F}, control::NotAppleMidi{}},
    };
    for (const auto& row : rows) EXPECT_EQ(decode_control_packet(row.datagram), row.expected) << hex(row.datagram);
}

TEST(SessionPackets, NamesRunToTheFirstZeroAndReplaceBadUtf8) {
    // Encoded without a name, the packet is exactly 16 bytes, so whatever is appended lands where
    // the name begins.
    auto in = encode_session_packet("IN", 1, 2);
    in.insert(in.end(), {'A', 'b', 0xFF, 'c', 0, 'x'});
    // The lone 0xFF becomes U+FFFD, which is EF BF BD in UTF-8. The literal is split because "c"
    // would otherwise be read as another hex digit of the escape.
    EXPECT_EQ(decode_session_name(in), "Ab\xEF\xBF\xBD" "c");
    auto unterminated = encode_session_packet("IN", 1, 2);
    unterminated.push_back('Z');
    // With no closing zero, the name ends with the datagram.
    EXPECT_EQ(decode_session_name(unterminated), "Z");
}

TEST(ClockSync, RepliesEchoTimestampsAndCountRounds) {
    std::uint8_t rounds = 2;
    // The arguments after the SSRC are the time now, the received count and its first two
    // timestamps. Count 0 is answered with count 1, which echoes 100 and adds 500, and uses up no
    // round.
    auto replies = clock_sync_replies(9, 500, 0, 100, 0, rounds);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(decode_control_packet(replies[0]), ControlPacket(control::ClockSync{1, {100, 500, 0}}));

    // Count 1 is answered with count 2 holding all three times. While rounds remain, a new count 0
    // stamped 700 follows and rounds drops by one.
    replies = clock_sync_replies(9, 700, 1, 100, 500, rounds);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(decode_control_packet(replies[0]), ControlPacket(control::ClockSync{2, {100, 500, 700}}));
    EXPECT_EQ(decode_control_packet(replies[1]), ControlPacket(control::ClockSync{0, {700, 0, 0}}));
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(clock_sync_replies(9, 800, 1, 1, 2, rounds).size(), 2u);
    EXPECT_EQ(rounds, 0);
    // With no rounds left only the count 2 answer goes out, and the counter stays at 0 instead of
    // wrapping to 255.
    EXPECT_EQ(clock_sync_replies(9, 900, 1, 1, 2, rounds).size(), 1u);
    EXPECT_EQ(rounds, 0);
    // Count 2 completes an exchange and 3 is not a valid step, so neither gets an answer.
    EXPECT_TRUE(clock_sync_replies(9, 900, 2, 1, 2, rounds).empty());
    EXPECT_TRUE(clock_sync_replies(9, 900, 3, 1, 2, rounds).empty());
}

TEST(ClockSync, TicksAreHundredsOfMicroseconds) {
    const auto start = std::chrono::steady_clock::time_point(std::chrono::seconds(10));
    // 1,234,599 / 100 is 12,345.99, and the fraction is dropped, not rounded.
    EXPECT_EQ(session_clock_ticks(start, start + std::chrono::microseconds(1'234'599)), 12'345u);
    // A time before the start gives 0, not a negative count wrapped round to a huge one.
    EXPECT_EQ(session_clock_ticks(start, start - std::chrono::seconds(1)), 0u);
}

TEST(MidiPackets, CommandSectionHeaders) {
    RtpMidiStream stream{std::chrono::steady_clock::now(), 0xCAFEBABE, 41, 0};
    struct Row {
        std::size_t length;
        std::string header;
    };
    // Up to 15 the length fits in the low four bits of one byte. From 16 on, the top bit is set
    // and the length takes 12 bits over two bytes: 300 is 0x12C, giving 81 2C, and 4095 is the
    // largest that fits.
    for (const auto& row : std::vector<Row>{{7, "07"}, {15, "0F"}, {16, "80 10"}, {300, "81 2C"}, {4095, "8F FF"}}) {
        // Parentheses make row.length copies of 0x7F; braces would make a list of two bytes.
        const Bytes list(row.length, 0x7F);
        const auto packet = encode_midi_packet(stream, list);
        const std::size_t header = row.length < 16 ? 1 : 2;
        EXPECT_EQ(packet.size(), 12 + header + row.length) << row.length;
        EXPECT_EQ(hex(std::span(packet).subspan(12, header)), row.header) << row.length;
    }
    const auto packet = encode_midi_packet(stream, Bytes{0x90, 0x3C, 0x64, 0x00, 0x80, 0x3C, 0x00});
    // The sequence number is raised before it is written: the first packet carries 42, so the
    // sixth, after the five rows above, carries 47, or 0x2F.
    EXPECT_EQ(hex(std::span(packet).first(4)), "80 61 00 2F");  // 41 + 6 packets
    EXPECT_EQ(hex(std::span(packet).subspan(8, 4)), "CA FE BA BE");
    EXPECT_EQ(hex(std::span(packet).subspan(12)), "07 90 3C 64 00 80 3C 00");
}

TEST(MidiPackets, SequenceNumbersWrap) {
    RtpMidiStream stream{std::chrono::steady_clock::now(), 1, 65534, 0};
    const Bytes list{0xF8};
    // The first packet goes from 65534 to 65535, and the next must come round to 0 in both bytes.
    EXPECT_EQ(encode_midi_packet(stream, list)[3], 0xFF);
    const auto wrapped = encode_midi_packet(stream, list);
    EXPECT_EQ(wrapped[2], 0x00);
    EXPECT_EQ(wrapped[3], 0x00);
}

// Decodes `list` in a packet with the given first two bytes and flags header byte.
std::vector<std::string> decode(RtpMidiStream& stream, const Bytes& list, std::uint8_t b0 = 0x80,
                                std::uint8_t b1 = 0x61, std::uint8_t flags = 0) {
    Bytes packet{b0, b1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    // The low four bits of the first byte count CSRC entries of four bytes each, so 0x82 puts 8
    // filler bytes ahead of the command section.
    for (int i = 0; i < (b0 & 0x0F); ++i) packet.insert(packet.end(), {0xEE, 0xEE, 0xEE, 0xEE});
    // Writes the one-byte header only, so the list may hold at most 15 bytes; a longer one would
    // spill into the flag bits.
    packet.push_back(static_cast<std::uint8_t>(flags | list.size()));
    packet.insert(packet.end(), list.begin(), list.end());
    std::vector<std::string> out;
    // Each message is turned into text inside the callback, so nothing relies on the span after it
    // returns.
    decode_midi_packet(stream, [&](std::span<const std::uint8_t> m) { out.push_back(hex(m)); }, packet);
    return out;
}

using Messages = std::vector<std::string>;

// The first rows vary the RTP header. The top two bits of b0 must give version 2, and the low
// seven bits of b1 payload type 97, so 0xE1 passes with its marker bit set while 0x60 is dropped.
TEST(MidiPackets, DecodeHeadersAndCommands) {
    struct Row {
        const char* what;
        Bytes list;
        std::uint8_t b0 = 0x80, b1 = 0x61, flags = 0;
        Messages expected;
    };
    // Flag 0x20 puts a delta time before the first command. A delta ends after four bytes even if
    // the last has its top bit set, as 81 82 83 84 does. Sysex comes out only when F0 and F7
    // enclose it in one list; partial or cancelled segments vanish, but the commands after them
    // still come out. A short or malformed command yields nothing. F8 between notes leaves running
    // status alone, so 3E 7F is still read as 90 3E 7F.
    const std::vector<Row> rows{
        {"two commands", {0x90, 0x3C, 0x64, 0x00, 0x80, 0x3C, 0x00}, 0x80, 0x61, 0, {"90 3C 64", "80 3C 00"}},
        {"marker bit ignored", {0xF8}, 0x80, 0xE1, 0, {"F8"}},
        {"version 1", {0xF8}, 0x40, 0x61, 0, {}},
        {"version 3", {0xF8}, 0xC0, 0x61, 0, {}},
        {"payload type 96", {0xF8}, 0x80, 0x60, 0, {}},
        {"extension bit not skipped", {0xF8}, 0x90, 0x61, 0, {"F8"}},
        {"two CSRCs", {0xFA}, 0x82, 0x61, 0, {"FA"}},
        {"Z: delta time first", {0x81, 0x00, 0xC0, 0x05}, 0x80, 0x61, 0x20, {"C0 05"}},
        {"four-byte delta", {0xC0, 0x05, 0x81, 0x82, 0x83, 0x84, 0xF8}, 0x80, 0x61, 0, {"C0 05", "F8"}},
        {"list ends after delta", {0xC0, 0x05, 0x00}, 0x80, 0x61, 0, {"C0 05"}},
        {"whole sysex", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, 0x80, 0x61, 0, {"F0 7E 7F 06 01 F7"}},
        {"first segment then more", {0xF0, 0x01, 0x02, 0xF0, 0x00, 0xF8}, 0x80, 0x61, 0, {"F8"}},
        {"real-time inside sysex", {0xF0, 0x01, 0xF8, 0x02, 0xF7}, 0x80, 0x61, 0, {}},
        {"cancelled segment", {0xF0, 0x01, 0xF4, 0x00, 0xFE}, 0x80, 0x61, 0, {"FE"}},
        {"last segment", {0xF7, 0x01, 0xF7, 0x00, 0xFE}, 0x80, 0x61, 0, {"FE"}},
        {"unterminated sysex", {0xF0, 0x01, 0x02}, 0x80, 0x61, 0, {}},
        {"F8 between channel messages",
         {0x90, 0x3C, 0x7F, 0x00, 0xF8, 0x00, 0x3E, 0x7F}, 0x80, 0x61, 0, {"90 3C 7F", "F8", "90 3E 7F"}},
        {"short note at the end", {0x90, 0x3C}, 0x80, 0x61, 0, {}},
        {"status as data", {0x90, 0x3C, 0x90}, 0x80, 0x61, 0, {}},
        {"system common", {0xF2, 0x01, 0x02, 0x00, 0xF6}, 0x80, 0x61, 0, {"F2 01 02", "F6"}},
    };
    for (const auto& row : rows) {
        // A new stream for each row keeps running status from leaking into the next.
        RtpMidiStream stream;
        EXPECT_EQ(decode(stream, row.list, row.b0, row.b1, row.flags), row.expected) << row.what;
    }
}

TEST(MidiPackets, RunningStatusCarriesAcrossPackets) {
    // One stream serves the whole test, so each line depends on the status left by those before
    // it.
    RtpMidiStream stream;
    EXPECT_EQ(decode(stream, {0x3C, 0x7F}), Messages{});  // no running status yet
    EXPECT_EQ(decode(stream, {0x90, 0x3C, 0x7F}), Messages{"90 3C 7F"});
    EXPECT_EQ(decode(stream, {0x3E, 0x7F}), Messages{"90 3E 7F"});
    EXPECT_EQ(decode(stream, {0x90, 0x3C}), Messages{});  // cut short: running status kept
    EXPECT_EQ(decode(stream, {0x40, 0x7F}), Messages{"90 40 7F"});
    EXPECT_EQ(decode(stream, {0xF0, 0x01, 0xF7}), Messages{"F0 01 F7"});
    EXPECT_EQ(decode(stream, {0x3E, 0x7F}), Messages{});  // cleared by the sysex segment
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(decode(stream, {0x90, 0x3C, 0x7F, 0x00, 0xF1, 0x05}), (Messages{"90 3C 7F", "F1 05"}));
    EXPECT_EQ(decode(stream, {0x3E, 0x7F}), Messages{});  // cleared by system common
    // Sets a running status again, so that the next two lines have something to lose.
    EXPECT_EQ(decode(stream, {0x90, 0x3C, 0x7F}), Messages{"90 3C 7F"});
    EXPECT_EQ(decode(stream, {0x90, 0x3C, 0x90}), Messages{});  // a status as data clears it
    EXPECT_EQ(decode(stream, {0x3E, 0x7F}), Messages{});
}

TEST(MidiPackets, LengthsThatRunPastTheDatagram) {
    RtpMidiStream stream;
    std::vector<std::string> out;
    const auto collect = [&](std::span<const std::uint8_t> m) { out.push_back(hex(m)); };
    // Claims five list bytes where only one follows, so even the complete F8 is not delivered.
    decode_midi_packet(stream, collect, Bytes{0x80, 0x61, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0x05, 0xF8});
    // The top bit promises a second length byte, but the datagram ends here.
    decode_midi_packet(stream, collect, Bytes{0x80, 0x61, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0x80});
    // A zero length means an empty list, so the F8 behind it is not a command.
    decode_midi_packet(stream, collect, Bytes{0x80, 0x61, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0x00, 0xF8});
    // 0x8F announces 15 CSRC entries, 60 bytes that would reach far past the end.
    decode_midi_packet(stream, collect, Bytes{0x8F, 0x61, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0x01, 0xF8});
    EXPECT_TRUE(out.empty());
    // Bytes after the list (a journal) are not read.
    decode_midi_packet(stream, collect, Bytes{0x80, 0x61, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0x41, 0xF8, 0x90, 0x90});
    // In 0x41 the journal flag 0x40 sits beside a length of 1, so only F8 belongs to the list.
    EXPECT_EQ(out, Messages{"F8"});
}

}  // namespace
}  // namespace rtpmidi
