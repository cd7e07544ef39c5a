#pragma once
// SampleRing: the bounded single-producer single-consumer ring of f32 samples.
//
// It carries a track's decoded audio from its feeder thread (producer) to the mixer (consumer),
// and the EQ analysis tap's signal from the mixer (producer) to the EQ window (consumer).
// `capacity` is a power of two; stream sample k lives at index k & `mask`. `written` and `read`
// are running counts: the ring holds `written` - `read` samples and has room for `capacity` -
// (`written` - `read`) more. Only the producer advances `written` (after storing the samples,
// release), only the consumer advances `read` (after reading them, release).
//
// Track rings also carry the underrun counters that the mixer raises and the feeder reports
// (`episodes`, `missed_samples`), `producer_done` (set by the producer after its last write) and
// `abandoned` (set by the consumer side when the track is gone; the producer then stops).
//
// Exactly one thread may produce into a ring at a time. The mixer's tap enforces this with
// EqTap's producer claim (engine/playback/eq_tap.hpp).
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>

namespace tolvane::engine::playback {

struct SampleRing {
    // Rounds `requested` up to a power of two, at least 2. The samples are left unwritten: readers
    // never look past `written`, and clearing a track's ring (seconds of audio) would cost the
    // opening of every GO a pass over memory it then overwrites.
    explicit SampleRing(std::uint64_t requested)
        : capacity(std::bit_ceil(std::max<std::uint64_t>(requested, 2))),
          mask(capacity - 1),
          samples(std::make_unique_for_overwrite<float[]>(capacity)) {}
    SampleRing(const SampleRing&) = delete;
    SampleRing& operator=(const SampleRing&) = delete;

    const std::uint64_t capacity;
    const std::uint64_t mask;
    const std::unique_ptr<float[]> samples;
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> read{0};
    std::atomic<std::uint64_t> episodes{0};
    std::atomic<std::uint64_t> missed_samples{0};
    std::atomic<bool> producer_done{false};
    std::atomic<bool> abandoned{false};

    float at(std::uint64_t k) const noexcept { return samples[k & mask]; }

    // Producer: room left now.
    std::uint64_t free_space() const noexcept {
        return capacity - (written.load(std::memory_order_relaxed) - read.load(std::memory_order_acquire));
    }

    // Producer: stores as many of `values` as fit, publishes them, and returns how many.
    std::uint64_t push(std::span<const float> values) noexcept {
        const std::uint64_t w = written.load(std::memory_order_relaxed);
        const std::uint64_t room = capacity - (w - read.load(std::memory_order_acquire));
        const std::uint64_t n = std::min<std::uint64_t>(values.size(), room);
        for (std::uint64_t i = 0; i < n; ++i) samples[(w + i) & mask] = values[i];
        written.store(w + n, std::memory_order_release);
        return n;
    }

    // Consumer: samples ready now.
    std::uint64_t available() const noexcept {
        return written.load(std::memory_order_acquire) - read.load(std::memory_order_relaxed);
    }

    // Consumer: copies up to out.size() samples out, releases their room, returns how many.
    std::uint64_t pop(std::span<float> out) noexcept {
        const std::uint64_t r = read.load(std::memory_order_relaxed);
        const std::uint64_t n = std::min<std::uint64_t>(out.size(), written.load(std::memory_order_acquire) - r);
        for (std::uint64_t i = 0; i < n; ++i) out[i] = samples[(r + i) & mask];
        read.store(r + n, std::memory_order_release);
        return n;
    }
};

}  // namespace tolvane::engine::playback
