#pragma once
// How the parts that show the selected track (creation buttons, zoom group,
// "Track" panel, waveform area) reach the window's cue and that track. A render
// finds the cue by id without reading the whole cue list (the root depends on
// it already) and subscribes only to the `selected_track` signal and the
// selected entry of the cue's track list, so a keystroke elsewhere in the show
// never renders them. Handlers find the cue and the track again by id at the
// moment they run. UI thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "reactive/store.hpp"
#include "ui/windows/edit_cue/edit_cue_state.hpp"

namespace tolvane::ui::windows::edit_cue {

// The cue's track list, found by id; `hint` is where the cue stood last time
// and is updated. None when the cue is gone. Does not subscribe.
std::optional<reactive::Lens<std::vector<engine::Track>>> edited_tracks(engine::state::AppStore& store,
                                                                        const std::string& cue_id, std::uint64_t& hint);

// The selected track of a render.
struct SelectedTrack {
    std::uint64_t cue_index = 0;
    std::uint64_t index = 0;  // in the cue's track list
    reactive::Lens<std::vector<engine::Track>> tracks;
    reactive::Lens<engine::Track> track;
};

// Reads `selected_track` and subscribes to that entry of the track list; none
// when the cue is gone or the index lies past the end (a track added there
// later renders the reader again).
std::optional<SelectedTrack> selected_track_for_render(const EditCueProps& props, std::uint64_t& hint);

// The track with this id in the window's cue, found again; none when either is gone.
struct FoundTrack {
    reactive::Lens<std::vector<engine::Track>> tracks;
    std::size_t index = 0;
    reactive::Lens<engine::Track> track() const { return tracks.at(index); }
};
std::optional<FoundTrack> track_by_id(engine::state::AppStore& store, const std::string& cue_id,
                                      const std::string& track_id);

// An audio track with analysis results: the waveform area and the zoom group
// show exactly then.
bool shows_waveform(const engine::Track& track) noexcept;

}  // namespace tolvane::ui::windows::edit_cue
