/*
 * Works out which cues are shown as pads, rejudging only the written ones where it can. It
 * rebuilds the whole list when the filter or the cue count changed, or when no record of the
 * writes is available.
 */
#include "ui/components/pad_view/pad_positions.hpp"

#include <algorithm>

#include "engine/state/selection.hpp"

namespace tolvane::ui::components::pad_view {

bool PadPositions::shown(const engine::Cue& cue) noexcept {
    ++examined_;
    return pinned_ ? cue.pinned : group_.empty() || engine::state::cue_in_active_group(cue, group_);
}

PadPositionList PadPositions::update(engine::state::AppStore& store, bool pinned, const std::string& active_group) {
    const auto cues = store.cues();
    std::optional<std::vector<std::size_t>> written;
    // Compares with the previous call's mark and filter, so it must come before the lines that
    // overwrite them.
    if (mark_ && pinned == pinned_ && active_group == group_) written = cues.entries_written_since(*mark_);
    mark_ = cues.write_mark();
    pinned_ = pinned;
    group_ = active_group;
    cues.with([&](const std::vector<engine::Cue>& list) {
        if (written && list.size() == cue_count_) {
            // Ascending order makes the binary search valid. With positions {1, 4} and cue 4
            // written, the list stays if cue 4 is still shown and is rebuilt if not.
            const std::vector<std::size_t>& now = *positions_;
            const bool same = std::all_of(written->begin(), written->end(), [&](std::size_t index) {
                return shown(list[index]) == std::binary_search(now.begin(), now.end(), index);
            });
            if (same) return;
        }
        std::vector<std::size_t> next;
        for (std::size_t index = 0; index < list.size(); ++index) {
            if (shown(list[index])) next.push_back(index);
        }
        cue_count_ = list.size();
        // Equal contents keep the old list, so the memo's readers are not told.
        if (next != *positions_) positions_ = std::make_shared<const std::vector<std::size_t>>(std::move(next));
    });
    return positions_;
}

}  // namespace tolvane::ui::components::pad_view
