#pragma once
// The running timecode of one timecode source as text, for example 01:02:03:04 (";" before the
// frames at 29.97 drop-frame). While the source's clock does not count (stopped, past its
// freewheel limit, or no clock for the id) it shows zeros (00:00:00:00, or 00:00:00;00 for a
// stopped drop-frame clock) with the class "idle" added to "timecode-display"; a clock running at
// frame 0 shows the same digits without "idle".
//
// UI thread only. Each display owns one task, started at its first render, that reads the
// source's text through the store's timecode clocks (`Services::timecode`; none wired reads as no
// clock) every 40 ms and writes it only when it changed, so a display re-renders alone and at
// most once a pass, never while it stays idle. The display only reads clocks: it never starts,
// stops or creates one. A new `source_id` is followed from the next pass. The task ends with the
// display and holds no clock between passes.
#include <chrono>
#include <string>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"
#include "runtime/clock.hpp"

namespace tolvane::ui::components::timecode_display {

inline constexpr runtime::Duration refresh_period = std::chrono::milliseconds(40);

struct TimecodeDisplayProps {
    engine::state::AppStore* store = nullptr;
    std::string source_id;
    friend bool operator==(const TimecodeDisplayProps&, const TimecodeDisplayProps&) = default;
};

reactive::Element timecode_display(const TimecodeDisplayProps& props);

}  // namespace tolvane::ui::components::timecode_display
