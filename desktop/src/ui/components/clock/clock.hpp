#pragma once
// The clock readout: the computer's local time of day in large digits and, beneath it, the
// running position of every timecode source of the open project. `clock_readout` is the whole
// readout, `clock` the time-of-day face inside it. Display only: no controls, no input, and
// nothing is written to the store.
//
// The readout makes no box of its own: its face box ("clock-fit") and, while the project has
// timecode sources, their grid ("clock-timecodes") are laid out by the caller's container, which
// carries the sizing classes ("clock-window" with "full" filling a window, or with "inline-clock"
// in the main window) and the style variable "--tc-count: N" (the number of sources). The main
// style sheet's container-query rules do all the sizing; the readout computes none.
//
// UI thread only. The readout reads only the project's timecode list, so it renders again only
// when that list changes; its entries are keyed by source id, so the displays of sources that
// stay keep running when others come and go. The face owns a ticking task that writes its text
// about 5 ms after every whole second of the wall clock and renders alone; each timecode display
// refreshes itself (timecode_display.hpp). The wall clock is the store's `Services::wall_clock`,
// read afresh at every pass so a changed system time shows within a second; the time zone is
// the process's (TZ), also read at every pass. Tasks end with their component.
#include <chrono>
#include <string>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::clock {

struct ClockReadoutProps {
    engine::state::AppStore* store = nullptr;
    friend bool operator==(const ClockReadoutProps&, const ClockReadoutProps&) = default;
};

reactive::Element clock_readout(const ClockReadoutProps& props);

// The face takes the store only for its wall clock.
struct ClockProps {
    engine::state::AppStore* store = nullptr;
    friend bool operator==(const ClockProps&, const ClockProps&) = default;
};

// One "text-auto-size" div holding the time text.
reactive::Element clock(const ClockProps& props);

// "%H:%M:%S" of the instant in the local time zone.
std::string time_of_day_text(std::chrono::system_clock::time_point now);

// How long the ticking task waits after a pass read `now`: 1005 ms less the millisecond part of
// the current second (999 at most), so between 6 and 1005 ms, landing 5 ms past the next second.
std::chrono::milliseconds next_tick_wait(std::chrono::system_clock::time_point now);

}  // namespace tolvane::ui::components::clock
