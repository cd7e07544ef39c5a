/*
 * Runs on the audio stream's thread and turns each delivered buffer into at most one clock update.
 * It picks one channel out of the interleaved samples, converts it to floats in fixed-size chunks
 * and feeds these to the decoder, whose state lasts from buffer to buffer. Results reach the
 * reconciling thread only through the shared atomics: the time of the last callback and the flags
 * that stop the stream's decoding for good.
 */
#include "engine/timecode/ltc_input_callback.hpp"

#include <algorithm>
#include <cstring>

namespace tolvane::engine::timecode {
namespace {

using platform::audio::SampleFormat;

// One stored sample as a float: signed integers over their full scale, unsigned ones around
// their midpoint, doubles rounded to single precision.
template <class T>
float sample_value(const unsigned char* at) noexcept {
    T x;
    // Copied bytewise, so the sample's address need not be aligned for its type.
    std::memcpy(&x, at, sizeof x);
    if constexpr (std::is_same_v<T, float>) {
        return x;
    } else if constexpr (std::is_same_v<T, double>) {
        return static_cast<float>(x);
    } else if constexpr (std::is_same_v<T, std::int8_t>) {
        return static_cast<float>(x) / 128.0f;
    } else if constexpr (std::is_same_v<T, std::int16_t>) {
        return static_cast<float>(x) / 32768.0f;
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return static_cast<float>(static_cast<double>(x) / 2147483648.0);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        // 0 becomes -1, 128 becomes 0 and 255 becomes about 0.992.
        return (static_cast<float>(x) - 128.0f) / 128.0f;
    } else {
        static_assert(std::is_same_v<T, std::uint16_t>);
        return (static_cast<float>(x) - 32768.0f) / 32768.0f;
    }
}

// 24-bit samples sit in the low bytes of a 32-bit container.
float i24_value(const unsigned char* at) noexcept {
    std::int32_t x;
    std::memcpy(&x, at, sizeof x);
    // Shifting up and back drops the container's top byte and extends the sign from bit 23:
    // 0x00800000 becomes -8388608, which reads as -1.0.
    x = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) << 8) >> 8;
    return static_cast<float>(x) / 8388608.0f;
}

using Reader = float (*)(const unsigned char*) noexcept;

Reader reader_for(SampleFormat format) noexcept {
    switch (format) {
        case SampleFormat::I8: return &sample_value<std::int8_t>;
        case SampleFormat::I16: return &sample_value<std::int16_t>;
        case SampleFormat::I24: return &i24_value;
        case SampleFormat::I32: return &sample_value<std::int32_t>;
        case SampleFormat::U8: return &sample_value<std::uint8_t>;
        case SampleFormat::U16: return &sample_value<std::uint16_t>;
        case SampleFormat::F32: return &sample_value<float>;
        case SampleFormat::F64: return &sample_value<double>;
        // Null marks an unsupported format. The check before opening and the decoding both ask
        // this function, so they agree on what can be read.
        default: return nullptr;
    }
}

}  // namespace

bool ltc_input_format_supported(SampleFormat format) noexcept { return reader_for(format) != nullptr; }

// The scratch buffer is allocated here so that the audio thread reuses it. The channel count is
// raised to at least 1 because `decode` divides by it.
LtcInputCallback::LtcInputCallback(const platform::audio::StreamConfig& config, std::uint16_t channel,
                                   TimecodeFps fps, ClockHandle clock, std::shared_ptr<LtcInputShared> shared,
                                   std::shared_ptr<const LtcInputClock> now_ms)
    : decoder_(make_ltc_decoder(fps, static_cast<double>(config.sample_rate))),
      scratch_(ltc_input_chunk_frames, 0.0f),
      clock_(std::move(clock)),
      shared_(std::move(shared)),
      now_ms_(std::move(now_ms)),
      format_(config.sample_format),
      channels_(std::max<std::uint16_t>(config.channels, 1)),
      channel_(channel),
      sample_rate_(config.sample_rate) {}

void LtcInputCallback::operator()(const void* data, std::size_t samples, SampleFormat format) noexcept {
    // Stored even when already stopped, so a run can tell a stream that failed but still calls
    // back from one that has gone silent.
    shared_->last_callback_ms.store((*now_ms_)(), std::memory_order_relaxed);
    if (shared_->stopped.load(std::memory_order_relaxed)) return;
    bool ok = false;
    // An exception must not leave this noexcept function, as that would end the process; it counts
    // as a failed decode instead.
    try {
        ok = decode(data, samples, format);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        // With both flags set, the next run counts a failure; `stopped` alone would mean a stream
        // error.
        shared_->callback_failed.store(true, std::memory_order_relaxed);
        shared_->stopped.store(true, std::memory_order_relaxed);
    }
}

bool LtcInputCallback::decode(const void* data, std::size_t samples, SampleFormat format) {
    const Reader read = reader_for(format);
    // An empty buffer may come with a null pointer and succeeds. The format must equal the one the
    // stream was opened with.
    if (format != format_ || read == nullptr || (data == nullptr && samples > 0) || sample_rate_ == 0) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::size_t sample_bytes = platform::audio::sample_format_bytes(format);
    const std::size_t frames = samples / channels_;
    // The last word of the buffer wins: one anchor per buffer at most.
    std::optional<std::uint64_t> next_frame;
    std::uint64_t position = 0;
    // Chunks cover every sample, a partial last frame included, which reads as 0.
    const std::size_t covered_frames = (samples + channels_ - 1) / channels_;
    for (std::size_t first = 0; first < covered_frames; first += ltc_input_chunk_frames) {
        const std::size_t count = std::min(ltc_input_chunk_frames, covered_frames - first);
        for (std::size_t f = 0; f < count; ++f) {
            const std::size_t index = (first + f) * channels_ + channel_;
            scratch_[f] = channel_ < channels_ && index < samples ? read(bytes + index * sample_bytes) : 0.0f;
        }
        // The decoder keeps its state between chunks, so a word may span a chunk or buffer
        // boundary.
        const auto result = decode_ltc_samples(decoder_, std::span<const float>(scratch_.data(), count));
        if (result.found) {
            next_frame = result.next_frame;
            // The decoder's index counts from the start of the chunk; adding `first` makes it an
            // index into the whole buffer.
            position = first + result.sample_index;
        }
    }
    // Without a newly confirmed word the clock is left untouched. Silence is not a failure either,
    // so the result is still true.
    if (next_frame) {
        clock_set_position(*clock_, static_cast<std::int64_t>(*next_frame),
                           ltc_anchor_age_ns(frames, position, sample_rate_));
    }
    return true;
}

std::optional<platform::audio::StreamConfig> find_input_config_with_channel(
    std::span<const platform::audio::SupportedConfigRange> ranges, std::uint16_t channel, std::uint32_t wanted_rate) {
    // The first range with enough channels wins. If the wanted rate lies outside it, its highest
    // rate is used: 44100 against 48000 to 96000 gives 96000. The sample format is taken as
    // offered, so the caller must check it.
    for (const auto& range : ranges) {
        if (range.channels <= channel) continue;
        platform::audio::StreamConfig config;
        config.channels = range.channels;
        config.sample_rate = range.min_sample_rate <= wanted_rate && wanted_rate <= range.max_sample_rate
                                 ? wanted_rate
                                 : range.max_sample_rate;
        config.buffer_frames = std::nullopt;
        config.sample_format = range.sample_format;
        return config;
    }
    return std::nullopt;
}

}  // namespace tolvane::engine::timecode
