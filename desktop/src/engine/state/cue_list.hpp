#pragma once
// New cues, the clipboard and the reset of played marks: the store operations that add cues to
// the list, copy and paste with fresh identities, and clear the run-time flags. UI thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"

namespace tolvane::engine::state {

// The last handed-out cue number plus one (saturating), recorded in the project.
std::uint32_t next_cue_number(AppStore& store);
// The end of the active group (after its last cue), or the end of the list.
std::uint64_t append_index(AppStore& store);
// Right after the selected cue when it is shown under the active group, else append_index.
std::uint64_t insert_index_after_selection(AppStore& store);
// Inserts an empty cue ("New cue", the active group) at `index` (clamped to the end) and keeps
// the selection on the same cue; returns where the cue went. Does not select it.
std::uint64_t add_new_cue(AppStore& store, std::uint64_t index);
// The command that adds one empty cue: insert after the selection, select it, show its row.
void add_cue_command(AppStore& store);
std::vector<std::string> cue_ids_at(AppStore& store, const std::vector<std::uint64_t>& indices);
// Where the cue with this id stands. `hint`, where it stood when last seen, is looked at first:
// a request made for every cue of a large show then finds its cue without a pass over the list.
std::optional<std::uint64_t> cue_index_by_id(AppStore& store, const std::string& id,
                                             std::uint64_t hint = unknown_cue_index);
// Where the track with this id stands in `tracks`, `hint` looked at first as for cues.
std::optional<std::size_t> track_index_by_id(const std::vector<Track>& tracks, const std::string& id,
                                             std::uint64_t hint = unknown_cue_index);
// The first cue in list order with this number.
std::optional<std::uint64_t> cue_index_by_number(AppStore& store, std::uint32_t number);
// The id of the cue at `index`; none past the end of the list.
std::optional<std::string> cue_id_at(AppStore& store, std::uint64_t index);

void clipboard_copy(AppStore& store, std::optional<ClipboardContent> content);
void clipboard_copy_tracks(AppStore& store, std::vector<Track> tracks, std::string cue_id);
// A fresh copy with new cue and track ids (references among the pasted records follow them);
// none when the clipboard is empty. The stored content is unchanged.
std::optional<ClipboardContent> clipboard_paste(AppStore& store);
// The renewal on its own, for tests and callers that hold content already.
void renew_identities(ClipboardContent& content);

// Clears `finished` on every cue and `autoplay_ran` on every cue that is not playing.
void reset_played_cues(AppStore& store);

}  // namespace tolvane::engine::state
