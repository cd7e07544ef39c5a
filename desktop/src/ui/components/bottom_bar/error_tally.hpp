#pragma once
// The status bar's warning flags (audio files missing, outputs unavailable, outputs on their
// backup device) over every audio and click track of the show, with what the device manager
// reported of each. A track the manager has not reported on counts as playing normally.
//
// The tally keeps each cue's share, so a write to one cue (an analysis result, a rename)
// examines that cue's tracks alone; a new device report, an insert, a removal, or more writes
// than the store remembers examine every track once. UI thread only; `update` is what the bar's
// memo runs, and it subscribes to the cue list and the device status.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/state/global_store.hpp"

namespace tolvane::ui::components::bottom_bar {

struct ErrorFlags {
    bool files_missing = false;
    bool outputs_unavailable = false;
    bool outputs_on_backup = false;
    friend bool operator==(const ErrorFlags&, const ErrorFlags&) = default;
};

class ErrorTally {
public:
    ErrorFlags update(engine::state::AppStore& store);
    // Tracks looked at so far, over every update.
    std::uint64_t tracks_examined() const noexcept { return examined_; }

private:
    // Which of the three flags one cue raises, by bit.
    using Share = std::uint8_t;
    Share share_of(const engine::Cue& cue, const engine::state::PlaybackDeviceStatus& devices);
    void count(Share share, int step) noexcept;

    std::vector<Share> shares_;
    std::array<std::size_t, 3> cues_with_{};  // cues raising each flag
    std::optional<std::uint64_t> mark_;
    std::uint64_t examined_ = 0;
};

}  // namespace tolvane::ui::components::bottom_bar
