/*
 * Checks how raw MIDI bytes are cut into messages and how a whole message is classified. Both
 * halves are tables of bytes and expected text: assembled() feeds a fresh MidiStreamAssembler and
 * joins what its callback delivers, and classified() turns the result of classify_midi_message
 * into words. The assembler keeps state between feeds, so the streams are also fed in small
 * pieces, which must not change the outcome.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/midi/midi_stream.hpp"

#include "hex_text.hpp"

namespace tolvane::engine::midi {
namespace {

using Bytes = std::vector<std::uint8_t>;

using control_test::hex;

// The messages of a stream fed in pieces of `piece` bytes, one "|" between messages.
std::string assembled(const Bytes& stream, std::size_t piece = 1024) {
    MidiStreamAssembler assembler;
    std::string text;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        // The last piece may be shorter: five bytes in pieces of two are fed as 2, 2 and 1.
        const auto part = std::span<const std::uint8_t>(stream).subspan(at, std::min(piece, stream.size() - at));
        assembler.feed(part, [&](std::span<const std::uint8_t> m) { text += (text.empty() ? "" : " | ") + hex(m); });
    }
    return text;
}

// The count leaves out the framing F0 and F7, so sysex(63) is 65 bytes long.
Bytes sysex(std::size_t data_bytes) {
    // Sized once: growing a one-byte vector by an insert gives g++ 12 a false -Warray-bounds.
    Bytes b(data_bytes + 2, 0x11);
    b.front() = 0xF0;
    b.back() = 0xF7;
    return b;
}

TEST(MidiStream, CutsTheStreamIntoMessages) {
    struct Row {
        const char* name;
        Bytes stream;
        // Null means that the stream is one message and must come out unchanged.
        const char* expected;
    };
    // A clock byte is delivered at once, ahead of the sysex it interrupts, and leaves both the
    // sysex and the running status intact. F6 clears the running status, so the 3E 7F after it is
    // dropped as stray data.
    const Row rows[] = {
        {"running status", {0x90, 0x3C, 0x7F, 0x3E, 0x7F}, "90 3C 7F | 90 3E 7F"},
        {"clock inside MMC", {0xF0, 0x7F, 0x7F, 0xF8, 0x06, 0x02, 0xF7}, "F8 | F0 7F 7F 06 02 F7"},
        {"clock between running-status pairs", {0x90, 0x3C, 0x7F, 0xF8, 0x3E, 0x7F}, "90 3C 7F | F8 | 90 3E 7F"},
        {"F6 ends the running status", {0x90, 0x3C, 0x7F, 0xF6, 0x3E, 0x7F}, "90 3C 7F | F6"},
        {"stray data", {0x3C, 0x7F, 0xC0, 0x05}, "C0 05"},
        {"two-byte and system common", {0xC1, 0x05, 0xF1, 0x23, 0xF2, 0x01, 0x02, 0xF3, 0x04}, "C1 05 | F1 23 | F2 01 02 | F3 04"},
        {"sysex interrupted by a status byte", {0xF0, 0x01, 0x02, 0x90, 0x3C, 0x7F}, "90 3C 7F"},
        {"longest sysex kept", sysex(63), nullptr},
        {"one byte longer: dropped, its F7 alone", sysex(64), "F7"},
    };
    for (const auto& row : rows) {
        const std::string expected = row.expected ? row.expected : hex(row.stream);
        EXPECT_EQ(assembled(row.stream), expected) << row.name;
        // Pieces of one to four bytes put the cuts inside messages, between a status and its data
        // and within a sysex, where state has to survive from one feed to the next.
        for (std::size_t piece = 1; piece <= 4; ++piece)
            EXPECT_EQ(assembled(row.stream, piece), expected) << row.name << " in pieces of " << piece;
    }
}

TEST(MidiStream, SysexLimitIsAParameter) {
    // The limit counts F0 and the data but not the closing F7. F0 01 02 03 makes four and is kept;
    // a fourth data byte makes five, so that message is dropped and its F7 comes out alone.
    MidiStreamAssembler small(4);
    std::vector<std::string> seen;
    const Bytes stream{0xF0, 1, 2, 3, 0xF7, 0xF0, 1, 2, 3, 4, 0xF7};
    small.feed(stream, [&](std::span<const std::uint8_t> m) { seen.push_back(hex(m)); });
    EXPECT_EQ(seen, (std::vector<std::string>{"F0 01 02 03 F7", "F7"}));
}

TEST(MidiStream, ResetForgetsAPartialMessage) {
    MidiStreamAssembler assembler;
    std::vector<std::string> seen;
    const auto sink = [&](std::span<const std::uint8_t> m) { seen.push_back(hex(m)); };
    assembler.feed(Bytes{0xF0, 0x7F, 0x7F}, sink);
    assembler.reset();
    // With the open sysex forgotten, 06 and 02 are stray data, F7 is delivered by itself, and 3C
    // has no running status to complete.
    assembler.feed(Bytes{0x06, 0x02, 0xF7, 0x3C}, sink);
    EXPECT_EQ(seen, (std::vector<std::string>{"F7"}));
}

// The kinds are tested one by one and the last return takes whatever is left, so a new kind added
// to the variant would be reported as "full frame" until it gets its own branch.
std::string classified(const Bytes& m) {
    const auto kind = classify_midi_message(m);
    if (!kind) return "none";
    if (const auto* mmc = std::get_if<incoming::Mmc>(&*kind)) return std::string(transport_command_label(mmc->command));
    if (const auto* note = std::get_if<incoming::NoteOn>(&*kind))
        return "note " + std::to_string(note->channel) + " " + std::to_string(note->note);
    if (std::holds_alternative<incoming::QuarterFrame>(*kind)) return "quarter frame";
    return "full frame";
}

TEST(MidiClassify, RecognisesExactPatternsOnly) {
    struct Row {
        Bytes message;
        const char* expected;
    };
    // The third byte of a transport command may be 7F, 00 or 01 alike, and commands 02 and 03 both
    // mean Play. The channel is the low half of the status byte, counted from zero: 91 gives 1. A
    // note-on with velocity 0 counts as no note, and one extra byte after F7 spoils the match.
    const Row rows[] = {
        {{0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}, "Play"},
        {{0xF0, 0x7F, 0x01, 0x06, 0x03, 0xF7}, "Play"},
        {{0xF0, 0x7F, 0x01, 0x06, 0x01, 0xF7}, "Stop"},
        {{0xF0, 0x7F, 0x00, 0x06, 0x04, 0xF7}, "Next"},
        {{0xF0, 0x7F, 0x00, 0x06, 0x05, 0xF7}, "Previous"},
        {{0xF0, 0x7F, 0x01, 0x06, 0x06, 0xF7}, "none"},
        {{0xF0, 0x7E, 0x01, 0x06, 0x02, 0xF7}, "none"},
        {{0xF0, 0x7F, 0x01, 0x06, 0x02, 0xF7, 0xF7}, "none"},
        {{0x91, 0x05, 0x40}, "note 1 5"},
        {{0x90, 0x3C, 0x00}, "none"},
        {{0x80, 0x3C, 0x40}, "none"},
        {{0xF1, 0x23}, "quarter frame"},
        {{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0x00, 0x00, 0x00, 0xF7}, "full frame"},
        {{}, "none"},
    };
    for (const auto& row : rows) EXPECT_EQ(classified(row.message), row.expected) << hex(row.message);
}

}  // namespace
}  // namespace tolvane::engine::midi
