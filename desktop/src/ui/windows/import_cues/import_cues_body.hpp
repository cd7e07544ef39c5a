#pragma once
// The Import Cues window's body: the other project's cues to pick (the cue pick list), the outputs
// and control or MIDI devices the picked cues use, each with where it goes in the open show, and
// Import, which copies the picked cues in and closes the window. Its picks and mappings live as
// long as the body; the frame gives each pending file a body of its own. It never changes the
// import store: the window's teardown empties it. UI thread only.
#include <cstddef>
#include <vector>

#include "engine/state/global_store.hpp"
#include "engine/state/import_store.hpp"
#include "reactive/element.hpp"
#include "ui/components/import_dialogs/cue_pick_list.hpp"

namespace tolvane::ui::windows::import_cues {

struct ImportCuesBodyProps {
    engine::state::AppStore* store = nullptr;
    engine::state::ImportLens imports;
    friend bool operator==(const ImportCuesBodyProps&, const ImportCuesBodyProps&) = default;
};

reactive::Element import_cues_body(const ImportCuesBodyProps& props);

// The positions, ascending, of the cues whose ids are picked; picked ids of no cue count for
// nothing (a cue can leave the list, a group can name cues it does not hold).
std::vector<std::size_t> picked_positions(const std::vector<engine::Cue>& cues,
                                          const components::import_dialogs::PickedCueIds& picked);

}  // namespace tolvane::ui::windows::import_cues
