#pragma once
// The audio track's form in the Edit Cue window's "Track" panel: seven action buttons, then the
// file, output, loudness, volume, start, end and fade rows, and the file's analysis below. It
// keeps no copy of the track: every render reads it through the props' handle and every control
// writes its field straight back (level changes also reach a playing instance of the track).
// "Open file" and "Bounce to FLAC" run as tasks of the window and talk through its alert.
// UI thread only.
#include "reactive/element.hpp"
#include "ui/components/track_audio/audio_bounce.hpp"
#include "ui/components/track_editor/track_editor_props.hpp"

namespace tolvane::ui::components::track_audio {

// The bounce job "Bounce to FLAC" runs; a window (or a test) may provide another as a context.
struct AudioBounceJob {
    BounceJob run;
};

reactive::Element audio_track(const track_editor::TrackEditorProps& props);

}  // namespace tolvane::ui::components::track_audio
