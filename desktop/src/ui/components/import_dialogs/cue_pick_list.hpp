#pragma once
// The column in which cues are picked out of a list, shared by the Import Cues and Batch Edit Cues
// windows: a title row ("Select Group" when there are groups, "Select all"), the "#", "Name",
// "Length" header and one plain row per cue with the cue list's class names, so the shared style
// sheets draw it like a cue list. A click toggles a row; Shift-click from the last toggled row adds
// the range between them. The picked set lives in the parent's signal: the list reads it to mark
// rows and writes nothing else. UI thread only.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/duration.hpp"
#include "reactive/element.hpp"
#include "reactive/signal.hpp"

namespace tolvane::ui::components::import_dialogs {

struct PickRow {
    std::string id;
    std::string name;
    core::Duration length;  // how long the cue runs; zero shows no length
    std::uint32_t number = 0;
    friend bool operator==(const PickRow&, const PickRow&) = default;
};

struct PickGroup {
    std::string name;
    std::vector<std::string> cue_ids;
    friend bool operator==(const PickGroup&, const PickGroup&) = default;
};

using PickedCueIds = std::unordered_set<std::string>;

struct CuePickListProps {
    std::vector<PickRow> cues;     // in display order
    std::vector<PickGroup> groups;  // may be empty: no "Select Group"
    reactive::Signal<PickedCueIds> picked;
    friend bool operator==(const CuePickListProps&, const CuePickListProps&) = default;
};

reactive::Element cue_pick_list(const CuePickListProps& props);

}  // namespace tolvane::ui::components::import_dialogs
