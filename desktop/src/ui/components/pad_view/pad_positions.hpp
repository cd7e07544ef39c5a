#pragma once
// Which cues of the show become pads: for the pinned strip the pinned ones, for the full view
// those of the group tab (all without one), as ascending positions in the cue list.
//
// Kept across runs of the pad view's memo: after writes to single cues (an analysis result, a
// device report, a rename) only those cues are judged again, and when none of them joined or
// left, the same list is handed back, so the memo tells nobody. The list is shared, so handing
// it back copies nothing. UI thread only; `update` subscribes to the cue list.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"

namespace tolvane::ui::components::pad_view {

using PadPositionList = std::shared_ptr<const std::vector<std::size_t>>;

class PadPositions {
public:
    PadPositionList update(engine::state::AppStore& store, bool pinned, const std::string& active_group);
    // Cues judged so far, over every update.
    std::uint64_t cues_examined() const noexcept { return examined_; }

private:
    bool shown(const engine::Cue& cue) noexcept;

    bool pinned_ = false;
    std::string group_;
    PadPositionList positions_ = std::make_shared<const std::vector<std::size_t>>();
    std::size_t cue_count_ = 0;
    std::optional<std::uint64_t> mark_;
    std::uint64_t examined_ = 0;
};

}  // namespace tolvane::ui::components::pad_view
