#pragma once
// The panel under the main window's cue list that shows the selected cue's text, large: shown
// always, never, or only while the selected cue has a text, as the "cue text" setting says, and
// never in pad view. It scrolls the list to the selected cue's row among the rows the group tab
// shows. A component of its own so that a selection move renders the panel, not the whole root.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/cue.hpp"
#include "engine/settings/settings.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::windows::main {

// The selected cue's text as shown (shown_text): empty when the selection lies past the end of
// the list.
std::string selected_cue_text(const std::vector<engine::Cue>& cues, std::uint64_t selected);

// The selected cue's row among the rows that the group filter shows: the number of the group's
// cues before it (the selection itself with no filter).
std::uint64_t selected_cue_row(const std::vector<engine::Cue>& cues, std::uint64_t selected,
                               const std::string& group_filter);

// Whether the panel shows, out of pad view.
bool cue_text_panel_shown(engine::settings::CueTextVisibility visibility, const std::string& text);

struct CueTextPanelProps {
    engine::state::AppStore* store = nullptr;
    friend bool operator==(const CueTextPanelProps&, const CueTextPanelProps&) = default;
};

// Renders nothing while hidden.
reactive::Element cue_text_panel(const CueTextPanelProps& props);

}  // namespace tolvane::ui::windows::main
