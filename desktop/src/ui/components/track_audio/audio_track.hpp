#pragma once
// The audio track's form in the Edit Cue window's "Track" panel.
#include "reactive/element.hpp"
#include "ui/components/track_editor/track_editor_props.hpp"

namespace tolvane::ui::components::track_audio {

reactive::Element audio_track(const track_editor::TrackEditorProps& props);

}  // namespace tolvane::ui::components::track_audio
