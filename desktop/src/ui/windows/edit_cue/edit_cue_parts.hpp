#pragma once
// The slot components of the Edit Cue window's page, each in its own file beside this one. Every
// one takes the window's props, looks its cue up by id and renders nothing when it is gone.
#include "reactive/element.hpp"
#include "ui/windows/edit_cue/edit_cue_state.hpp"

namespace tolvane::ui::windows::edit_cue {

// Header row, left: the six buttons that add tracks (track_buttons.cpp).
reactive::Element track_buttons(const EditCueProps& props);
// Header row, right: zoom in/out/fit and "Add marker at playhead"; an empty placeholder unless the
// selected track shows a waveform (zoom_marker_group.cpp).
reactive::Element zoom_marker_group(const EditCueProps& props);
// The "Cue" name field (cue_name_field.cpp).
reactive::Element cue_name_field(const EditCueProps& props);
// The cue settings toolbar with its popups (cue_toolbar.cpp and the popup files).
reactive::Element cue_toolbar(const EditCueProps& props);
// The "Track" panel of the selected track, or the empty state (track_panel.cpp).
reactive::Element track_panel(const EditCueProps& props);
// The waveform area of the selected audio track; an empty placeholder unless it has one
// (track_panel.cpp).
reactive::Element waveform_area(const EditCueProps& props);

}  // namespace tolvane::ui::windows::edit_cue
