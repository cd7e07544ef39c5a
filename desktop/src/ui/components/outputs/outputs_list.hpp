#pragma once
// The Outputs page of the Settings window: the show's outputs in the shared list, with the
// commands above it (add one, add several, the default output, list the audio devices again) and,
// beside it, the form of the current output or the batch form of a selection of several.
//
// The page owns its selection: the current row (a position in the project's outputs, 0 at first)
// and the selected ids (a range picked with Shift). Ids keep naming the same outputs while others
// are added, moved or deleted; their positions are worked out again at every render, and ids of
// outputs that are gone drop out there. Every edit is written through the store at once.
//
// Its key loop (through the window input bridge, installed again on a rebuilt page): ArrowUp and
// ArrowDown move the current row, Delete and Ctrl+Backspace ask to delete the selection; keys are
// dropped while the window's alert is open or a text field has the keyboard.
//
// Needs the window's AlertLens, RowPlayback and DeskRowsContext in its context (the Settings
// window provides them); "Output EQ" opens through the window's EqWindowOpener when there is one.
// UI thread only.
#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::outputs {

struct OutputsListProps {
    engine::state::AppStore* store = nullptr;
    friend bool operator==(const OutputsListProps&, const OutputsListProps&) = default;
};

reactive::Element outputs_list(const OutputsListProps& props);

}  // namespace tolvane::ui::components::outputs
