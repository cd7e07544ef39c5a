#pragma once
// The main window's output-device loop and its timecode-input step. The loop starts the output
// watchdog once, then runs the device manager's pass, the timecode-input step and a wait of 3 s
// that `device_wake()` ends early, for as long as the window lives. A wake given while a pass or
// the step runs is kept (once, however many come), so it starts the next cycle at once.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices.hpp"
#include "engine/playback/device_manager.hpp"
#include "engine/state/global_store.hpp"
#include "runtime/notify.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::windows::main {

// The timecode-input check: opens, keeps or reopens the audio-input timecode readers of the
// sources and answers the names of the inputs it gave up on during this run. Blocking.
using TimecodeInputCheck = std::function<std::vector<std::string>(std::vector<engine::TimecodeSource>)>;

// "Timecode input "{name}" keeps failing and was stopped; change its settings to retry".
std::string failing_timecode_input_text(std::string_view name);

// `report_failing_timecode_inputs`: runs the check on the blocking pool and posts one error
// notification per input it gave up on, in its order. A check that fails as a whole reports
// nothing.
runtime::Task<void> report_failing_timecode_inputs(std::vector<engine::TimecodeSource> sources,
                                                   engine::state::AppStore& store, TimecodeInputCheck check);

// The output watchdog's period.
inline constexpr runtime::Duration output_watchdog_period = std::chrono::milliseconds(500);

// `output_device_loop`: never returns; ends when its task is dropped. The timecode step reads
// the project's timecode sources from `store` after every pass.
runtime::Task<void> output_device_loop(engine::state::AppStore& store,
                                       engine::playback::DeviceManagerContext& context, TimecodeInputCheck check,
                                       runtime::Notify& wake = engine::playback::device_wake());

}  // namespace tolvane::ui::windows::main
