#pragma once
// A table of short names (a record's field keys, an enumeration's stored names) placed when
// compiled, each in a slot of its own: a name is hashed from its length, three of its characters
// and one flag (which tell apart the names of every table the readers keep), with a multiplier
// tried until no two names share a slot. Finding a name then costs a few operations and one
// comparison with the name in its slot.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvane::engine::project {

// `name` must not be empty.
constexpr std::uint32_t name_hash(std::uint32_t seed, bool flag, std::string_view name) noexcept {
    const auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(name[i])); };
    const std::uint32_t mixed = static_cast<std::uint32_t>(name.size()) ^ (at(0) << 6) ^ (at(name.size() / 2) << 13) ^
                                (at(name.size() - 1) << 20) ^ (flag ? 1u << 28 : 0u);
    return (mixed * seed) >> 16;
}

inline constexpr std::uint8_t no_name = 255;

template <std::size_t N>
struct NameSlots {
    // Four slots a name: a seed without collisions is found after a few tries.
    static constexpr std::size_t size = std::bit_ceil(4 * N);
    std::uint32_t seed = 0;
    std::array<std::uint8_t, size> index{};  // the name's number in each slot, or no_name

    // The number of the name in the slot of `name` (no_name for none): `name` is that name only
    // if the two are the same. `name` must not be empty.
    constexpr std::uint8_t at(bool flag, std::string_view name) const noexcept {
        return index[name_hash(seed, flag, name) & (size - 1)];
    }
};

// Places `names` (none empty), each with its flag. Compiling fails when no seed separates them.
template <std::size_t N>
consteval NameSlots<N> place_names(const std::array<std::string_view, N>& names, const std::array<bool, N>& flags = {}) {
    static_assert(N < no_name, "name numbers are kept in bytes");
    for (std::uint32_t seed = 0x9E3779B1u; seed < 0x9E3779B1u + 200'000; seed += 2) {
        NameSlots<N> slots;
        slots.seed = seed;
        slots.index.fill(no_name);
        bool collided = false;
        for (std::size_t i = 0; i < N && !collided; ++i) {
            if (names[i].empty()) throw "an empty name has no slot";
            auto& slot = slots.index[name_hash(seed, flags[i], names[i]) & (slots.size - 1)];
            collided = slot != no_name;
            slot = static_cast<std::uint8_t>(i);
        }
        if (!collided) return slots;
    }
    throw "no seed places every name in a slot of its own";
}

}  // namespace tolvane::engine::project
