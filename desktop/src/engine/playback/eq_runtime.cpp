#include "engine/playback/eq_runtime.hpp"

#include <cmath>
#include <utility>

namespace tolvane::engine::playback {
namespace {

void start_crossfade(EqRuntime& runtime, const EqChain& chain) noexcept {
    runtime.fading = runtime.active;
    runtime.active.chain = chain;
    runtime.active.state = {};
    runtime.crossfade_left = eq_crossfade_frames;
}

}  // namespace

void detail::promote_parked_chain(EqRuntime& runtime) noexcept {
    std::optional<EqChain> parked = runtime.parked;
    runtime.parked.reset();
    if (parked && !eq_chains_equal(*parked, runtime.active.chain)) start_crossfade(runtime, *parked);
}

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

namespace {

// A steady filter over a run of frames, its N sections unrolled with their state held locally.
template <std::uint32_t N, bool Pair>
void run_steady(EqFilter& filter, float* x0, float* x1, std::size_t n) noexcept {
    std::array<EqSection, N> c;
    for (std::uint32_t i = 0; i < N; ++i) c[i] = filter.chain.sections[i];
    std::array<std::array<float, 2>, N> s0;
    std::array<std::array<float, 2>, N> s1;
    for (std::uint32_t i = 0; i < N; ++i) {
        s0[i] = filter.state[0][i];
        if constexpr (Pair) s1[i] = filter.state[1][i];
    }
    for (std::size_t j = 0; j < n; ++j) {
        float y0 = x0[j];
        float y1 = Pair ? x1[j] : 0.0f;
        for (std::uint32_t i = 0; i < N; ++i) {
            y0 = detail::run_section(c[i], s0[i], y0);
            if constexpr (Pair) y1 = detail::run_section(c[i], s1[i], y1);
        }
        if (!std::isfinite(y0)) {
            s0 = {};
            y0 = 0.0f;
        }
        x0[j] = y0;
        if constexpr (Pair) {
            if (!std::isfinite(y1)) {
                s1 = {};
                y1 = 0.0f;
            }
            x1[j] = y1;
        }
    }
    for (std::uint32_t i = 0; i < N; ++i) {
        filter.state[0][i] = s0[i];
        if constexpr (Pair) filter.state[1][i] = s1[i];
    }
}

template <bool Pair, std::uint32_t... Ns>
void dispatch_steady(EqFilter& filter, float* x0, float* x1, std::size_t n,
                     std::integer_sequence<std::uint32_t, Ns...>) noexcept {
    ((filter.chain.count == Ns + 1 ? run_steady<Ns + 1, Pair>(filter, x0, x1, n) : void()), ...);
}

}  // namespace

void run_eq_block(EqRuntime& runtime, float* x0, float* x1, std::size_t n) noexcept {
    std::size_t j = 0;
    for (; j < n && runtime.crossfade_left != 0; ++j) {
        begin_eq_frame(runtime);
        if (x1 != nullptr) {
            run_eq_pair(runtime, x0[j], x1[j]);
        } else {
            x0[j] = run_eq_sample(runtime, 0, x0[j]);
        }
    }
    if (j == n) return;
    EqFilter& filter = runtime.active;
    if (filter.chain.count == 0) {
        // A flat filter passes values through, with the same non-finite rule.
        for (; j < n; ++j) {
            if (!std::isfinite(x0[j])) x0[j] = 0.0f;
            if (x1 != nullptr && !std::isfinite(x1[j])) x1[j] = 0.0f;
        }
        return;
    }
    using Counts = std::make_integer_sequence<std::uint32_t, EqChain::max_sections>;
    if (x1 != nullptr) {
        dispatch_steady<true>(filter, x0 + j, x1 + j, n - j, Counts{});
    } else {
        dispatch_steady<false>(filter, x0 + j, nullptr, n - j, Counts{});
    }
}

bool eq_runtime_is_active(const EqRuntime& runtime) noexcept {
    return runtime.active.chain.count != 0 || runtime.crossfade_left != 0;
}

}  // namespace tolvane::engine::playback
