#pragma once
// SipHash with the number of compression and finalisation rounds as parameters: the analysis
// cache names path entries with SipHash-1-3; the published vectors are for SipHash-2-4.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvane::engine::analytics {

using SipKey = std::array<std::uint8_t, 16>;

std::uint64_t siphash(std::span<const std::byte> data, const SipKey& key, int compression_rounds,
                      int finalization_rounds) noexcept;

}  // namespace tolvane::engine::analytics
