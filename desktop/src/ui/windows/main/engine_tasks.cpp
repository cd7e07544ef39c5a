/*
 * Reacts to a change of the timecode sources in a fixed order: publish the list, start its check,
 * then wake the device loop.
 */
#include "ui/windows/main/engine_tasks.hpp"

#include <algorithm>

#include "engine/timecode/clock.hpp"

namespace tolvane::ui::windows::main {

void timecode_sources_effect(engine::state::AppStore& store, TimecodeSourcesEffectState& state,
                             runtime::UiExecutor& executor, TimecodeInputCheck check, runtime::Notify& wake) {
    auto sources = store.project()
                       .field(&engine::project::Project::timecodes, engine::state::project_timecodes_step)
                       .read();
    // Must come before `sources` is moved away and before the wake, whose pass looks up these
    // clocks.
    engine::timecode::sync_timecode_registries(sources);
    // Drops only finished checks, so the list does not grow with each edit while running ones keep
    // their handle.
    std::erase_if(state.checks, [](const runtime::JoinHandle<void>& earlier) { return earlier.is_finished(); });
    state.checks.push_back(executor.spawn(report_failing_timecode_inputs(std::move(sources), store, std::move(check))));
    wake.notify();
}

}  // namespace tolvane::ui::windows::main
