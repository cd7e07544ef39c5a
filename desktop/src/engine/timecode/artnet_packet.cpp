/*
 * Turns Art-Net timecode labels into packet bytes and back. Encoding writes fixed positions into a
 * zeroed array, and parsing checks the same positions before it builds a label, so both sides must
 * change together.
 */
#include "engine/timecode/artnet_packet.hpp"

#include <algorithm>
#include <cstring>

namespace tolvane::engine::timecode {
namespace {

constexpr std::uint8_t header[10] = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x97};

}  // namespace

std::array<std::uint8_t, artnet_timecode_size> encode_artnet_timecode(const ArtTimecode& p) noexcept {
    std::array<std::uint8_t, artnet_timecode_size> out{};
    std::memcpy(out.data(), header, sizeof header);
    // Bytes 10, 12 and 13 keep the zeros of the initialiser.
    out[11] = 14;
    out[14] = static_cast<std::uint8_t>(p.label.frames);
    out[15] = static_cast<std::uint8_t>(p.label.seconds);
    out[16] = static_cast<std::uint8_t>(p.label.minutes);
    out[17] = static_cast<std::uint8_t>(p.label.hours);
    out[18] = static_cast<std::uint8_t>(fps_index(p.type));
    return out;
}

std::array<std::uint8_t, artnet_timecode_size> encode_artnet_frame(std::int64_t frame, TimecodeFps fps) noexcept {
    return encode_artnet_timecode({split_frame(frame, fps), fps});
}

std::optional<ArtTimecode> parse_artnet_timecode(std::span<const std::uint8_t> d) noexcept {
    if (d.size() < artnet_timecode_size || std::memcmp(d.data(), header, sizeof header) != 0) return std::nullopt;
    const std::optional<TimecodeFps> type = fps_from_index(d[18]);
    // The type is tested first because the frame limit depends on it: at 25 frames per second 24
    // passes and 25 is refused.
    if (!type || d[14] >= nominal_rate(*type) || d[15] > 59 || d[16] > 59 || d[17] > 23) return std::nullopt;
    return ArtTimecode{{d[17], d[16], d[15], d[14]}, *type};
}

std::int64_t artnet_frame_count(const TimecodeLabel& label, TimecodeFps clock_fps) noexcept {
    TimecodeLabel l = label;
    // Frame 29 counted on a 25 clock becomes 24, so the label stays within its second.
    if (clock_fps != TimecodeFps::Fps2997Df) l.frames = std::min(l.frames, nominal_rate(clock_fps) - 1);
    return label_count(l, clock_fps);
}

}  // namespace tolvane::engine::timecode
