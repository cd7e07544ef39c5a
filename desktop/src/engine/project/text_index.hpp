#pragma once
// Distinct texts numbered in the order they are first met, found through an open-addressing
// table of their numbers: no allocation per text (a hash set's node each costs more than the
// lookups for the tens of thousands of ids and paths of a large show). The texts are kept by
// reference: each must stay in place as long as the index is used.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::engine::project {

class TextIndex {
public:
    explicit TextIndex(std::size_t expected = 0) {
        texts_.reserve(expected);
        slots_.assign(std::bit_ceil(std::max<std::size_t>(2 * expected, 16)), empty);
    }

    // The number of `text` and whether it was met just now.
    std::pair<std::size_t, bool> insert(std::string_view text) {
        if (2 * (texts_.size() + 1) > slots_.size()) grow();
        for (std::size_t slot = first_slot(text);; slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot] == empty) {
                slots_[slot] = static_cast<std::uint32_t>(texts_.size());
                texts_.push_back(text);
                return {texts_.size() - 1, true};
            }
            if (texts_[slots_[slot]] == text) return {slots_[slot], false};
        }
    }

    std::optional<std::size_t> find(std::string_view text) const {
        for (std::size_t slot = first_slot(text);; slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot] == empty) return std::nullopt;
            if (texts_[slots_[slot]] == text) return slots_[slot];
        }
    }

    std::size_t size() const noexcept { return texts_.size(); }
    std::string_view operator[](std::size_t number) const noexcept { return texts_[number]; }

private:
    static constexpr auto empty = std::numeric_limits<std::uint32_t>::max();

    std::size_t first_slot(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text) & (slots_.size() - 1);
    }

    void grow() {
        slots_.assign(2 * slots_.size(), empty);
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            std::size_t slot = first_slot(texts_[i]);
            while (slots_[slot] != empty) slot = (slot + 1) & (slots_.size() - 1);
            slots_[slot] = static_cast<std::uint32_t>(i);
        }
    }

    std::vector<std::string_view> texts_;
    std::vector<std::uint32_t> slots_;
};

}  // namespace tolvane::engine::project
