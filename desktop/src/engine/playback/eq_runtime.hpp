#pragma once
// EqRuntime: one running equaliser of the mixer (a track's or an output's), a cascade of up to
// 16 biquad sections in transposed direct form II, in f32, with filter state for two channel
// slots. A changed chain replaces the old one without a click: both filters run and their
// outputs are crossfaded linearly over 2048 frames. A chain that arrives during a crossfade
// either replaces the incoming chain in place (same section count) or is parked until the
// crossfade ends. Fixed size, no owned memory: copied by value, never allocates.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "engine/eq.hpp"

namespace tolvane::engine::playback {

inline constexpr std::uint32_t eq_crossfade_frames = 2048;

struct EqFilter {
    // [slot][section] = {s1, s2}
    std::array<std::array<std::array<float, 2>, EqChain::max_sections>, 2> state{};
    EqChain chain{};
};

struct EqRuntime {
    std::optional<EqChain> parked;
    EqFilter active;
    EqFilter fading;
    std::uint32_t crossfade_left = 0;
};

EqRuntime new_eq_runtime() noexcept;
// All 16 sections compared coefficient by coefficient (a NaN equals nothing) and the counts.
bool eq_chains_equal(const EqChain& a, const EqChain& b) noexcept;
void install_eq_chain(EqRuntime& runtime, const EqChain& chain) noexcept;
bool eq_runtime_is_active(const EqRuntime& runtime) noexcept;
// Once per frame, before the frame's samples, for all slots of the runtime.
inline void begin_eq_frame(EqRuntime& runtime) noexcept;
inline float run_eq_sample(EqRuntime& runtime, unsigned slot, float x) noexcept;
// run_eq_sample on slot 0 with x0 and slot 1 with x1 (the same values, computed side by side).
inline void run_eq_pair(EqRuntime& runtime, float& x0, float& x1) noexcept;

// n frames in place, each begun with begin_eq_frame: slot 0 only (x1 null) or slots 0 and 1.
// The same values as the per-frame calls; a steady filter keeps its state in registers.
void run_eq_block(EqRuntime& runtime, float* x0, float* x1, std::size_t n) noexcept;

namespace detail {

void promote_parked_chain(EqRuntime& runtime) noexcept;

inline float flush_tiny(float s) noexcept { return std::fabs(s) < 1e-20f ? 0.0f : s; }

// One transposed direct form II section on one slot's state. The old s2 is added before the
// feedback term is subtracted: the state's frame-to-frame dependency chain is then one add, one
// multiply and one subtract long (run_steady in eq_runtime.cpp does the same operations).
inline float run_section(const EqSection& c, std::array<float, 2>& st, float x) noexcept {
    const float y = c.b0 * x + st[0];
    const float s1 = (c.b1 * x + st[1]) - c.a1 * y;
    const float s2 = c.b2 * x - c.a2 * y;
    st[0] = flush_tiny(s1);
    st[1] = flush_tiny(s2);
    return y;
}

// The filter's sections on one slot; a non-finite result clears that slot's state.
inline float run_filter(EqFilter& filter, unsigned slot, float x) noexcept {
    auto& state = filter.state[slot];
    float y = x;
    for (std::uint32_t i = 0; i < filter.chain.count; ++i) y = run_section(filter.chain.sections[i], state[i], y);
    if (!std::isfinite(y)) {
        state = {};
        y = 0.0f;
    }
    return y;
}

inline void run_filter_pair(EqFilter& filter, float& x0, float& x1) noexcept {
    auto& s0 = filter.state[0];
    auto& s1 = filter.state[1];
    float y0 = x0;
    float y1 = x1;
    for (std::uint32_t i = 0; i < filter.chain.count; ++i) {
        const EqSection& c = filter.chain.sections[i];
        y0 = run_section(c, s0[i], y0);
        y1 = run_section(c, s1[i], y1);
    }
    if (!std::isfinite(y0)) {
        s0 = {};
        y0 = 0.0f;
    }
    if (!std::isfinite(y1)) {
        s1 = {};
        y1 = 0.0f;
    }
    x0 = y0;
    x1 = y1;
}

inline float crossfade(const EqRuntime& runtime, float y_new, float y_old) noexcept {
    return y_new + (static_cast<float>(runtime.crossfade_left) * 0.00048828125f) * (y_old - y_new);
}

}  // namespace detail

inline void begin_eq_frame(EqRuntime& runtime) noexcept {
    if (runtime.crossfade_left == 0) return;
    if (--runtime.crossfade_left != 0) return;
    detail::promote_parked_chain(runtime);
}

inline float run_eq_sample(EqRuntime& runtime, unsigned slot, float x) noexcept {
    const float y_new = detail::run_filter(runtime.active, slot, x);
    if (runtime.crossfade_left == 0) return y_new;
    return detail::crossfade(runtime, y_new, detail::run_filter(runtime.fading, slot, x));
}

inline void run_eq_pair(EqRuntime& runtime, float& x0, float& x1) noexcept {
    if (runtime.crossfade_left == 0) {
        detail::run_filter_pair(runtime.active, x0, x1);
        return;
    }
    float n0 = x0, n1 = x1;
    detail::run_filter_pair(runtime.active, n0, n1);
    detail::run_filter_pair(runtime.fading, x0, x1);
    x0 = detail::crossfade(runtime, n0, x0);
    x1 = detail::crossfade(runtime, n1, x1);
}

}  // namespace tolvane::engine::playback
