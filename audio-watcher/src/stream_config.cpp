#include "audio_watcher/stream_config.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

namespace audio_watcher {

std::uint32_t format_rank(SampleFormat format) noexcept {
    switch (format) {
        case SampleFormat::F32: return 10;
        case SampleFormat::I32: return 9;
        case SampleFormat::I24: return 8;
        case SampleFormat::I16: return 7;
        case SampleFormat::F64: return 6;
        case SampleFormat::I64: return 5;
        case SampleFormat::U32: return 4;
        case SampleFormat::U16:
        case SampleFormat::U24: return 3;
        case SampleFormat::U64: return 2;
        case SampleFormat::I8:
        case SampleFormat::U8: return 1;
        default: return 0;
    }
}

std::uint32_t rate_fit(std::uint32_t r, std::uint32_t w) noexcept {
    if (r == w) return std::numeric_limits<std::uint32_t>::max();
    if (r == 0 || w == 0) return 0;
    const std::uint32_t hi = std::max(r, w);
    const std::uint32_t lo = std::min(r, w);
    if (hi % lo != 0) return 0;
    const std::uint32_t quotient = hi / lo;
    return quotient > 100 ? 0 : 100 - quotient;
}

std::uint32_t choose_sample_rate(std::uint32_t w, std::uint32_t lo, std::uint32_t hi) noexcept {
    if (lo <= w && w <= hi) return w;
    const std::uint32_t floor = (lo <= 44100 && 44100 <= hi) ? 44100 : lo;
    std::uint32_t best_rate = w < floor ? floor : (w > hi ? hi : w);
    std::uint32_t best_score = 0;
    for (std::uint32_t i = 2; i <= 32; ++i) {
        if (w % i == 0) {
            const std::uint32_t c = w / i;
            if (floor <= c && c <= hi && rate_fit(c, w) > best_score) {
                best_score = rate_fit(c, w);
                best_rate = c;
            }
        }
        const std::uint32_t m = w * i;  // wraps like the u32 arithmetic it stands for
        if (floor <= m && m <= hi && rate_fit(m, w) > best_score) {
            best_score = rate_fit(m, w);
            best_rate = m;
        }
    }
    return best_rate;
}

std::optional<StreamChoice> choose_stream_config(std::span<const SupportedConfigRange> ranges, std::uint32_t w) noexcept {
    std::optional<StreamChoice> best;
    // The first field keeps a playable range ahead of any DSD range: a device that lists a DSD
    // range above 44.1 kHz beside PCM ranges below it must still open with PCM. A device with
    // only DSD ranges still gets one chosen (and the open then refuses it by name).
    using Key = std::tuple<bool, bool, std::uint32_t, std::uint32_t, std::uint16_t>;
    Key best_key{};
    for (const auto& range : ranges) {
        const std::uint32_t r = choose_sample_rate(w, range.min_sample_rate, range.max_sample_rate);
        const std::uint32_t rank = format_rank(range.sample_format);
        const Key key{rank > 0, r >= 44100, rank, rate_fit(r, w), range.channels};
        if (!best || key >= best_key) {
            best = StreamChoice{range, r};
            best_key = key;
        }
    }
    return best;
}

}  // namespace audio_watcher
