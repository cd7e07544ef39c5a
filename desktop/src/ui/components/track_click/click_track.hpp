#pragma once
// The click track's form in the Edit Cue window's "Track" panel: output, sound, pitch and accent
// pitch with their reset, tempo, beats per bar, length (a time, a number of beats or up to a marker
// of one of the cue's audio tracks, with "marker missing" or "marker unreachable" when the cue's
// timing gives the click no end there) and volume.
//
// It keeps no copy of the track: every render reads the track, the project's outputs and the edited
// cue's tracks from the store (the cue is found by `cue_id` at every render, so a cue moved in the
// list is followed), and every control writes straight into the track, one write per change; volume
// changes also reach a playing instance of the track (`Services::set_live_track_volume`). It needs
// the desk's store from `rows::DeskRowsContext` above it and renders an empty placeholder without
// one, and whenever the track is gone or not a click track. UI thread only.
#include "reactive/element.hpp"
#include "ui/components/track_editor/track_editor_props.hpp"

namespace tolvane::ui::components::track_click {

reactive::Element click_track(const track_editor::TrackEditorProps& props);

}  // namespace tolvane::ui::components::track_click
