#pragma once
// The data and error callbacks of an output stream. The data callback stamps the last-callback
// clock, writes silence while the stream is stopped or after the mixer once failed, measures the
// output latency and runs the mixer of the stream's format under a guard that turns a failure
// into silence, a poisoned callback and a stream error.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/playback/mixer_state.hpp"
#include "platform/audio_host.hpp"

namespace tolvane::engine::playback {

struct OutputCallbackState {
    std::shared_ptr<std::atomic<std::uint64_t>> last_callback_ms;
    std::shared_ptr<std::atomic<bool>> stopped;
    std::shared_ptr<std::atomic<std::uint64_t>> output_latency_ns;
    std::shared_ptr<std::atomic<bool>> stream_error;
    std::shared_ptr<std::atomic<std::uint64_t>> sample_clock;
    std::shared_ptr<PeakMeters> peak_meters;
    std::shared_ptr<CommandQueue> commands;
    std::shared_ptr<RetireQueue> retire;
    MixerState mixer;
    std::uint64_t channels = 1;
    std::uint32_t sample_rate = 0;
    bool poisoned = false;
};

// Milliseconds since the process-wide reference instant (taken on the first call).
std::uint64_t ms_since_start() noexcept;

// Latency from the callback instant to the playback instant; 0 when earlier or too large.
std::uint64_t output_latency_between(const platform::audio::CallbackTimes& times) noexcept;

// The data callback of a stream of `state`'s format (the buffer's format tag picks the instance).
void output_data_callback(OutputCallbackState& state, void* data, std::size_t samples,
                          platform::audio::SampleFormat format, const platform::audio::CallbackTimes& times);

void output_error_callback(std::atomic<bool>& stream_error, std::string_view error);

}  // namespace tolvane::engine::playback
