#pragma once
// A known LTC signal at 25 fps and 48 kHz: 24 samples a bit, 1920 a frame, words back to back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/timecode/ltc.hpp"

namespace link_test {

inline constexpr std::size_t samples_per_frame = 1920;
inline constexpr std::size_t lead_in = 100;  // steady level before the first word

// Biphase mark of one word per frame from `first`, word k from sample lead_in + 1920k; frame
// `first + jump_at` and after carry `jump` frames more.
inline std::vector<float> ltc_signal(std::int64_t first, int words, int jump_at = -1, std::int64_t jump = 0) {
    using tolvane::engine::timecode::TimecodeFps;
    std::vector<float> s(lead_in, 0.5f);
    float level = 0.5f;
    for (int k = 0; k < words; ++k) {
        const std::int64_t frame = first + k + (jump_at >= 0 && k >= jump_at ? jump : 0);
        const auto word = tolvane::engine::timecode::ltc_word(tolvane::engine::timecode::split_frame(frame, TimecodeFps::Fps25),
                                                              TimecodeFps::Fps25);
        for (int bit = 0; bit < 80; ++bit) {
            level = -level;
            s.insert(s.end(), 12, level);
            if (word.bit(bit)) level = -level;
            s.insert(s.end(), 12, level);
        }
    }
    s.push_back(-level);  // the edge that completes the last word
    return s;
}

}  // namespace link_test
