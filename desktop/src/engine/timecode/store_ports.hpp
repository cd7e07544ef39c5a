#pragma once
// The timecode engine as the application store's ports, for the main window to wire up:
//   - `registry_timecode_clocks()`: the store's TimecodeClocks (Services::timecode) over the
//     process-wide clock registry, which cues start when they play;
//   - `store_trigger_store(store)`: the TriggerStore that `timecode_trigger_loop` reads and acts
//     through: the project's sources and cues, the seek threshold, the live table, and the
//     store's own play (from a fraction of the cue) and stop operations.
// Both are used on the UI thread; the AppStore must outlive the trigger task.
#include <memory>

#include "engine/state/services.hpp"
#include "engine/timecode/trigger.hpp"

namespace tolvane::engine::state {
class AppStore;
}

namespace tolvane::engine::timecode {

std::unique_ptr<state::TimecodeClocks> registry_timecode_clocks();

std::shared_ptr<TriggerStore> store_trigger_store(state::AppStore& store);

}  // namespace tolvane::engine::timecode
