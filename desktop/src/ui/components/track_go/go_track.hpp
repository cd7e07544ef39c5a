#pragma once
// The go track's form in the Edit Cue window's "Track" panel: the action the track performs on
// another cue, on all cues or on a timecode source, or the time it waits, and only the rows that
// action uses (cue, timecode source and start position, wait time, start and fade overrides with
// the fade curve). Choosing an action resets the other fields.
//
// It keeps no copy of the track: every render reads the track, and the cue list or the timecode
// sources when a shown row needs them, from the store; every control writes straight into the
// track, one write per change. It needs the desk's store from `rows::DeskRowsContext` above it and
// renders an empty placeholder without one, and whenever the track is gone or not a go track. UI
// thread only.
#include "reactive/element.hpp"
#include "ui/components/track_editor/track_editor_props.hpp"

namespace tolvane::ui::components::track_go {

reactive::Element go_track(const track_editor::TrackEditorProps& props);

}  // namespace tolvane::ui::components::track_go
