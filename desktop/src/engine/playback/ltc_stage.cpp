/*
 * Helpers for `run_ltc_stage` that carry running generators from one output list to the next and
 * give the half-frame lead at which a clock is read.
 */
#include "engine/playback/ltc_stage.hpp"

namespace tolvane::engine::playback {

bool same_ltc_output(const LtcOutput& a, const LtcOutput& b) noexcept {
    return a.timecode_clock == b.timecode_clock && a.first_channel == b.first_channel &&
           a.channel_count == b.channel_count && a.rate == b.rate;
}

LtcOutputList replace_ltc_outputs(LtcOutputList& current, LtcOutputList incoming) noexcept {
    if (!current.empty()) {
        for (LtcOutput& entry : incoming) {
            for (const LtcOutput& old : current) {
                if (!same_ltc_output(entry, old)) continue;
                // Keeps the word in progress; a fresh generator would break the signal at every
                // list change.
                entry.generator = old.generator;
                break;
            }
        }
    }
    std::swap(current, incoming);
    return incoming;
}

std::uint64_t half_frame_ns(timecode::TimecodeFps rate) noexcept {
    switch (rate) {
        case timecode::TimecodeFps::Fps24: return 500'000'000ull / 24;
        case timecode::TimecodeFps::Fps25: return 500'000'000ull / 25;
        // Drop-frame runs at 30000/1001 frames per second: 500,500,000,000 / 30000 = 16,683,333
        // ns. Multiplying first keeps the precision.
        case timecode::TimecodeFps::Fps2997Df: return 500'000'000ull * 1001 / 30000;
        case timecode::TimecodeFps::Fps30: return 500'000'000ull / 30;
    }
    return 500'000'000ull / 25;
}

}  // namespace tolvane::engine::playback
