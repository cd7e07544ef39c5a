#include "ui/components/track_control/control_track.hpp"

namespace tolvane::ui::components::track_control {

reactive::Element control_track(const track_editor::TrackEditorProps&) { return reactive::placeholder(); }

}  // namespace tolvane::ui::components::track_control
