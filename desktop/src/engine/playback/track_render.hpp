#pragma once
// The per-track step of a block: reads the track's frames from its ring, applies the de-click
// ramp, fades, stop fade, volume slew and envelope, runs the track's EQ, lays the channels onto
// its output (fold-down to mono, a mono source on both channels of a pair, or the first two
// source channels), adds into the destination buffer, keeps the track on time through ring
// underruns and marks it finished when it ends.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/playback/eq_tap.hpp"
#include "engine/playback/multiplex_command.hpp"

namespace tolvane::engine::playback {

// Hands objects to the retire queue, or to the backlog when the queue is full.
struct Retirer {
    RetireQueue& queue;
    std::vector<RetiredObject>& backlog;

    // GCC 12 warns at -O2 and above that the moves of the variant read a vector alternative's
    // pointers uninitialized; only the alternative its index names is read, and a refused
    // push leaves `retired` whole, so the report is false and silenced here only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    template <class T>
    void operator()(T&& object) {
        RetiredObject retired(std::forward<T>(object));
        if (!queue.try_push(std::move(retired))) backlog.push_back(std::move(retired));
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
};

struct TrackBlock {
    std::uint64_t frames = 0;       // F
    std::uint64_t block_start = 0;  // sample clock at the block's first frame
    std::span<float> destination;   // interleaved, device_channels per frame
    std::uint64_t device_channels = 1;
    std::uint32_t sample_rate = 0;
    const EqTap* tap = nullptr;  // the multiplex's tap, if any
    std::span<float> tap_pre;
    std::span<float> tap_post;
    std::vector<float>* gains = nullptr;           // scratch, grown to the block when needed
    std::vector<float>* envelope_gains = nullptr;  // scratch
    std::vector<float>* eq_left = nullptr;         // scratch
    std::vector<float>* eq_right = nullptr;        // scratch
};

// Returns true when the track is a source of the block's track tap.
bool render_track(TrackPlayer& player, const TrackBlock& block, Retirer& retire);

// Frames of a stop fade of `secs` + `nanos` at `sample_rate`: at least 1, saturating.
std::uint64_t stop_fade_frames(std::uint64_t secs, std::uint32_t nanos, std::uint32_t sample_rate) noexcept;

}  // namespace tolvane::engine::playback
