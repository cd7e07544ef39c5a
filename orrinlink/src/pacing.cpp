/*
 * Estimates a peer's sample clock from the arrival times of its ticks. pace_on_tick refuses
 * implausible ticks, follows the block period, and passes the least delayed tick of each closed
 * window to a straight-line fit of peer time against local time. peer_position_at and drift_ppm
 * read that fit and return nothing until it holds enough points. All state lives in the caller's
 * PaceState, and nothing here locks it.
 */
#include "orrinlink/pacing.hpp"

#include <algorithm>
#include <cmath>

namespace orrinlink {
namespace {

constexpr std::uint64_t ns_per_second = 1'000'000'000;
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t min_window_ns = 8'000'000;

// Compares against the room left above a, because a + b itself could wrap before the test.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept { return b > u64_max - a ? u64_max : a + b; }

std::uint64_t saturate_u64(UInt128 v) noexcept { return v > u64_max ? u64_max : static_cast<std::uint64_t>(v); }

// Rounds half away from zero into 64 bits: a non-number gives 0, a value out of range the
// nearest limit.
std::int64_t round_saturating(double v) noexcept {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    // The limit is 2^63, which a double holds exactly while the largest int64 does not; casting a
    // value at or above it would be undefined.
    if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// Adds as unsigned because signed overflow is undefined.
std::int64_t wrapping_add(std::int64_t a, std::int64_t b) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

void add_fit_sample(PaceState& s, std::uint64_t local, UInt128 peer) {
    const auto x = static_cast<std::int64_t>(local);
    const Int128 relative = static_cast<Int128>(peer) - static_cast<Int128>(x);
    DriftFit& fit = s.fit;
    if (fit.count == 0) {
        // The first sample becomes the base, so the fit works on small differences that a double
        // holds precisely.
        s.base_offset = static_cast<std::int64_t>(relative);
        drift_fit_push(fit, x, 0.0);
        return;
    }
    const double y = static_cast<double>(relative - s.base_offset);
    // With too few points there is no line worth judging against, so early samples enter
    // unchecked.
    if (fit.count < drift_fit_min_points) {
        drift_fit_push(fit, x, y);
        return;
    }
    const double r = y - fit.at(x);
    if (std::fabs(r) <= outlier_threshold_ns) {
        s.outlier_count = 0;
        drift_fit_push(fit, x, y);
        return;
    }
    // A held sample must agree with the first one held; one that does not starts a new run, so
    // scattered outliers do not move the base.
    if (s.outlier_count == 0 || std::fabs(r - s.outliers[0].residual) > outlier_threshold_ns) {
        s.outliers[0] = {x, r};
        s.outlier_count = 1;
        return;
    }
    s.outliers[s.outlier_count++] = {x, r};
    if (s.outlier_count < s.outliers.size()) return;
    // Three held samples agree: the peer's clock stepped. Move the base by their mean and let them
    // into the fit as if the step had always been there.
    const std::int64_t shift =
        round_saturating((s.outliers[0].residual + s.outliers[1].residual + s.outliers[2].residual) / 3.0);
    s.base_offset = wrapping_add(s.base_offset, shift);
    // Clears the count but not the array, which the loop below still reads. Residuals of 10, 11
    // and 12 ms give a shift of 11 ms and enter as -1, 0 and +1 ms from the line as fitted at that
    // moment.
    s.outlier_count = 0;
    for (const auto& held : s.outliers)
        drift_fit_push(fit, held.x, fit.at(held.x) + held.residual - static_cast<double>(shift));
}

}  // namespace

// Rounds up so that frames_in, which rounds down, gives the same frame back: at 48000, frame 1 is
// 20834 ns and returns as 1, while 20833 ns would return as 0.
UInt128 peer_time_ns(std::uint64_t frames, std::uint64_t rate) noexcept {
    rate = std::max<std::uint64_t>(rate, 1);
    const UInt128 scaled = static_cast<UInt128>(frames) * ns_per_second;
    return (scaled + rate - 1) / rate;
}

std::uint64_t frames_in(std::uint64_t nanoseconds, std::uint64_t rate) noexcept {
    return saturate_u64(static_cast<UInt128>(nanoseconds) * rate / ns_per_second);
}

// Overwrites the oldest point once the ring is full, then refits by least squares. x is measured
// from the newest point to keep the sums small, so the intercept is the line's value there: (0, 0)
// then (10, 5) gives slope 0.5 and intercept 5. A single point gives slope 0.
void drift_fit_push(DriftFit& fit, std::int64_t x, double y) noexcept {
    fit.points[fit.write] = {x, y};
    fit.write = (fit.write + 1) % drift_fit_capacity;
    fit.count = std::min(fit.count + 1, drift_fit_capacity);
    const auto n = static_cast<double>(fit.count);
    double mx = 0;
    double my = 0;
    for (std::size_t i = 0; i < fit.count; ++i) {
        mx += static_cast<double>(fit.points[i].x - x);
        my += fit.points[i].y;
    }
    mx /= n;
    my /= n;
    double sxx = 0;
    double sxy = 0;
    for (std::size_t i = 0; i < fit.count; ++i) {
        const double dx = static_cast<double>(fit.points[i].x - x) - mx;
        sxx += dx * dx;
        sxy += dx * (fit.points[i].y - my);
    }
    fit.slope = sxx > 0 ? sxy / sxx : 0.0;
    fit.x0 = x;
    fit.intercept = my - mx * fit.slope;
}

std::uint64_t move_to_grid(std::uint64_t line, std::uint64_t anchor, std::uint64_t period) noexcept {
    period = std::max<std::uint64_t>(period, 1);
    if (line < anchor) return line + (anchor - line) % period;
    const std::uint64_t steps = (line - anchor) / period + ((line - anchor) % period != 0 ? 1 : 0);
    return saturate_u64(static_cast<UInt128>(anchor) + static_cast<UInt128>(steps) * period);
}

void pace_on_tick(PaceState& s, std::uint64_t now, std::uint64_t position, std::uint64_t period) noexcept {
    if (period == 0) return;

    // Acceptance: the tick may not claim to be further on than the time since the last good
    // tick (plus 100 ms) explains.
    bool accepted = period <= u64_max - position;
    // The first accepted tick has no earlier one to be measured against, so just the overflow test
    // applies to it.
    if (accepted && s.line) {
        const std::uint64_t since = now > s.last_accept_time ? now - s.last_accept_time : 0;
        // At 48000, one second after the last good tick, the reach is the furthest tick end plus
        // 48000 plus 4800 frames. Jumps backwards pass.
        const std::uint64_t reach =
            saturating_add(saturating_add(frames_in(since, s.rate), s.max_tick_end), s.rate * 100 / 1000);
        accepted = position <= reach;
    }
    if (!accepted) {
        // Counts refusals in a row and stops at the limit rather than wrapping to zero.
        if (s.refused != std::numeric_limits<std::uint32_t>::max()) ++s.refused;
        return;
    }
    s.refused = 0;
    s.last_accept_time = now;
    const std::uint64_t end = position + period;

    // Period tracking: a new period is adopted after three ticks in a row, or at once when it is
    // more than four times the accepted one (the peer switched to much larger blocks).
    if (s.period == 0) {
        s.period = period;
        s.period_anchor = position;
    } else if (period == s.period) {
        s.candidate_count = 0;
    } else {
        if (period != s.candidate_period || s.candidate_count == 0) {
            s.candidate_period = period;
            // The new grid is anchored at the first tick of the run, not at the one that completes
            // it.
            s.candidate_anchor = position;
            s.candidate_count = 0;
        }
        ++s.candidate_count;
        // With 256 accepted, 1024 needs three ticks and 1025 is adopted at once. The product is
        // taken in 128 bits so that it cannot wrap.
        if (s.candidate_count >= 3 || static_cast<UInt128>(period) > static_cast<UInt128>(s.period) * 4) {
            s.period = s.candidate_period;
            s.period_anchor = s.candidate_anchor;
            s.candidate_count = 0;
            if (s.line) s.line = move_to_grid(*s.line, s.period_anchor, s.period);
        }
    }
    if (!s.line) s.line = end;
    s.max_tick_end = std::max(s.max_tick_end, end);

    // The earliest-arriving tick of each window is the one least delayed by the network.
    const UInt128 peer = peer_time_ns(position, s.rate);
    const Int128 offset = static_cast<Int128>(now) - static_cast<Int128>(peer);
    const UInt128 period_ns = peer_time_ns(s.period, s.rate);
    // At 48000, a period of 256 lasts 5,333,334 ns and gets the 8 ms minimum; 512 lasts 10,666,667
    // ns and gets four periods, 42,666,668 ns.
    const UInt128 length = period_ns <= min_window_ns ? min_window_ns : 4 * period_ns;
    const OffsetWindow fresh{now, offset, now, peer};
    if (!s.window) {
        s.window = fresh;
    } else if (static_cast<UInt128>(now) < s.window->start + length) {
        if (offset < s.window->smallest) s.window = OffsetWindow{s.window->start, offset, now, peer};
    } else {
        // A window closes when a tick arrives after its end; that tick opens the next window and
        // is not part of the sample.
        add_fit_sample(s, s.window->best_local, s.window->best_peer);
        s.window = fresh;
    }
}

std::optional<std::uint64_t> peer_position_at(const PaceState& s, std::uint64_t now) noexcept {
    if (s.fit.count < drift_fit_min_points) return std::nullopt;
    const auto x = static_cast<std::int64_t>(now);
    // Undoes the split made in add_fit_sample: local time plus base offset plus fitted remainder
    // is peer time.
    const std::int64_t correction = round_saturating(s.fit.at(x));
    const auto peer_ns = static_cast<std::uint64_t>(wrapping_add(wrapping_add(x, s.base_offset), correction));
    return saturate_u64(static_cast<UInt128>(peer_ns) * s.rate / ns_per_second);
}

std::optional<double> drift_ppm(const PaceState& s) noexcept {
    if (s.fit.count < drift_fit_min_points) return std::nullopt;
    // The slope is nanoseconds gained per local nanosecond, so 0.00001 reads as 10 ppm, positive
    // when the peer runs fast.
    return s.fit.slope * 1'000'000.0;
}

}  // namespace orrinlink
