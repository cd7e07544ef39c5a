#pragma once
// The main window's tab bar of cue groups: "All", one tab per group of the open project and "+".
// A tab click selects the group (the store's `active_group`, which filters the pads and the cue
// list); a tab's context menu selects all its cues, renames it or deletes it; "+" adds a group.
// Names are asked for through the window's alert (the root provides its AlertLens as a context),
// and the strip of group tabs scrolls sideways with the wheel and by dragging (a page script
// installed when the strip mounts and taken off the page when the bar goes). UI thread only.
//
// The bar reads only the active group and the project's groups: edits to cues alone never
// render it again.
#include <string_view>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::group_tabs {

struct GroupTabsProps {
    engine::state::AppStore* store = nullptr;
    friend bool operator==(const GroupTabsProps&, const GroupTabsProps&) = default;
};

reactive::Element group_tabs(const GroupTabsProps& props);

// The page scripts: the strip's wheel and drag scrolling (installed once per element), and the
// removal of its window listeners.
extern const std::string_view group_tabs_scroll_script;
extern const std::string_view group_tabs_unmount_script;

}  // namespace tolvane::ui::components::group_tabs
