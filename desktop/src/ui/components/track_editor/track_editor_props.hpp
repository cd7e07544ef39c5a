#pragma once
// What the Edit Cue window hands the editor of its selected track's kind (audio, click, go or
// control): the cue's id, for the handlers to find it again, and the track in its cue's list.
// Each editor narrows the track to its kind itself and renders nothing for another kind. The
// window's contexts above it give the desk's store (`rows::DeskRowsContext`), the row playback
// and the window's alert.
#include <string>

#include "engine/tracks/track.hpp"
#include "reactive/store.hpp"

namespace tolvane::ui::components::track_editor {

struct TrackEditorProps {
    std::string cue_id;
    reactive::Lens<engine::Track> track;
    friend bool operator==(const TrackEditorProps&, const TrackEditorProps&) = default;
};

}  // namespace tolvane::ui::components::track_editor
