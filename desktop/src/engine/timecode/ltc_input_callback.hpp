#pragma once
// The data callback of one LTC input stream: it takes the source's channel out of each captured
// buffer, decodes it and anchors the last word's `next_frame` in the source's clock, aged by the
// samples that followed it in the buffer. It runs on the backend's stream thread, owns its
// decoder and scratch buffer, and never allocates, locks, logs or blocks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/timecode/clock.hpp"
#include "engine/timecode/ltc.hpp"
#include "platform/audio_host.hpp"

namespace tolvane::engine::timecode {

// What a running input's stream callbacks share with the reconciliation runs: single words,
// plain loads and stores.
struct LtcInputShared {
    std::atomic<bool> stopped{false};          // set by the error callback or a failed data callback
    std::atomic<bool> callback_failed{false};  // set only by a failed data callback
    std::atomic<std::uint64_t> last_callback_ms{0};
};

using LtcInputClock = std::function<std::uint64_t()>;

// Frames decoded per pass: the scratch buffer's size.
inline constexpr std::size_t ltc_input_chunk_frames = 4096;

// Whether a stream of this sample format can be read: the signed formats up to 32 bits, U8, U16
// and the float formats.
bool ltc_input_format_supported(platform::audio::SampleFormat format) noexcept;

// The age of a word completed at frame `position` of a buffer of `frames` frames: the frames
// after it, in whole nanoseconds (0 for a position at or past the end).
constexpr std::uint64_t ltc_anchor_age_ns(std::uint64_t frames, std::uint64_t position, std::uint32_t sample_rate) noexcept {
    if (sample_rate == 0 || frames <= position + 1) return 0;
    return (frames - (position + 1)) * 1'000'000'000u / sample_rate;
}

class LtcInputCallback {
public:
    // `config` is the stream's: its format, channel count (taken as at least 1) and rate.
    LtcInputCallback(const platform::audio::StreamConfig& config, std::uint16_t channel, TimecodeFps fps,
                     ClockHandle clock, std::shared_ptr<LtcInputShared> shared,
                     std::shared_ptr<const LtcInputClock> now_ms);

    // One captured buffer of `samples` interleaved samples. A buffer it cannot read (another
    // format than its stream's, no data) counts as a failed callback: it sets `callback_failed`
    // and `stopped` and does no more work until the stream is replaced.
    void operator()(const void* data, std::size_t samples, platform::audio::SampleFormat format) noexcept;

private:
    bool decode(const void* data, std::size_t samples, platform::audio::SampleFormat format);

    LtcDecoder decoder_;
    std::vector<float> scratch_;
    ClockHandle clock_;
    std::shared_ptr<LtcInputShared> shared_;
    std::shared_ptr<const LtcInputClock> now_ms_;
    platform::audio::SampleFormat format_;
    std::uint16_t channels_;
    std::uint16_t channel_;
    std::uint32_t sample_rate_;
};

// The first range with more channels than `channel`, at `wanted_rate` when the range's rates
// enclose it, else at the range's highest rate; none when no range has enough channels.
std::optional<platform::audio::StreamConfig> find_input_config_with_channel(
    std::span<const platform::audio::SupportedConfigRange> ranges, std::uint16_t channel, std::uint32_t wanted_rate);

}  // namespace tolvane::engine::timecode
