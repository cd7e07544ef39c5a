/*
 * Converts between the wire bytes of network MIDI and the values a session works with. The
 * encoders write big-endian fields through the small put helpers; the decoders check a datagram's
 * length first and then read through get32 and get64, which do no bounds check. A datagram goes
 * through `decode_control_packet` first, and its NotAppleMidi answer sends it on to
 * `decode_midi_packet`. What outlives a packet sits in the caller's RtpMidiStream: encoding
 * advances the sequence number, decoding reads and updates the running status.
 */
#include "rtpmidi/packets.hpp"

#include "core/utf8.hpp"

namespace rtpmidi {
namespace {

void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void put32(Bytes& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v >> 16));
    put16(out, static_cast<std::uint16_t>(v));
}
void put64_at(ClockPacket& out, std::size_t at, std::uint64_t v) {
    for (std::size_t i = 0; i < 8; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
}
// Reads four bytes without a bounds check, so callers must first make sure that `at` + 4 lies
// within the datagram.
std::uint32_t get32(std::span<const std::uint8_t> d, std::size_t at) {
    return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) | (std::uint32_t{d[at + 2]} << 8) |
           d[at + 3];
}
std::uint64_t get64(std::span<const std::uint8_t> d, std::size_t at) {
    return (std::uint64_t{get32(d, at)} << 32) | get32(d, at + 4);
}

// Data bytes that follow a status byte below F0 or a system common status; F0, F7 and the
// real-time bytes are handled before this is asked.
std::size_t data_bytes_of(std::uint8_t status) noexcept {
    if (status >= 0xC0 && status <= 0xDF) return 1;
    if (status == 0xF1 || status == 0xF3) return 1;
    // Of the statuses that get this far, only F4, F5 and F6 are left here.
    if (status >= 0xF4) return 0;
    return 2;  // 80..BF, E0..EF, F2
}

}  // namespace

Bytes encode_session_packet(std::string_view command, std::uint32_t token, std::uint32_t ssrc,
                            std::optional<std::string_view> name) {
    Bytes out;
    // 16 fixed bytes (signature 2, command 2, version, token and SSRC 4 each) plus the 0x00 that
    // ends a name.
    out.reserve(17 + (name ? name->size() : 0));
    out.push_back(0xFF);
    out.push_back(0xFF);
    for (std::size_t i = 0; i < 2; ++i) out.push_back(i < command.size() ? static_cast<std::uint8_t>(command[i]) : 0);
    put32(out, 2);
    put32(out, token);
    put32(out, ssrc);
    if (name) {
        out.insert(out.end(), name->begin(), name->end());
        out.push_back(0);
    }
    return out;
}

ClockPacket encode_clock_packet(std::uint32_t ssrc, std::uint8_t count, std::uint64_t ts1, std::uint64_t ts2,
                                std::uint64_t ts3) {
    // Zero-filled, so bytes 9 to 11 between the count and the first timestamp stay 0.
    ClockPacket out{};
    out[0] = out[1] = 0xFF;
    out[2] = 'C';
    out[3] = 'K';
    for (std::size_t i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(ssrc >> (24 - 8 * i));
    out[8] = count;
    put64_at(out, 12, ts1);
    put64_at(out, 20, ts2);
    put64_at(out, 28, ts3);
    return out;
}

std::vector<ClockPacket> clock_sync_replies(std::uint32_t ssrc, std::uint64_t now, std::uint8_t count,
                                            std::uint64_t ts1, std::uint64_t ts2, std::uint8_t& rounds_left) {
    std::vector<ClockPacket> out;
    if (count == 0) {
        // Echoes the peer's ts1 and adds the local time as ts2.
        out.push_back(encode_clock_packet(ssrc, 1, ts1, now, 0));
    } else if (count == 1) {
        out.push_back(encode_clock_packet(ssrc, 2, ts1, ts2, now));
        if (rounds_left > 0) {
            --rounds_left;
            // The new exchange starts with the local time as its own ts1. Once `rounds_left` is 0
            // the chain ends with the CK 2.
            out.push_back(encode_clock_packet(ssrc, 0, now, 0, 0));
        }
    }
    return out;
}

std::uint64_t session_clock_ticks(std::chrono::steady_clock::time_point start,
                                  std::chrono::steady_clock::time_point now) noexcept {
    // A negative difference would turn into a huge number in the unsigned cast below.
    if (now < start) return 0;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
    // Rounds down: 1234 microseconds give 12 ticks.
    return static_cast<std::uint64_t>(micros) / 100;
}

std::uint64_t session_clock_ticks(std::chrono::steady_clock::time_point start) noexcept {
    return session_clock_ticks(start, std::chrono::steady_clock::now());
}

std::string decode_session_name(std::span<const std::uint8_t> datagram) {
    if (datagram.size() <= 16) return {};
    const auto rest = datagram.subspan(16);
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != 0) ++end;
    std::string_view raw(reinterpret_cast<const char*>(rest.data()), end);
    std::string name;
    name.reserve(raw.size());
    while (!raw.empty()) {
        char32_t cp = 0;
        const std::size_t used = core::utf8_decode(raw, cp);
        if (used == 0) {
            core::utf8_append(name, U'\uFFFD');
            // Dropping one byte after a failed decode keeps the loop moving and lets a valid
            // character right behind the bad byte survive.
            raw.remove_prefix(1);
        } else {
            core::utf8_append(name, cp);
            raw.remove_prefix(used);
        }
    }
    return name;
}

ControlPacket decode_control_packet(std::span<const std::uint8_t> d) {
    if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xFF) return control::NotAppleMidi{};
    const char a = static_cast<char>(d[2]);
    const char b = static_cast<char>(d[3]);
    const auto is = [&](const char (&letters)[3]) { return a == letters[0] && b == letters[1]; };
    // Four bytes are enough for a BY: its token and SSRC are not read, so callers match it to a
    // peer by the sender's address.
    if (is("BY")) return control::EndSession{};
    if (is("CK") && d.size() >= 36) return control::ClockSync{d[8], {get64(d, 12), get64(d, 20), get64(d, 28)}};
    if (is("IN") && d.size() >= 16) return control::Invitation{get32(d, 8), get32(d, 12), decode_session_name(d)};
    if (is("OK") && d.size() >= 16)
        return control::InvitationAccepted{get32(d, 8), get32(d, 12), decode_session_name(d)};
    if (is("NO") && d.size() >= 12) return control::InvitationRejected{get32(d, 8)};
    return control::Unrecognised{};
}

Bytes encode_midi_packet(RtpMidiStream& stream, std::span<const std::uint8_t> list) {
    // Raised before it is written, so the stream holds the number of the packet just built; 65535
    // is followed by 0.
    stream.sequence = static_cast<std::uint16_t>(stream.sequence + 1);
    // The low 32 bits of the tick count; they wrap after about five days.
    const auto now = static_cast<std::uint32_t>(session_clock_ticks(stream.start));
    Bytes out;
    out.reserve(14 + list.size());
    // RTP version 2 without padding, extension or CSRC; the next byte is payload type 97 with the
    // marker bit clear.
    out.push_back(0x80);
    out.push_back(0x61);
    put16(out, stream.sequence);
    put32(out, now);
    put32(out, stream.ssrc);
    // Up to 15 bytes the length fits the low four bits of one header byte. Longer lists set the
    // top bit and use 12 bits: 300 bytes give 81 2C.
    if (list.size() < 16) {
        out.push_back(static_cast<std::uint8_t>(list.size()));
    } else {
        out.push_back(static_cast<std::uint8_t>(0x80 | ((list.size() >> 8) & 0x0F)));
        out.push_back(static_cast<std::uint8_t>(list.size()));
    }
    out.insert(out.end(), list.begin(), list.end());
    return out;
}

void decode_midi_packet(RtpMidiStream& stream, const MessageCallback& deliver, std::span<const std::uint8_t> d) {
    // The 12-byte RTP header and at least one byte of command section; 80 to BF is RTP version 2,
    // and the marker bit is masked out.
    if (d.size() < 13 || d[0] < 0x80 || d[0] > 0xBF || (d[1] & 0x7F) != 0x61) return;
    // Padding and extension bits are not judged: only the CSRC count moves the command section.
    const std::size_t header = 12 + 4 * std::size_t{static_cast<std::uint8_t>(d[0] & 0x0F)};
    if (d.size() <= header) return;
    const std::uint8_t h = d[header];
    std::size_t at = header + 1;
    std::size_t length = h & 0x0F;
    if (h & 0x80) {
        if (at >= d.size()) return;
        length = length * 256 + d[at];
        ++at;
    }
    // `at` is at most the datagram's size here, so the subtraction cannot wrap.
    if (length == 0 || length > d.size() - at) return;
    const auto list = d.subspan(at, length);
    // Set when the first command has a delta time in front of it too; later commands have one in
    // any case.
    const bool z = (h & 0x20) != 0;

    // A status and at most two data bytes. `deliver` gets a view of this local buffer, so a
    // callback must copy what it wants to keep.
    std::uint8_t message[3];
    std::vector<std::uint8_t> sysex;
    std::size_t i = 0;
    bool first = true;
    while (i < list.size()) {
        if (!first || z) {
            // A delta time of 1 to 4 bytes; its value is not used.
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t b = list[i++];
                // Stops at a byte without the top bit, after four bytes, or before reading past
                // the list.
                if (!(b & 0x80) || i >= list.size()) break;
            }
            if (i >= list.size()) return;
        }
        first = false;
        std::uint8_t status = list[i];
        if (status & 0x80) {
            ++i;
        } else {
            if (stream.running_status == 0) return;
            // `i` stays on this byte, which is the first data byte. In 90 3C 64 00 3E 64 the 00 is
            // a delta time and 3E 64 becomes a second 90 message.
            status = stream.running_status;
        }
        if (status == 0xF0 || status == 0xF7) {
            std::size_t end = i;
            while (end < list.size() && list[end] != 0xF0 && list[end] != 0xF4 && list[end] != 0xF7) ++end;
            if (end == list.size()) return;
            // Only a SysEx that starts with F0 and ends with F7 inside this list is delivered.
            // Segments and cancelled ones are stepped over, as is one with a status byte among its
            // data, and reading goes on behind the terminator.
            bool whole = status == 0xF0 && list[end] == 0xF7;
            for (std::size_t k = i; whole && k < end; ++k) whole = !(list[k] & 0x80);
            if (whole) {
                sysex.assign(1, 0xF0);
                sysex.insert(sysex.end(), list.begin() + static_cast<std::ptrdiff_t>(i),
                             list.begin() + static_cast<std::ptrdiff_t>(end));
                sysex.push_back(0xF7);
                deliver(sysex);
            }
            i = end + 1;
            stream.running_status = 0;
            continue;
        }
        if (status >= 0xF8) {
            message[0] = status;
            deliver(std::span<const std::uint8_t>(message, 1));
            // Leaves the running status as it was, so a real-time byte may stand between two
            // commands that share one.
            continue;
        }
        const std::size_t n = data_bytes_of(status);
        if (n > list.size() - i) return;
        message[0] = status;
        for (std::size_t k = 0; k < n; ++k) {
            if (list[i + k] & 0x80) {
                // A status byte where data belongs: the rest of the packet is dropped, and the
                // next packet must open with a status of its own.
                stream.running_status = 0;
                return;
            }
            message[1 + k] = list[i + k];
        }
        i += n;
        deliver(std::span<const std::uint8_t>(message, n + 1));
        // Channel statuses carry over, even into the next packet; system common ones clear the
        // running status.
        stream.running_status = status < 0xF0 ? status : 0;
    }
}

}  // namespace rtpmidi
