#include "ui/components/track_click/click_track.hpp"

namespace tolvane::ui::components::track_click {

reactive::Element click_track(const track_editor::TrackEditorProps&) { return reactive::placeholder(); }

}  // namespace tolvane::ui::components::track_click
