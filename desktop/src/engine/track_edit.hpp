#pragma once
// Store-free editing of a cue's tracks: new tracks of each kind with their starting values,
// shuffling (with an injectable random source), the index arithmetic of moving selected rows,
// the next free marker id of a cue, and the tag test of a track.
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/cue.hpp"
#include "engine/output.hpp"
#include "engine/tracks/track.hpp"

namespace tolvane::engine {

// Starting values: fresh id, AfterPreviousWithDelay, no delay, marker or tags.
Track new_audio_track(const std::string& default_output);
Track new_control_track();
Track new_go_track(const std::string& cue_id);
Track new_click_track(const std::string& default_output);

// Uniform integer in [lo, hi] (both inclusive, lo <= hi).
using UniformIndex = std::function<std::uint64_t(std::uint64_t lo, std::uint64_t hi)>;
// The process's source: a per-thread generator seeded from the system's random source.
std::uint64_t thread_random_index(std::uint64_t lo, std::uint64_t hi);

// New random order: the first track comes from the old second half, the rest are shuffled
// uniformly; then sync-click references that now point forward are dropped.
void shuffle_cue_tracks(std::vector<Track>& tracks, const UniformIndex& random = thread_random_index);

struct SelectionMove {
    std::uint64_t block_start = 0;
    std::uint64_t new_index = 0;
    friend bool operator==(const SelectionMove&, const SelectionMove&) = default;
};
// Where `row` ends up when the selected rows move as one block from `from` to `to`.
SelectionMove selection_move_index(std::uint64_t row_count, std::span<const std::uint64_t> selection,
                                   std::uint64_t from, std::uint64_t to, std::uint64_t row) noexcept;

// The rows at `rows` (ascending, each inside `items`) taken out and put back, in their order, as
// one block at `at` of the remaining rows (at most their count): the block start of
// selection_move_index. A single row moved from f to t is rows {f} at t.
template <class T>
void move_rows(std::vector<T>& items, std::span<const std::uint64_t> rows, std::uint64_t at) {
    std::vector<T> block;
    std::vector<T> rest;
    block.reserve(rows.size());
    rest.reserve(items.size() - rows.size());
    auto next = rows.begin();
    for (std::uint64_t i = 0; i < items.size(); ++i) {
        if (next != rows.end() && *next == i) {
            block.push_back(std::move(items[i]));
            ++next;
        } else {
            rest.push_back(std::move(items[i]));
        }
    }
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(block.begin()),
                std::make_move_iterator(block.end()));
    items = std::move(rest);
}

// Marker ids are stored as int32 bit patterns of the file's unsigned 32-bit values.
inline std::uint32_t marker_number(std::int32_t id) noexcept { return static_cast<std::uint32_t>(id); }
inline std::int32_t marker_id_value(std::uint32_t number) noexcept { return static_cast<std::int32_t>(number); }

// One above the largest marker id and marker reference of the cue's tracks (their markers and
// sync markers, every track's trigger marker, click end markers), compared as unsigned; 1 for a
// cue without any. None when the largest is already 4294967295: no id above it is free.
std::optional<std::uint32_t> next_marker_id(const Cue& cue) noexcept;

// True when the project has a tag with this id whose `active` equals `requires_active`.
bool track_tag_condition(std::span<const Tag> tags, std::string_view tag_id, bool requires_active) noexcept;
// True when every tag condition of the track holds (checked in order, first failure wins).
bool track_tags_allow(const Track& track, std::span<const Tag> tags) noexcept;

}  // namespace tolvane::engine
