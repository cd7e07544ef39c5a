#pragma once
// The desk's pads: the open project's cues as the shared pad grid shows them, in one of two forms.
//   - The pinned strip: every pinned cue of the show in one row, as many columns as fit, inside a
//     "pinned-strip" box; nothing at all while no cue is pinned.
//   - The full pad view: the cues of the active group tab (every cue on "All") on pages of 4 x 4.
//     Its page is the store's `pad_view_index`, so it outlives the view being hidden and is shared
//     by every full view of the window; the grid shows it clamped to the pages there are and the
//     view never writes the clamped value back (a group with fewer cues leaves the page alone).
// Pads stand in show order. A pad's fire, stop and seek go through the play gate with the pad flag
// (a pinned cue skips the minimum interval between plays and stops); a fire in the full view
// first makes its cue the selected one, a fire in the strip and every seek leave the selection.
//
// The store is the one the window provides for its cue rows (rows::DeskRowsContext); under no
// such context the view renders nothing. Plays and stops run as tasks of the window's root scope,
// as the cue list's do, so hiding a view never cuts a play short; a seek's play is awaited by the
// grid, which holds the released position on the pad until it has happened. UI thread only.
#include "reactive/element.hpp"

namespace tolvane::ui::components::pad_view {

struct PadViewProps {
    bool pinned = false;  // the pinned strip; else the full pad view
    friend bool operator==(const PadViewProps&, const PadViewProps&) = default;
};

reactive::Element pad_view(const PadViewProps& props);

}  // namespace tolvane::ui::components::pad_view
