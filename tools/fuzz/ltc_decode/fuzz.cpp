// The LTC decoder reads whatever an audio input delivers: any float, NaN and infinities included.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/timecode/ltc.hpp"

using namespace tolvane::engine::timecode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // First byte: rate and sample rate; second: block length; the rest: raw floats.
    const TimecodeFps fps = *fps_from_index(data[0] & 3);
    const double rates[] = {8000, 44100, 48000, 96000};
    LtcDecoder decoder = make_ltc_decoder(fps, rates[(data[0] >> 2) & 3]);
    const std::size_t block = 1 + data[1];
    std::vector<float> samples((size - 2) / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), data + 2, samples.size() * sizeof(float));
    for (std::size_t i = 0; i < samples.size(); i += block) {
        const std::size_t n = samples.size() - i < block ? samples.size() - i : block;
        const LtcDecodeResult r = decode_ltc_samples(decoder, std::span(samples).subspan(i, n));
        if (r.found && (r.sample_index >= n || r.next_frame >= static_cast<std::uint64_t>(frames_per_day(fps)))) {
            __builtin_trap();
        }
    }
    return 0;
}
