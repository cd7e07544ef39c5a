/*
 * Connects the audio device's callbacks to the mixer. output_data_callback stamps the time and
 * picks the sample type, then run either writes silence or renders a block. Failures from
 * rendering and errors reported by the stream both end in the stream_error flag, but only a
 * rendering failure silences later blocks.
 */
#include "engine/playback/output_callback.hpp"

#include <chrono>
#include <span>

#include "core/log.hpp"
#include "engine/playback/mixer.hpp"
#include "engine/playback/output_stage.hpp"

namespace tolvane::engine::playback {
namespace {

constexpr std::string_view output_callback_log_target = "Tolvane::engine::playback";

template <class Format>
void run(OutputCallbackState& state, void* data, std::size_t samples, const platform::audio::CallbackTimes& times) {
    std::span<typename Format::Sample> device(static_cast<typename Format::Sample*>(data), samples);
    // poisoned is a plain bool because the data callback both sets and reads it.
    if (state.poisoned || state.stopped->load(std::memory_order_acquire)) {
        fill_silence<Format>(device);
        return;
    }
    // Stored before rendering because the timecode stage reads it within the same block.
    state.output_latency_ns->store(output_latency_between(times), std::memory_order_relaxed);
    try {
        render_block<Format>(device, state.mixer, state.channels, state.sample_rate,
                             MixerLinks{*state.sample_clock, *state.commands, *state.peak_meters,
                                        *state.output_latency_ns, *state.retire});
    } catch (...) {
        // An exception may leave the mixer half updated, so it is not run again. The buffer is
        // refilled because part of the block may already be written.
        state.poisoned = true;
        fill_silence<Format>(device);
        state.stream_error->store(true, std::memory_order_release);
    }
}

}  // namespace

std::uint64_t ms_since_start() noexcept {
    // Initialised once, on the first call, which therefore returns about 0.
    static const auto reference = std::chrono::steady_clock::now();
    const auto now = std::chrono::steady_clock::now();
    if (now < reference) return 0;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - reference).count();
    const auto secs = static_cast<std::uint64_t>(ns / 1'000'000'000);
    const auto nanos = static_cast<std::uint64_t>(ns % 1'000'000'000);
    return secs * 1000 + nanos / 1'000'000;
}

std::uint64_t output_latency_between(const platform::audio::CallbackTimes& times) noexcept {
    const auto& a = times.callback;
    const auto& b = times.playback;
    if (b.secs < a.secs || (b.secs == a.secs && b.nanos < a.nanos)) return 0;
    std::uint64_t secs = b.secs - a.secs;
    std::uint32_t nanos;
    if (b.nanos >= a.nanos) {
        nanos = b.nanos - a.nanos;
    } else {
        // Borrows a second: from 10 s 900,000,000 ns to 11 s 100,000,000 ns gives 0 s 200,000,000
        // ns. secs is at least 1 here, as the first check returned otherwise.
        secs -= 1;
        nanos = b.nanos + 1'000'000'000u - a.nanos;
    }
    // Tested before multiplying, since the product would wrap unnoticed.
    if (secs > (~std::uint64_t{0} - nanos) / 1'000'000'000u) return 0;
    return secs * 1'000'000'000u + nanos;
}

void output_data_callback(OutputCallbackState& state, void* data, std::size_t samples,
                          platform::audio::SampleFormat format, const platform::audio::CallbackTimes& times) {
    // Stamped ahead of the stopped check, so the time keeps moving during silence.
    state.last_callback_ms->store(ms_since_start(), std::memory_order_relaxed);
    visit_sample_format(format, [&](auto tag) { run<decltype(tag)>(state, data, samples, times); });
}

void output_error_callback(std::atomic<bool>& stream_error, std::string_view error) {
    TLOG_ERROR(output_callback_log_target, "an error occurred on the output stream: {}", error);
    stream_error.store(true, std::memory_order_release);
}

}  // namespace tolvane::engine::playback
