#pragma once
// The body of the Batch Edit Cues window: the cues to edit picked on the left (at first the main
// window's multi-selection), the form on the right in three tabs (Tracks, Actions, Cue), and a
// footer with the picked count, Reset Fields, Cancel and Apply. The picked set and the form live
// here for the window's life; nothing is written to the show until Apply, which writes the form
// into the picked cues and closes the window. UI thread only.
#include <string>
#include <vector>

#include "engine/project/ops/batch_edit.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::windows::batch_edit {

struct BatchEditBodyProps {
    engine::state::AppStore* store = nullptr;
    reactive::Callback<> close;  // closes the window (Cancel, and after Apply)
    friend bool operator==(const BatchEditBodyProps&, const BatchEditBodyProps&) = default;
};

reactive::Element batch_edit_body(const BatchEditBodyProps& props);

// The ids of the cues at the multi-selection's indices; indices past the list are skipped.
engine::project_ops::PickedCueIds multi_selected_cue_ids(const engine::state::GlobalStore& store);
// How many cues of the list are picked; ids of cues that are gone do not count.
std::size_t picked_cue_count(const std::vector<engine::Cue>& cues, const engine::project_ops::PickedCueIds& picked);
// "Apply", "Apply to 1 cue", "Apply to {} cues".
std::string apply_label(std::size_t picked);
// Don't change -> After previous -> Immediately -> With previous -> Don't change.
std::optional<engine::Trigger> next_batch_trigger(std::optional<engine::Trigger> trigger) noexcept;

}  // namespace tolvane::ui::windows::batch_edit
