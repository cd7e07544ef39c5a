#include "engine/midi/midi_stream.hpp"

namespace tolvane::engine::midi {

std::optional<IncomingMidi> classify_midi_message(std::span<const std::uint8_t> m) noexcept {
    switch (m.size()) {
        case 2:
            if (m[0] == 0xF1) return incoming::QuarterFrame{m[1]};
            return std::nullopt;
        case 3:
            if ((m[0] & 0xF0) == 0x90 && m[2] != 0)
                return incoming::NoteOn{static_cast<std::uint8_t>(m[0] & 0x0F), m[1]};
            return std::nullopt;
        case 6:
            if (m[0] != 0xF0 || m[1] != 0x7F || m[3] != 0x06 || m[5] != 0xF7) return std::nullopt;
            switch (m[4]) {
                case 0x01: return incoming::Mmc{TransportCommand::Stop};
                case 0x02:
                case 0x03: return incoming::Mmc{TransportCommand::Play};
                case 0x04: return incoming::Mmc{TransportCommand::Next};
                case 0x05: return incoming::Mmc{TransportCommand::Previous};
                default: return std::nullopt;
            }
        case 10:
            if (m[0] == 0xF0 && m[1] == 0x7F && m[3] == 0x01 && m[4] == 0x01 && m[9] == 0xF7)
                return incoming::FullFrame{m[5], m[6], m[7], m[8]};
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace tolvane::engine::midi
