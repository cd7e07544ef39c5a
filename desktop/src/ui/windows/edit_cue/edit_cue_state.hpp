#pragma once
// What every part of the Edit Cue window is handed: the cue it edits, by id (looked up again on
// every render and in every handler, so a cue moved elsewhere keeps its window and a deleted one
// is never written), the store, the window's alert, and the window's own state, which lives as
// long as the window and is never stored in the project.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/services.hpp"
#include "reactive/signal.hpp"

namespace tolvane::ui::windows::edit_cue {

// The ids of the selected track and of the multi-selected tracks, kept beside the positions so
// that the same tracks stay selected when the list changes underneath.
struct TrackSelectionIds {
    std::string primary;
    std::vector<std::string> others;
    friend bool operator==(const TrackSelectionIds&, const TrackSelectionIds&) = default;
};

// One open-state flag per popup of the cue settings toolbar.
struct ToolbarPopups {
    reactive::Signal<bool> crossfade{false};
    reactive::Signal<bool> loop{false};
    reactive::Signal<bool> shuffle{false};
    reactive::Signal<bool> auto_start{false};
    reactive::Signal<bool> timecode{false};
    friend bool operator==(const ToolbarPopups&, const ToolbarPopups&) = default;
};

// The window's signals (handles: copies share the value).
struct EditCueState {
    reactive::Signal<std::uint64_t> selected_track{0};
    // Ascending row indices of a multi-selection; empty when only selected_track is selected.
    reactive::Signal<std::vector<std::uint64_t>> track_selection;
    reactive::Signal<double> waveform_zoom{1.0};    // 1 to 32
    reactive::Signal<double> waveform_scroll{0.0};  // pixels of the zoomed drawing
    reactive::Signal<TrackSelectionIds> track_selection_ids;
    ToolbarPopups popups;
    friend bool operator==(const EditCueState&, const EditCueState&) = default;
};

// The props of every slot component of the window.
struct EditCueProps {
    engine::state::AppStore* store = nullptr;
    std::string cue_id;
    EditCueState state;
    engine::state::AlertLens alert;
    friend bool operator==(const EditCueProps&, const EditCueProps&) = default;
};

// Where the cue with this id stands, reading (and so depending on) the cue list; `hint` is where
// it stood last time, looked at first so every render's lookup stays O(1) in a large show.
std::optional<std::uint64_t> find_edited_cue(engine::state::AppStore& store, const std::string& cue_id,
                                             std::uint64_t hint = engine::state::unknown_cue_index);

}  // namespace tolvane::ui::windows::edit_cue
