/*
 * Fills the window with the clock readout, under the window's own alert layer. The shared display
 * hook runs first and supplies the page state and the alert; the number of timecode sources then
 * goes to the stylesheet as a custom property.
 */
#include "ui/windows/clock/clock_window.hpp"

#include <fmt/format.h>

#include <vector>

#include "reactive/component.hpp"
#include "ui/components/alert/alert.hpp"
#include "ui/components/clock/clock.hpp"
#include "ui/components/ui_names.hpp"
#include "ui/windows/clock/display_window.hpp"

namespace tolvane::ui::windows::clock {

reactive::Element clock_window(const StoreWindowProps& props) {
    state::AppStore& store = *props.store;
    // Stays ahead of the early return, so the same hooks run in the same order whether or not the
    // page is recovering.
    const display::DisplayWindow window = display::use_display_window(store, display::KeepAbove::always);
    if (window.page.recovering) return reactive::placeholder();
    // The readout's style rules lay the timecodes out by their count.
    const std::size_t sources = store.project()
                                    .field(&engine::project::Project::timecodes, state::project_timecodes_step)
                                    .with([](const std::vector<engine::TimecodeSource>& list) { return list.size(); });
    using components::clock::clock_readout;
    using components::clock::ClockReadoutProps;
    // With display: contents the wrapper makes no box of its own, so it does not disturb the
    // full-size layout beneath it.
    return reactive::el("div")
        .attr("style", "display: contents;")
        .child(components::alert::alert_layer(window.alert))
        .child(reactive::el("div")
                   .cls("clock-window full overflow-hidden")
                   .attr("style", fmt::format("--tc-count: {}", sources))
                   .child(reactive::component(clock_readout, ClockReadoutProps{&store})))
        .build();
}

}  // namespace tolvane::ui::windows::clock
