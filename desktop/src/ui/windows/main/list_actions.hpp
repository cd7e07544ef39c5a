#pragma once
// What the main window's cue list does with its gestures: the ten callbacks the root hands to
// the list, and the store operations behind them. Rows are indices into the whole cue list, also
// while a group tab shows only some cues. Callbacks run on the UI thread and finish their store
// work before they return; what waits (playing, stopping, a delete question, a project import)
// runs as a task of the main window's scope and ends with the window.
//
// A play or a stop names its cue by the id it had when the gesture arrived, so a cue inserted or
// deleted before the task runs cannot turn it onto another cue.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/import_store.hpp"
#include "reactive/scope.hpp"

namespace tolvane::ui::windows::main {

// The other windows the main window's keys and list open (the secondary windows provide them;
// an empty function opens nothing).
struct WindowOpeners {
    // "Edit Cue" for the cue at this index, or its window brought forward; nothing past the end.
    std::function<void(std::uint64_t cue_index)> edit_cue;
    // "Edit cue text" for the cue with this id, or its window brought forward.
    std::function<void(const std::string& cue_id)> edit_cue_text;
    // "Import Cues" when the import store holds a project; nothing when it is empty.
    std::function<runtime::Task<void>()> import_cues;
};

// What the main window's handlers hold for the life of the window.
struct MainWindowHandles {
    engine::state::AppStore* store = nullptr;
    engine::state::AlertLens alert;
    engine::state::ImportLens imports;
    reactive::Scope* scope = nullptr;  // the root's: tasks spawned here end with the window
    WindowOpeners openers;
};

// The cue list's callbacks, in the order the root builds them.
struct CueListCallbacks {
    std::function<void(std::uint64_t row, const std::string& group_id)> set_group;
    std::function<void(std::uint64_t row, bool shift)> select;
    std::function<void(std::uint64_t row)> toggle_play;
    std::function<void(std::uint64_t row)> remove;
    std::function<void(std::vector<std::filesystem::path> paths, std::optional<std::uint64_t> row)> files_dropped;
    std::function<void(std::uint64_t row)> edit;
    std::function<void(std::uint64_t dragged_row, std::uint64_t drop_position)> move;
    std::function<void(std::uint64_t row)> copy;
    std::function<void(std::optional<std::uint64_t> row)> paste;
    std::function<void(std::uint64_t row, double start_fraction)> play_from;
};
CueListCallbacks main_cue_list_callbacks(const MainWindowHandles& handles);

// The operations behind the callbacks (UI thread).

// The row's effective selection (the multi-selection when it holds the row) into the group;
// an empty id takes the cues out of every group. Empties the multi-selection.
void set_cues_group(engine::state::AppStore& store, std::uint64_t row, const std::string& group_id);
// The row's effective selection, in its order, to the clipboard; nothing copied empties it.
void copy_cues(engine::state::AppStore& store, std::uint64_t row);
// The clipboard's cues (fresh ids, new numbers, the active group when a tab is active) go in
// front of the cue at `row`, or at the insert position without one; the selection stays on the
// same cue and the copies are analysed afresh. Anything but cues on the clipboard does nothing.
void paste_cues(engine::state::AppStore& store, std::optional<std::uint64_t> row);
// The row's play button: stops the cue when it plays (subject to the stop check), else plays it
// from its start without moving the selection. (A seek inside a row is play_cue_from_list.)
runtime::Task<void> toggle_row_play(engine::state::AppStore& store, std::uint64_t row);

}  // namespace tolvane::ui::windows::main
