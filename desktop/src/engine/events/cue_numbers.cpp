/*
 * Holds the show's cue numbers and the playing ones in one process-wide state behind a single
 * mutex, and answers membership questions from it. Publishing sorts before taking the lock and
 * then swaps the list in, so readers wait for little more than an exchange. Plays being set up are
 * counted beside the playing list, which keeps a cue stoppable from the start of its set-up until
 * the first publication after it.
 */
#include "engine/events/cue_numbers.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace tolvane::engine {
namespace {

// Sorted, without repeats.
using Numbers = std::vector<std::uint32_t>;

Numbers sorted(Numbers numbers) {
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

struct Published {
    std::mutex mutex;
    std::optional<Numbers> numbers;
    std::optional<Numbers> playing;
    std::map<std::uint32_t, std::size_t> starting;  // number -> plays being set up
    std::set<std::uint32_t> started;                // set up since the last publication of `playing`
};

Published& published() {
    static Published p;
    return p;
}

// Binary search needs ascending order; both publish functions ensure it through sorted().
bool contains(const Numbers& numbers, std::uint32_t number) {
    return std::binary_search(numbers.begin(), numbers.end(), number);
}

}  // namespace

void publish_show_cue_numbers(std::vector<std::uint32_t> numbers) {
    numbers = sorted(std::move(numbers));
    std::optional<Numbers> replaced;  // freed after the lock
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
    return !p.numbers || contains(*p.numbers, number);
}

void publish_playing_cue_numbers(std::vector<std::uint32_t> numbers) {
    numbers = sorted(std::move(numbers));
    std::optional<Numbers> replaced;
    std::set<std::uint32_t> started;
    Published& p = published();
    const std::scoped_lock lock(p.mutex);
    replaced = std::exchange(p.playing, std::move(numbers));
    // The new list now speaks for plays already set up, while `starting` is left alone: a play
    // still being set up outlasts the publication. Both old containers are freed after the lock,
    // being declared before it.
    started = std::exchange(p.started, {});
}

void forget_playing_cue_numbers() {
    Published& p = published();
    const std::scoped_lock lock(p.mutex);
    p.playing.reset();
    p.started.clear();
}

bool cue_number_may_be_playing(std::uint32_t number) {
    Published& p = published();
    const std::scoped_lock lock(p.mutex);
    return !p.playing || contains(*p.playing, number) || p.starting.contains(number) || p.started.contains(number);
}

bool any_cue_may_be_playing() {
    Published& p = published();
    const std::scoped_lock lock(p.mutex);
    return !p.playing || !p.playing->empty() || !p.starting.empty() || !p.started.empty();
}

StartingCue::StartingCue(std::uint32_t number) : number_(number) {
    Published& p = published();
    const std::scoped_lock lock(p.mutex);
    // A missing number starts at 0. Two plays of cue 7 set up together make 2; the first to end
    // leaves 1, so the entry stays.
    ++p.starting[number_];
}

StartingCue::~StartingCue() {
    Published& p = published();
    const std::scoped_lock lock(p.mutex);
    const auto it = p.starting.find(number_);
    if (it != p.starting.end() && --it->second == 0) p.starting.erase(it);
    // Same lock as the removal above, so no reader finds the cue in neither set.
    p.started.insert(number_);
}

}  // namespace tolvane::engine
