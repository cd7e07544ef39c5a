// MIDI streams arrive from consoles over TCP and from MIDI ports, cut wherever the transport
// likes. Input: the first byte gives the size of the pieces, the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/midi/midi_stream.hpp"

using namespace tolvane::engine::midi;
using Messages = std::vector<std::vector<std::uint8_t>>;

namespace {
Messages assemble(std::span<const std::uint8_t> stream, std::size_t piece) {
    MidiStreamAssembler assembler;
    Messages out;
    for (std::size_t at = 0; at < stream.size(); at += piece)
        assembler.feed(stream.subspan(at, std::min(piece, stream.size() - at)),
                       [&](std::span<const std::uint8_t> m) { out.emplace_back(m.begin(), m.end()); });
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto stream = std::span<const std::uint8_t>(data + 1, size - 1);
    const std::size_t piece = 1 + data[0] % 16;
    const Messages whole = assemble(stream, stream.size() + 1);
    // Any split of a stream gives the same messages, none over 65 bytes and none empty.
    if (assemble(stream, piece) != whole || assemble(stream, 1) != whole) __builtin_trap();
    for (const auto& m : whole) {
        if (m.empty() || m.size() > 65) __builtin_trap();
        (void)classify_midi_message(m);
    }
    return 0;
}
