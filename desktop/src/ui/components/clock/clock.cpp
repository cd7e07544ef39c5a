/*
 * Shows the local time of day and, in the readout, a display for each timecode source of the
 * project. clock fills its text at the first render and spawns tick, which rewrites it shortly
 * after the second turns. Both take the time from the store's wall_clock service, so the text and
 * the waits follow the same clock.
 */
#include "ui/components/clock/clock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "runtime/task.hpp"
#include "runtime/time.hpp"
#include "ui/components/timecode_display/timecode_display.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::clock {
namespace {

using std::chrono::system_clock;

runtime::Task<void> tick(state::AppStore* store, reactive::Signal<std::string> text) {
    for (;;) {
        // A wake-up within the same second yields the same text and changes nothing.
        text.set_if_different(time_of_day_text(store->services().wall_clock()));
        // Read again after the formatting, so the wait starts from the latest instant.
        co_await runtime::sleep(next_tick_wait(store->services().wall_clock()));
    }
}

}  // namespace

std::string time_of_day_text(system_clock::time_point now) {
    // Rounded down, so the display does not run ahead of the clock.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    const std::time_t t = static_cast<std::time_t>(seconds.time_since_epoch().count());
    // localtime_r alone keeps the zone it first saw; tzset takes up a changed TZ.
    tzset();
    std::tm local{};
    // A time that cannot be converted shows dashes in the same layout.
    if (localtime_r(&t, &local) == nullptr) return "--:--:--";
    return fmt::format("{:02}:{:02}:{:02}", local.tm_hour, local.tm_min, local.tm_sec);
}

// Aims 5 ms past the next full second, so a wake-up a little early still finds the new second. At
// .250 the wait is 1005 - 250 = 755 ms, ending at 1.005. The result lies between 6 and 1005 ms, so
// tick does not spin.
std::chrono::milliseconds next_tick_wait(system_clock::time_point now) {
    const auto since_second = now - std::chrono::floor<std::chrono::seconds>(now);
    const auto millis =
        std::min<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count(), 999);
    return std::chrono::milliseconds(1005 - millis);
}

reactive::Element clock(const ClockProps& props) {
    state::AppStore* store = props.store;
    // Filled in the initialiser so that the first frame already shows a time. The signal must
    // exist before the next hook hands it to the task.
    const reactive::Signal<std::string> text = reactive::use_hook(
        [&] { return reactive::Signal<std::string>(time_of_day_text(store->services().wall_clock())); });
    reactive::use_hook([&] { return reactive::spawn(tick(store, text)); });
    return reactive::el("div").cls("text-auto-size").text(text.read()).build();
}

reactive::Element clock_readout(const ClockReadoutProps& props) {
    state::AppStore* store = props.store;
    // No box of its own: both parts are items of the caller's container.
    auto readout = reactive::el("div").attr("style", "display: contents;");
    readout.child(reactive::el("div").cls("clock-fit").child(reactive::component(clock, ClockProps{store})));
    // Reading the timecodes through their own field ties the readout to that list, so adding or
    // removing a source builds the grid again.
    store->project()
        .field(&engine::project::Project::timecodes, state::project_timecodes_step)
        .with([&](const std::vector<engine::TimecodeSource>& sources) {
            // The last child: leaving it out shifts nothing, and the page holds nothing for it.
            if (sources.empty()) return;
            auto grid = reactive::el("div").cls("clock-timecodes");
            for (const engine::TimecodeSource& source : sources) {
                // The key ties an entry to its source's id, so a display stays with its source
                // when the list changes order.
                grid.child(reactive::el("div")
                               .key(source.id)
                               .cls("clock-timecode")
                               .child(reactive::el("div").cls("label").text(source.name))
                               .child(reactive::component(timecode_display::timecode_display,
                                                          timecode_display::TimecodeDisplayProps{store, source.id})));
            }
            readout.child(std::move(grid));
        });
    return readout.build();
}

}  // namespace tolvane::ui::components::clock
