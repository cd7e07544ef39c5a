// Link datagrams arrive from any host on the network. Every input is decoded; an accepted
// control message encodes to its kind's length and decodes back to itself, and an accepted tick
// drives a pacing state on a clock taken from the input, which must never trap or overflow.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "orrinlink/link_message.hpp"
#include "orrinlink/pacing.hpp"

using namespace orrinlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto message = decode_link_packet(bytes);
    if (!message) return 0;
    if (const auto* control = std::get_if<LinkControl>(&*message)) {
        std::vector<std::uint8_t> buffer;
        encode_link_packet(*control, buffer);
        if (buffer.size() != control_lengths[control->index()]) __builtin_trap();
        const auto again = decode_link_packet(buffer);
        if (!again || std::get<LinkControl>(*again) != *control) __builtin_trap();
        return 0;
    }
    if (const auto* audio = std::get_if<Audio>(&*message)) {
        const std::size_t expected = audio->silent() ? 0 : std::size_t{4} * audio->channels * audio->frames;
        if (audio->samples.size() != expected) __builtin_trap();
        return 0;
    }
    // A tick, offered as the first of a session and then again as each of the next ten, at times
    // drawn from its own fields, with the sender's own guard on the period.
    const auto& tick = std::get<Tick>(*message);
    PaceState pace(tick.lead);
    std::uint64_t now = tick.fill;
    for (std::uint64_t i = 0; i < 11; ++i) {
        const std::uint64_t period = tick.period % 8193;
        if (period == 0) break;
        pace.lead = tick.lead;
        pace_on_tick(pace, now, tick.position + i * tick.peer_value, period);
        (void)peer_position_at(pace, now);
        (void)drift_ppm(pace);
        now += std::uint64_t{tick.sequence} * 1000;
    }
    if (pace.line && pace.period == 0) __builtin_trap();
    return 0;
}
