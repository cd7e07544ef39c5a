#pragma once
// For end-to-end timecode tests: how closely a clock fed from a real audio path follows the
// clock that produced its signal. Both are read at the same instants, so only their anchors
// differ; a loaded machine can delay one callback now and then, so tests ask that most
// readings, not all, agree.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "engine/timecode/clock.hpp"

namespace test_support {

struct ClockFollowing {
    int readings = 0;
    int close = 0;              // readings within the tolerance
    int stopped = 0;            // readings at which either clock had no frame
    std::int64_t largest = 0;   // largest difference in frames
};

inline ClockFollowing clock_following(const tolvane::engine::timecode::TimecodeClock& leader,
                                      const tolvane::engine::timecode::TimecodeClock& follower, int readings,
                                      std::chrono::milliseconds spacing, std::int64_t tolerance_frames) {
    ClockFollowing result;
    for (; result.readings < readings; ++result.readings) {
        const std::uint64_t now = tolvane::engine::timecode::timecode_now_ns();
        const auto expected = tolvane::engine::timecode::clock_frame_at(leader, now);
        const auto got = tolvane::engine::timecode::clock_frame_at(follower, now);
        if (!expected || !got) {
            ++result.stopped;
        } else {
            const std::int64_t difference = std::abs(*got - *expected);
            result.largest = std::max(result.largest, difference);
            if (difference <= tolerance_frames) ++result.close;
        }
        std::this_thread::sleep_for(spacing);
    }
    return result;
}

}  // namespace test_support
