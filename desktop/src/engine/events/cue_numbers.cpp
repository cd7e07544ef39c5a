#include "engine/events/cue_numbers.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

namespace tolvane::engine {
namespace {

struct Published {
    std::mutex mutex;
    std::optional<std::vector<std::uint32_t>> numbers;  // sorted, without repeats
};

Published& published() {
    static Published p;
    return p;
}

}  // namespace

void publish_show_cue_numbers(std::vector<std::uint32_t> numbers) {
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::optional<std::vector<std::uint32_t>> replaced;  // freed after the lock
    Published& p = published();
    const std::scoped_lock lock(p.mutex);
    replaced = std::exchange(p.numbers, std::move(numbers));
}

void forget_show_cue_numbers() {
    Published& p = published();
    const std::scoped_lock lock(p.mutex);
    p.numbers.reset();
}

bool show_has_cue_number(std::uint32_t number) {
    Published& p = published();
    const std::scoped_lock lock(p.mutex);
    return !p.numbers || std::binary_search(p.numbers->begin(), p.numbers->end(), number);
}

}  // namespace tolvane::engine
