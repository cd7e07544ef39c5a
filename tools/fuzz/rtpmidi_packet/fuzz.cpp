// RTP-MIDI and AppleMIDI datagrams arrive from any host that finds a session's ports. Every
// datagram goes through both decoders, as on a session's data port; the stream's running status
// carries over from one input to the next, as it does from packet to packet.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "rtpmidi/packets.hpp"

namespace {
rtpmidi::RtpMidiStream stream;

// What the decoder delivers is one complete message: a status byte with its data bytes, or a
// whole system-exclusive message.
void check_message(std::span<const std::uint8_t> m) {
    if (m.empty() || !(m[0] & 0x80)) __builtin_trap();
    if (m[0] == 0xF0) {
        if (m.size() < 2 || m.back() != 0xF7) __builtin_trap();
        for (std::size_t i = 1; i + 1 < m.size(); ++i)
            if (m[i] & 0x80) __builtin_trap();
        return;
    }
    if (m.size() > 3) __builtin_trap();
    for (std::size_t i = 1; i < m.size(); ++i)
        if (m[i] & 0x80) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    const auto packet = rtpmidi::decode_control_packet(datagram);
    if (std::holds_alternative<rtpmidi::control::NotAppleMidi>(packet))
        rtpmidi::decode_midi_packet(stream, check_message, datagram);
    if (stream.running_status != 0 && (stream.running_status < 0x80 || stream.running_status >= 0xF0)) __builtin_trap();
    return 0;
}
