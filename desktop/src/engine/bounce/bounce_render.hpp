#pragma once
// The audio of a bounce: one audio track's file decoded from its beginning and shaped as the
// mixer shapes it while it plays (de-click ramp, fades, envelope, the track's EQ with state of its
// own), without the track's volume and at the file's decoded rate; then levelled under −1 dBTP and
// converted to 24 bits in place. The whole render stays in memory, reserved once. Runs on the
// bounce thread; the cancel flag is read before every decoded block.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/expected.hpp"
#include "engine/tracks/audio_track.hpp"

namespace tolvane::engine::bounce {

struct RenderedAudio {
    std::vector<float> samples;  // interleaved, `channels` per frame
    std::uint32_t channels = 1;  // 1 or 2
    std::uint32_t sample_rate = 0;
};

// Why a render stopped: the cancel flag, or a message for the operator.
struct RenderStop {
    bool cancelled = false;
    std::string message;
};

// Fails with "Analyze the track first", the reader's text, "Only mono and stereo files can be
// bounced ({} channels)", "Nothing to bounce: end is not after start" or "Decoded no audio".
core::expected<RenderedAudio, RenderStop> render_track_audio(const AudioTrack& track, const std::atomic<bool>& cancel);

struct BounceLevel {
    double reduction_db = 0.0;  // 0 or more
    float gain = 1.0f;          // 10^(−reduction_db ÷ 20); 0 from 60 dB on
};

// The true peak (linear) of the whole render, measured as the analysis measures it.
float render_true_peak(const RenderedAudio& render);
// What keeps a render of true peak `peak` (linear) at or under −1 dBTP; nothing for silence or NaN.
BounceLevel bounce_level(float peak) noexcept;

// Each sample times `gain`, clamped to ±1, times 8388607, rounded half away from zero (NaN: 0),
// written over the float in the same storage. Afterwards read `samples` only through the result.
std::span<const std::int32_t> convert_to_24_bit(std::vector<float>& samples, float gain) noexcept;

}  // namespace tolvane::engine::bounce
