#include "ui/components/track_go/go_track.hpp"

namespace tolvane::ui::components::track_go {

reactive::Element go_track(const track_editor::TrackEditorProps&) { return reactive::placeholder(); }

}  // namespace tolvane::ui::components::track_go
