#include "ui/components/track_audio/audio_track.hpp"

namespace tolvane::ui::components::track_audio {

reactive::Element audio_track(const track_editor::TrackEditorProps&) { return reactive::placeholder(); }

}  // namespace tolvane::ui::components::track_audio
