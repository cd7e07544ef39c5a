#pragma once
// The tags editor: a popup button with the tags icon whose panel adds tags to the project and
// lists them in name order (byte-wise, equal names in project order). It works in one of two
// modes, decided again at every render:
// - project mode (the main window's tool bar, no track given, or a track that is gone): each tag
//   is a row with its switch (the name, toggled while active), rename and remove;
// - track mode (the Edit Cue window's track form): each tag is a pair of buttons that set that
//   track's condition on it: "not required", "requires off" or "requires on".
// The track is named by the cue's and the track's ids, found again at every render and in every
// handler, so an insert elsewhere in the show never points the editor at another track; a click
// meant for a track that has gone does nothing.
//
// Every change is one write into the open project through the store; nothing is saved. A removal
// asks in the window's alert (the AlertLens in context; a window without one removes nothing) and
// waits on the window's root scope, so the answer still counts after the popup has closed. The
// typed new name stays while the popup is closed; closing it abandons a rename. UI thread only.
#include <string>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::tags {

struct TagsEditorProps {
    engine::state::AppStore* store = nullptr;
    // Track mode for the track `track_id` of the cue `cue_id` while both name one; empty: none.
    std::string cue_id;
    std::string track_id;
    friend bool operator==(const TagsEditorProps&, const TagsEditorProps&) = default;
};

reactive::Element tags_editor(const TagsEditorProps& props);

}  // namespace tolvane::ui::components::tags
