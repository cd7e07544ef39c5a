#pragma once
// The main window's engine work that follows the open project's timecode sources: every change
// of the list (a newly loaded project included) publishes it to the timecode engine (clocks,
// Art-Net and MIDI timecode tables), starts a check of the timecode inputs and wakes the
// output-device loop, whose next pass looks up the clocks that feed the outputs.
//
// The window's other engine futures run existing loops as they are: the cue manager's
// `CueManager::run()` (a pass every 50 ms, a snapshot pass every fifth) and the timecode trigger's
// `timecode_trigger_loop`.
#include <vector>

#include "engine/state/global_store.hpp"
#include "runtime/executor.hpp"
#include "runtime/notify.hpp"
#include "ui/windows/main/device_tasks.hpp"

namespace tolvane::ui::windows::main {

struct TimecodeSourcesEffectState {
    // Input checks started by earlier runs: not cancelled by later runs, ended with the window.
    std::vector<runtime::JoinHandle<void>> checks;
};

// `on_timecode_sources_changed`: reads the project's timecode sources (subscribing), publishes
// them, spawns report_failing_timecode_inputs with a copy on `executor` and wakes the device loop.
void timecode_sources_effect(engine::state::AppStore& store, TimecodeSourcesEffectState& state,
                             runtime::UiExecutor& executor, TimecodeInputCheck check,
                             runtime::Notify& wake = engine::playback::device_wake());

}  // namespace tolvane::ui::windows::main
