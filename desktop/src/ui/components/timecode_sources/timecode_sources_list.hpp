#pragma once
// The Timecode page of the Settings window: the add button above the project's timecode sources
// in the shared list, and beside it the form of the selected source. The page owns its selected
// row (a position, 0 at first); adding a source leaves it alone, a click on a row, the arrow keys
// and a confirmed deletion move it. Every edit is written through the store at once.
//
// Its key loop is the device pages' own (see device_list_keys). While shown, two watchers run:
// the machine's IPv4 interfaces, listed on the blocking pool 3 s after the previous listing ended,
// for the Art-Net interface choice; and, every 100 ms, whether a cue runs the selected source's
// clock, which locks the Test buttons. Each writes its value only when it changed.
//
// Needs the window's AlertLens, RowPlayback and DeskRowsContext in its context (as the Outputs page
// does). UI thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/state/global_store.hpp"
#include "engine/timecode/network_interfaces.hpp"
#include "reactive/element.hpp"
#include "reactive/signal.hpp"
#include "runtime/clock.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::components::timecode_sources {

struct TimecodeSourcesListProps {
    engine::state::AppStore* store = nullptr;
    friend bool operator==(const TimecodeSourcesListProps&, const TimecodeSourcesListProps&) = default;
};

reactive::Element timecode_sources_list(const TimecodeSourcesListProps& props);

// Where the page lists the interfaces: the system's (getifaddrs) unless a host (a test) provides
// another lister as a context.
struct InterfaceListing {
    std::shared_ptr<const engine::timecode::InterfaceLister> lister;
};

inline constexpr runtime::Duration interface_period = std::chrono::seconds(3);
inline constexpr runtime::Duration cue_run_period = std::chrono::milliseconds(100);

runtime::Task<void> watch_network_interfaces(std::shared_ptr<const engine::timecode::InterfaceLister> lister,
                                             reactive::Signal<std::vector<engine::timecode::InterfaceAddress>> out);
// Whether the clock of the source at `selected` runs for a cue (false past the end of the list or
// without a clock).
bool source_runs_for_cue(engine::state::AppStore& store, std::uint64_t selected);
runtime::Task<void> watch_source_cue_run(engine::state::AppStore& store, reactive::Signal<std::uint64_t> selected,
                                         reactive::Signal<bool> cue_running);

}  // namespace tolvane::ui::components::timecode_sources
