#include "engine/playback/eq_runtime.hpp"

#include <cmath>

namespace tolvane::engine::playback {
namespace {

// Runs the filter's sections on one slot; a non-finite result clears that slot's state.
float run_filter(EqFilter& filter, unsigned slot, float x) noexcept {
    auto& state = filter.state[slot];
    float y = x;
    const std::uint32_t count = filter.chain.count;
    for (std::uint32_t i = 0; i < count; ++i) {
        const EqSection& c = filter.chain.sections[i];
        float& s1 = state[i][0];
        float& s2 = state[i][1];
        const float in = y;
        y = c.b0 * in + s1;
        s1 = c.b1 * in - c.a1 * y + s2;
        s2 = c.b2 * in - c.a2 * y;
        if (std::fabs(s1) < 1e-20f) s1 = 0.0f;
        if (std::fabs(s2) < 1e-20f) s2 = 0.0f;
    }
    if (!std::isfinite(y)) {
        state = {};
        y = 0.0f;
    }
    return y;
}

void start_crossfade(EqRuntime& runtime, const EqChain& chain) noexcept {
    runtime.fading = runtime.active;
    runtime.active.chain = chain;
    runtime.active.state = {};
    runtime.crossfade_left = eq_crossfade_frames;
}

}  // namespace

EqRuntime new_eq_runtime() noexcept { return EqRuntime{}; }

bool eq_chains_equal(const EqChain& a, const EqChain& b) noexcept {
    if (a.count != b.count) return false;
    for (std::size_t i = 0; i < EqChain::max_sections; ++i) {
        const EqSection& x = a.sections[i];
        const EqSection& y = b.sections[i];
        if (!(x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2)) return false;
    }
    return true;
}

void install_eq_chain(EqRuntime& runtime, const EqChain& chain) noexcept {
    if (runtime.crossfade_left != 0) {
        if (chain.count == runtime.active.chain.count) {
            runtime.active.chain = chain;
            runtime.parked.reset();
        } else {
            runtime.parked = chain;
        }
        return;
    }
    if (eq_chains_equal(chain, runtime.active.chain)) return;
    start_crossfade(runtime, chain);
}

bool eq_runtime_is_active(const EqRuntime& runtime) noexcept {
    return runtime.active.chain.count != 0 || runtime.crossfade_left != 0;
}

void begin_eq_frame(EqRuntime& runtime) noexcept {
    if (runtime.crossfade_left == 0) return;
    if (--runtime.crossfade_left != 0) return;
    std::optional<EqChain> parked = runtime.parked;
    runtime.parked.reset();
    if (parked && !eq_chains_equal(*parked, runtime.active.chain)) start_crossfade(runtime, *parked);
}

float run_eq_sample(EqRuntime& runtime, unsigned slot, float x) noexcept {
    const float y_new = run_filter(runtime.active, slot, x);
    if (runtime.crossfade_left == 0) return y_new;
    const float y_old = run_filter(runtime.fading, slot, x);
    return y_new + (static_cast<float>(runtime.crossfade_left) * 0.00048828125f) * (y_old - y_new);
}

}  // namespace tolvane::engine::playback
