#pragma once
// A cue with `shuffleafterplay` moves the tracks that had started behind those that had not when
// it is stopped, each group keeping its order. The store's `reorder_after_play` writes the list
// this gives.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/cue.hpp"
#include "engine/playback/live_playback.hpp"

namespace tolvane::engine::playback {

// The cue's new track list, or none when nothing changes (no flag, a one-track preview, nothing
// started). `now_ms`: wall clock, milliseconds since 1970.
std::optional<std::vector<Track>> after_play_order(const Cue& cue, const LiveCue& entry, std::int64_t now_ms);

}  // namespace tolvane::engine::playback
