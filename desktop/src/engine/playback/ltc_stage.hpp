#pragma once
// The mixer's timecode stage: each timecode output on this device sends its source's clock as
// LTC, sample by sample, added on top of the program audio of its channels (no volume, EQ or
// fade) and into the mix that the meters read. The list arrives whole by SetTimecodeOutputs and
// leaves whole through the retire queue; the stage never allocates, locks or logs.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/timecode/clock.hpp"
#include "engine/timecode/ltc.hpp"

namespace tolvane::engine::playback {

struct LtcOutput {
    timecode::ClockHandle timecode_clock;  // keeps the clock alive while the entry exists
    std::uint64_t first_channel = 0;
    std::uint64_t channel_count = 1;  // 2 for a stereo output
    timecode::TimecodeFps rate = timecode::TimecodeFps::Fps25;
    timecode::LtcGenerator generator{};  // fresh for the rate and the multiplex's sample rate
};

using LtcOutputList = std::vector<LtcOutput>;

// One timecode source that reads LTC from the audio an audio-link peer sends back: its clock,
// the channel of the return audio, and a decoder fresh for the source's rate.
struct LtcInput {
    timecode::ClockHandle timecode_clock;
    std::uint16_t channel = 0;
    timecode::LtcDecoder decoder{};
    std::optional<std::int64_t> last_frame;  // the last frame anchored, for the skip count
};

using LtcInputList = std::vector<LtcInput>;

// Command: the complete new list of this multiplex's timecode outputs.
struct SetTimecodeOutputs {
    LtcOutputList outputs;
};

// Same clock object, channels and rate: the entry continues its signal across a list update.
bool same_ltc_output(const LtcOutput& a, const LtcOutput& b) noexcept;

// Installs `incoming` as the current list; entries matching an old one take over its generator
// (the first match, in order). Returns the previous list for retiring.
LtcOutputList replace_ltc_outputs(LtcOutputList& current, LtcOutputList incoming) noexcept;

// Half a frame at a rate, in whole nanoseconds.
std::uint64_t half_frame_ns(timecode::TimecodeFps rate) noexcept;

// One block: for every entry, frame i of the block is generated for the clock's frame at
// now + latency + half a frame + i sample periods, and its level goes into every channel of the
// entry's range (cut at the device's channels) of both the device buffer and the mix.
template <class Format>
void run_ltc_stage(std::span<typename Format::Sample> device, std::span<float> mix, LtcOutputList& outputs,
                   std::uint64_t channels, std::uint32_t sample_rate, std::uint64_t output_latency_ns,
                   std::uint64_t now_ns) noexcept {
    if (channels == 0) return;
    const std::uint64_t frames =
        std::min((device.size() + channels - 1) / channels, (mix.size() + channels - 1) / channels);
    if (frames == 0) return;
    const std::uint64_t step = 1'000'000'000ull / std::max<std::uint32_t>(sample_rate, 1);
    for (LtcOutput& out : outputs) {
        const std::uint64_t end = std::min(out.first_channel + out.channel_count, channels);
        if (out.first_channel >= end) continue;
        const std::uint64_t base = now_ns + output_latency_ns + half_frame_ns(out.rate);
        for (std::uint64_t i = 0; i < frames; ++i) {
            // The generator reads the clock only at a word boundary; skipping the read in between
            // gives the same samples.
            std::optional<std::int64_t> frame = 0;
            if (timecode::ltc_needs_frame(out.generator)) {
                frame = out.timecode_clock ? timecode::clock_frame_at(*out.timecode_clock, base + i * step) : std::nullopt;
            }
            const float level = timecode::ltc_output_sample(out.generator, frame.has_value(), frame.value_or(0));
            for (std::uint64_t c = out.first_channel; c < end; ++c) {
                const std::uint64_t at = i * channels + c;
                if (at < device.size()) device[at] = Format::mix_into_sample(device[at], level);
                if (at < mix.size()) mix[at] += level;
            }
        }
    }
}

}  // namespace tolvane::engine::playback
