#pragma once
// The Edit Cue window's root: the editor of one cue, found by its id on every render and in every
// handler, so a cue moved in the list keeps its window. It
//   - offers its components a fresh tooltip store, its dropdown list, the GlobalStore, a
//     row-playback view in which a single track playing on its own does not make its cue live,
//     its own alert, the window's props (EditCueProps: the cue id, the store, the alert and the
//     window's signals) and the main window's "Edit cue text" opener;
//   - keeps the page's theme classes in step with the settings and shows the window once styled;
//   - refuses the close button while its alert shows a progress, mirrors that state into the main
//     window's busy flag, and clears the flag when it goes;
//   - keeps its track selection by track id while the cue's tracks change underneath;
//   - closes itself, after asking a running job to stop, once its cue has left the project;
//   - takes its keys (edit_cue_keys.hpp) through the window input bridge, installed again on a
//     rebuilt page;
//   - renders the alert, then a container with the tooltip, the dropdown list, the cue's row, two
//     columns (left: the track buttons with the zoom group, the cue name, the track list; right:
//     the cue settings toolbar and the selected track's panel or the empty state) and the
//     waveform.
// While the page is being rebuilt, and once the cue is gone, it renders nothing. UI thread only.
#include "reactive/element.hpp"
#include "ui/windows/window_props.hpp"

namespace tolvane::ui::windows::edit_cue {

reactive::Element edit_cue_window_root(const CueWindowProps& props);

}  // namespace tolvane::ui::windows::edit_cue
