#include "engine/playback/eq_runtime.hpp"

#include <bit>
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
// Two slots run side by side in the lanes of one vector: the same f32 operations in the same
// order as one slot at a time, so the same values.
typedef float f32x4 __attribute__((vector_size(16)));
typedef std::int32_t i32x4 __attribute__((vector_size(16)));
typedef std::int64_t i64x2 __attribute__((vector_size(16)));

// Lane moves, spelled for both compilers (g++ names them __builtin_shuffle, clang
// __builtin_shufflevector).
template <class V>
inline V low_pair_twice(V v) {  // {v0, v1, v0, v1}
#if defined(__clang__)
    return __builtin_shufflevector(v, v, 0, 1, 0, 1);
#else
    return __builtin_shuffle(v, i32x4{0, 1, 0, 1});
#endif
}
inline f32x4 high_pair_then(f32x4 v, f32x4 w) {  // {v2, v3, w0, w1}
#if defined(__clang__)
    return __builtin_shufflevector(v, w, 2, 3, 4, 5);
#else
    return __builtin_shuffle(v, w, i32x4{2, 3, 4, 5});
#endif
}

// The magnitude compared as an integer: a non-negative float orders like its bit pattern, and
// integer compares are shorter than float ones on the state's dependency chain. NaN patterns lie
// above every finite one, so NaN is kept, as in flush_tiny.
inline f32x4 flush_tiny4(f32x4 v) noexcept {
    constexpr std::int32_t tiny_bits = std::bit_cast<std::int32_t>(1e-20f);
    const i32x4 bits = reinterpret_cast<i32x4>(v);
    const i32x4 tiny = (bits & 0x7fffffff) < tiny_bits;
    return reinterpret_cast<f32x4>(bits & ~tiny);
}

// Lanes of a section's state vector: {s1 slot 0, s1 slot 1, s2 slot 0, s2 slot 1}, so the state
// of four sections stays in registers.
template <std::uint32_t N, bool Pair>
void run_steady(EqFilter& filter, float* x0, float* x1, std::size_t n) noexcept {
    f32x4 b0[N], b12[N], a12[N], st[N];
    for (std::uint32_t i = 0; i < N; ++i) {
        const EqSection& c = filter.chain.sections[i];
        b0[i] = f32x4{c.b0, c.b0, c.b0, c.b0};
        b12[i] = f32x4{c.b1, c.b1, c.b2, c.b2};
        a12[i] = f32x4{c.a1, c.a1, c.a2, c.a2};
        st[i] = f32x4{filter.state[0][i][0], Pair ? filter.state[1][i][0] : 0.0f, filter.state[0][i][1],
                      Pair ? filter.state[1][i][1] : 0.0f};
    }
    const f32x4 zero{};
    for (std::size_t j = 0; j < n; ++j) {
        f32x4 y{x0[j], Pair ? x1[j] : 0.0f, x0[j], Pair ? x1[j] : 0.0f};
        for (std::uint32_t i = 0; i < N; ++i) {
            const f32x4 out = b0[i] * y + st[i];  // lanes 0 and 1: b0 x + s1
            const f32x4 outs = low_pair_twice(out);
            const f32x4 s2_then_zero = high_pair_then(st[i], zero);
            // lanes 0, 1: (b1 x + s2) - a1 y; lanes 2, 3: (b2 x + 0) - a2 y, the + 0 making no
            // difference after the flush below: it only turns -0 into +0, as the flush does anyway
            st[i] = flush_tiny4((b12[i] * y + s2_then_zero) - a12[i] * outs);
            y = outs;
        }
        // Whole-vector operations only (no lane writes), so the state stays in registers.
        const i32x4 bad = (y - y) != zero;  // y - y is NaN for an infinite or NaN lane
        if (reinterpret_cast<i64x2>(bad)[0] != 0) {  // lanes 0 and 1 (lane 1 is 0 without Pair)
            const i32x4 keep = ~low_pair_twice(bad);
            for (std::uint32_t i = 0; i < N; ++i) st[i] = reinterpret_cast<f32x4>(reinterpret_cast<i32x4>(st[i]) & keep);
            y = reinterpret_cast<f32x4>(reinterpret_cast<i32x4>(y) & keep);
        }
        x0[j] = y[0];
        if constexpr (Pair) x1[j] = y[1];
    }
    for (std::uint32_t i = 0; i < N; ++i) {
        filter.state[0][i] = {st[i][0], st[i][2]};
        if constexpr (Pair) filter.state[1][i] = {st[i][1], st[i][3]};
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
