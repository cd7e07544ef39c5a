#pragma once
// EqRuntime: one running equaliser of the mixer (a track's or an output's), a cascade of up to
// 16 biquad sections in transposed direct form II, in f32, with filter state for two channel
// slots. A changed chain replaces the old one without a click: both filters run and their
// outputs are crossfaded linearly over 2048 frames. A chain that arrives during a crossfade
// either replaces the incoming chain in place (same section count) or is parked until the
// crossfade ends. Fixed size, no owned memory: copied by value, never allocates.
#include <array>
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
void begin_eq_frame(EqRuntime& runtime) noexcept;
float run_eq_sample(EqRuntime& runtime, unsigned slot, float x) noexcept;

}  // namespace tolvane::engine::playback
