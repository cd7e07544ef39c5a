/*
 * Computes a keyed 64-bit hash over a byte span, with the round counts chosen by the caller. The
 * key and four constants seed a four-word state, each 8-byte little-endian word is mixed in, and a
 * last word carrying the leftover bytes and the length is absorbed before the closing rounds.
 */
#include "engine/analytics/siphash.hpp"

#include <bit>

namespace tolvane::engine::analytics {

namespace {

// Assembling the value byte by byte makes the result independent of the host's byte order and of
// the alignment of p; eight bytes must be readable there.
std::uint64_t load_le64(const std::uint8_t* p) noexcept {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round() noexcept {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    void rounds(int count) noexcept {
        for (int i = 0; i < count; ++i) round();
    }
};

}  // namespace

std::uint64_t siphash(std::span<const std::byte> data, const SipKey& key, int compression_rounds,
                      int finalization_rounds) noexcept {
    const std::uint64_t k0 = load_le64(key.data());
    const std::uint64_t k1 = load_le64(key.data() + 8);
    State s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
            k1 ^ 0x7465646279746573ull};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    const std::size_t length = data.size();
    const std::size_t whole = length - length % 8;
    for (std::size_t at = 0; at < whole; at += 8) {
        const std::uint64_t m = load_le64(bytes + at);
        s.v3 ^= m;
        s.rounds(compression_rounds);
        s.v0 ^= m;
    }
    // With 11 bytes, bytes 8 to 10 fill bits 0 to 23 and the top byte holds 11. At most seven
    // bytes are left over, so they never reach the length. A multiple of eight, zero included,
    // still absorbs this word.
    std::uint64_t last = static_cast<std::uint64_t>(length & 0xff) << 56;
    for (std::size_t i = 0; i < length % 8; ++i) last |= static_cast<std::uint64_t>(bytes[whole + i]) << (8 * i);
    s.v3 ^= last;
    s.rounds(compression_rounds);
    s.v0 ^= last;
    s.v2 ^= 0xff;
    s.rounds(finalization_rounds);
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace tolvane::engine::analytics
