#pragma once
// The ArtTimeCode packet (19 bytes on UDP port 6454) as the desk writes and reads it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/timecode/timecode_fps.hpp"

namespace tolvane::engine::timecode {

inline constexpr std::uint16_t artnet_port = 6454;
inline constexpr std::size_t artnet_timecode_size = 19;

struct ArtTimecode {
    TimecodeLabel label{};
    TimecodeFps type = TimecodeFps::Fps25;  // the packet's Type: 0..3
    friend bool operator==(const ArtTimecode&, const ArtTimecode&) = default;
};

// "Art-Net\0", OpCode 0x9700 low byte first, protocol 0/14, the label and Type.
std::array<std::uint8_t, artnet_timecode_size> encode_artnet_timecode(const ArtTimecode& packet) noexcept;
// The packet of a frame count at a source's rate (labels wrap at 24 hours).
std::array<std::uint8_t, artnet_timecode_size> encode_artnet_frame(std::int64_t frame, TimecodeFps fps) noexcept;

// None for anything that is not a valid ArtTimeCode: shorter than 19 bytes, another ID or
// OpCode, Type above 3, fields out of range for the Type. Bytes after the 19th are ignored.
std::optional<ArtTimecode> parse_artnet_timecode(std::span<const std::uint8_t> datagram) noexcept;

// The count a received label gives at the clock's rate (not the packet's Type): frames cut to the
// rate's last frame at 24 and 25, drop-frame labels counted at 29.97.
std::int64_t artnet_frame_count(const TimecodeLabel& label, TimecodeFps clock_fps) noexcept;

}  // namespace tolvane::engine::timecode
