// Art-Net datagrams arrive from anyone on the network segment.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/timecode/artnet_packet.hpp"

using namespace tolvane::engine::timecode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto packet = parse_artnet_timecode(std::span(data, size));
    if (!packet) return 0;
    // An accepted packet is in range for its Type, writes back to its first 19 bytes and counts
    // to a frame of the day at every clock rate.
    if (packet->label.frames >= nominal_rate(packet->type) || packet->label.hours > 23) __builtin_trap();
    const auto bytes = encode_artnet_timecode(*packet);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 10 && i != 11 && i != 12 && i != 13 && bytes[i] != data[i]) __builtin_trap();
    }
    for (unsigned r = 0; r < 4; ++r) {
        const TimecodeFps fps = *fps_from_index(r);
        const std::int64_t count = artnet_frame_count(packet->label, fps);
        if (count < 0 || count >= frames_per_day(fps)) __builtin_trap();
    }
    return 0;
}
