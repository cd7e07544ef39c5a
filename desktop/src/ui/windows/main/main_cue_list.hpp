#pragma once
// The main window's cue list: the shared list over the project's cues, filtered by the active
// group tab, drawing the store's selection and reporting to the list actions (select, play, remove,
// drop files, edit, move, seek, copy, paste, group).
#include <memory>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"
#include "ui/windows/main/list_actions.hpp"

namespace tolvane::ui::windows::main {

struct MainCueListProps {
    engine::state::AppStore* store = nullptr;
    // Built once by the root, so the list's handlers keep their identity across renders.
    std::shared_ptr<const CueListCallbacks> callbacks;
    friend bool operator==(const MainCueListProps&, const MainCueListProps&) = default;
};

reactive::Element main_cue_list(const MainCueListProps& props);

}  // namespace tolvane::ui::windows::main
