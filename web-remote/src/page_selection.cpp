/*
 * Keeps the page's own cue selection by id, so it survives reordering, and lets the desk's
 * selection replace it when the desk moves or the cue is gone.
 */
#include "web_remote/page_selection.hpp"

#include <algorithm>

namespace web_remote {

std::optional<std::size_t> PageSelection::index_in(const std::vector<RemoteCue>& cues) const {
    if (!cue_id_) return std::nullopt;
    const auto it = std::find_if(cues.begin(), cues.end(), [&](const RemoteCue& c) { return c.id == *cue_id_; });
    if (it == cues.end()) return std::nullopt;
    return static_cast<std::size_t>(it - cues.begin());
}

void PageSelection::observe(const RemoteSnapshot& snapshot) {
    const DeskSelection desk{snapshot.selected_cue, snapshot.go_select_seq};
    // The sequence number counts too: going from cue 0, seq 5 to cue 0, seq 6 is a move.
    const bool desk_moved = last_desk_ != desk;
    last_desk_ = desk;
    // A selection whose cue was deleted would leave GO and stop acting on nothing.
    if (!desk_moved && index_in(snapshot.cues)) return;
    if (snapshot.selected_cue < snapshot.cues.size())
        cue_id_ = snapshot.cues[static_cast<std::size_t>(snapshot.selected_cue)].id;
    else
        cue_id_.reset();
}

}  // namespace web_remote
