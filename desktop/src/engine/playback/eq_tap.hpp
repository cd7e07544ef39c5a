#pragma once
// EqTap: the EQ window's analysis tap. The mixer copies the signal of one output or one track,
// before and after its EQ, into two sample rings (mono, one value per frame) that the EQ
// window reads.
//
// A SampleRing takes one producer only, but a tap can be installed on several multiplexes at
// once (a track tap names no device) and a track can sound on two of them (a backup twin in
// redundant mode). So a multiplex writes into the rings only while it holds the tap's producer
// claim: it takes the claim when it is free, keeps it while it has something to push, and gives
// it back in the first block in which it has nothing (and when it drops the tap). A second
// multiplex with the same source pushes nothing until then.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/playback/sample_ring.hpp"

namespace tolvane::engine::playback {

enum class EqTapTargetKind : std::uint32_t { Output = 0, Track = 1 };

inline constexpr std::uint64_t eq_tap_ring_values = 16384;

struct EqTap {
    EqTapTargetKind target_kind = EqTapTargetKind::Output;
    std::string target_id;
    std::shared_ptr<SampleRing> post;
    std::shared_ptr<SampleRing> pre;
    // The mixer token of the multiplex that writes the rings; 0 while nobody does.
    std::atomic<std::uint64_t> producer{0};
};

// Appends as many of `values` as the ring has room for; the rest is dropped.
inline void push_tap_values(SampleRing& ring, std::span<const float> values) noexcept { ring.push(values); }

// Takes (or keeps) the producer claim for `token`; false when another mixer holds it.
inline bool claim_eq_tap(EqTap& tap, std::uint64_t token) noexcept {
    std::uint64_t expected = 0;
    return tap.producer.compare_exchange_strong(expected, token, std::memory_order_acq_rel) || expected == token;
}

inline void release_eq_tap(EqTap& tap, std::uint64_t token) noexcept {
    std::uint64_t expected = token;
    tap.producer.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

}  // namespace tolvane::engine::playback
