#pragma once
// Tick pacing of one link session. The peer reports its playback clock with a `Tick` per block
// it consumes; PaceState turns those into what the sender renders by: which ticks are
// believable, the peer's block period and its grid, the furthest tick end, the line (where the
// next rendered block starts), and a 256-point least-squares fit of the peer's sample clock
// against link_clock_ns (the earliest-arriving tick of each short window is one point), whose
// slope is the drift.
//
// One owner at a time: the session-opening thread feeds it the first tick, then it moves by value
// into the sender thread. No lock. All positions are frames at the session's rate, all times
// link_clock_ns readings.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace orrinlink {

// Positions times 10^9 need more than 64 bits.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

inline constexpr std::size_t drift_fit_capacity = 256;
inline constexpr std::size_t drift_fit_min_points = 8;  // below this the fit reports nothing
inline constexpr double outlier_threshold_ns = 250'000.0;

struct DriftPoint {
    std::int64_t x = 0;  // local time
    double y = 0;        // (peer time - local time) - base_offset, nanoseconds
};

struct DriftFit {
    std::array<DriftPoint, drift_fit_capacity> points{};
    std::size_t write = 0;
    std::size_t count = 0;
    // The fitted line y(x) = intercept + slope * (x - x0), x0 being the newest point's x.
    std::int64_t x0 = 0;
    double intercept = 0;
    double slope = 0;

    double at(std::int64_t x) const noexcept { return intercept + slope * static_cast<double>(x - x0); }
};

// Adds a point (the ring keeps the newest 256) and refits, with every x taken relative to the
// newest so that the doubles stay small although the local times are large.
void drift_fit_push(DriftFit& fit, std::int64_t x, double y) noexcept;

struct OffsetWindow {
    std::uint64_t start = 0;
    Int128 smallest = 0;  // local time - peer time of the best tick so far
    std::uint64_t best_local = 0;
    UInt128 best_peer = 0;
};

struct OutlierCandidate {
    std::int64_t x = 0;
    double residual = 0;
};

struct PaceState {
    explicit PaceState(std::uint64_t sample_rate) noexcept : rate(sample_rate == 0 ? 1 : sample_rate) {}

    std::uint64_t rate = 1;
    std::uint64_t lead = 0;  // the owner writes it before offering each tick (capped at 2 x rate)
    std::optional<std::uint64_t> line;
    std::uint64_t period = 0;  // 0: none accepted yet
    std::uint64_t period_anchor = 0;
    std::uint64_t candidate_period = 0;
    std::uint64_t candidate_anchor = 0;
    std::uint32_t candidate_count = 0;
    std::uint64_t max_tick_end = 0;
    std::uint64_t last_accept_time = 0;
    std::uint32_t refused = 0;  // ticks refused in a row
    std::optional<OffsetWindow> window;
    std::int64_t base_offset = 0;
    DriftFit fit;
    std::array<OutlierCandidate, 3> outliers{};
    std::size_t outlier_count = 0;
    // The sender thread's own marks: its first block aligned, and its guard on how many blocks
    // it renders for one clock reading.
    bool aligned = false;
    std::uint64_t render_now = std::numeric_limits<std::uint64_t>::max();
    std::uint32_t render_count = 0;
};

// Offers one tick: its arrival time and its position and period (the caller has checked that the
// tick belongs to the session, is newer than the last, has a period from 1 to the session's max,
// and has set `lead`). A refused tick leaves `refused` non-zero.
void pace_on_tick(PaceState& state, std::uint64_t now, std::uint64_t position, std::uint64_t period) noexcept;

// The peer position the fit predicts at local time `now`; none below 8 fit points.
std::optional<std::uint64_t> peer_position_at(const PaceState& state, std::uint64_t now) noexcept;

// The fit's drift in parts per million; none below 8 fit points.
std::optional<double> drift_ppm(const PaceState& state) noexcept;

// The smallest anchor + k x period (k any integer) not below `line`; period at least 1.
std::uint64_t move_to_grid(std::uint64_t line, std::uint64_t anchor, std::uint64_t period) noexcept;

// Nanoseconds of `frames` at `rate`, rounded up; frames in `nanoseconds`, rounded down and
// saturating.
UInt128 peer_time_ns(std::uint64_t frames, std::uint64_t rate) noexcept;
std::uint64_t frames_in(std::uint64_t nanoseconds, std::uint64_t rate) noexcept;

}  // namespace orrinlink
