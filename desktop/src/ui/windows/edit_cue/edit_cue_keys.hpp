#pragma once
// The Edit Cue window's keys, as its input bridge reports them. An open alert
// takes every key (Enter confirms, Escape cancels); then the shortcuts every
// secondary window shares (new and open reach the main window); then the
// window's own:
//   Ctrl+T                      "Edit cue text" for this cue (also while
//   typing) Escape                      closes an open dropdown list, else the
//   window Delete, Ctrl+Backspace      asks to delete the selected track (not
//   while typing) ArrowUp, ArrowDown          selects the previous or next
//   track, ending a multi-selection,
//                               and shows its row (not while typing)
// UI thread, inside the window's scope (what waits runs as the window's task).
#include <functional>
#include <string>

#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "events/window_event.hpp"
#include "reactive/scope.hpp"
#include "ui/windows/edit_cue/edit_cue_state.hpp"

namespace tolvane::ui::windows::edit_cue {

struct EditCueKeyTargets {
    engine::state::AppStore* store = nullptr;
    engine::state::AlertLens alert;
    std::string cue_id;
    EditCueState state;
    reactive::Scope* scope = nullptr;  // the window's: the deletion runs there
    // Closes the window's open dropdown list; answers whether one was open.
    std::function<bool()> close_dropdown;
    // Asks the shell to close this window.
    std::function<void()> close_window;
    // Opens "Edit cue text" for the window's cue.
    std::function<void()> open_cue_text;
};

// Handles keydown messages; every other message is ignored.
void handle_edit_cue_key(const shared_ui::events::WindowEvent& event, const EditCueKeyTargets& window);

}  // namespace tolvane::ui::windows::edit_cue
