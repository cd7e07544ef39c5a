#pragma once
// An OSC bundle as a peer sends it, for tests of the OSC readers: "#bundle", the immediate time
// tag, then each element with its big-endian size.
#include <cstdint>
#include <vector>

namespace test_support {

inline std::vector<std::uint8_t> osc_bundle(const std::vector<std::vector<std::uint8_t>>& elements) {
    std::vector<std::uint8_t> out{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const auto& e : elements) {
        const auto n = static_cast<std::uint32_t>(e.size());
        out.insert(out.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                               static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

}  // namespace test_support
