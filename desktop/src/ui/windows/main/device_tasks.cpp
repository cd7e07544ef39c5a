#include "ui/windows/main/device_tasks.hpp"

#include <fmt/format.h>

#include "engine/blocking_jobs.hpp"
#include "engine/state/notifications.hpp"

namespace tolvane::ui::windows::main {

std::string failing_timecode_input_text(std::string_view name) {
    return fmt::format("Timecode input \"{}\" keeps failing and was stopped; change its settings to retry", name);
}

namespace {

// Built outside a coroutine: g++ 12 destroys a lambda that owns its captures twice when the
// lambda is a temporary inside a co_await expression.
runtime::Task<std::optional<std::vector<std::string>>> run_check(TimecodeInputCheck check,
                                                                 std::vector<engine::TimecodeSource> sources) {
    return engine::run_blocking(
        [check = std::move(check), sources = std::move(sources)]() mutable { return check(std::move(sources)); });
}

}  // namespace

runtime::Task<void> report_failing_timecode_inputs(std::vector<engine::TimecodeSource> sources,
                                                   engine::state::AppStore& store, TimecodeInputCheck check) {
    auto given_up = co_await run_check(std::move(check), std::move(sources));
    if (!given_up) co_return;  // the check failed as a whole: the next one runs as usual
    for (const auto& name : *given_up) {
        engine::state::push_notification(store, engine::state::NotificationLevel::Error,
                                         failing_timecode_input_text(name));
    }
}

namespace {

// The loop with its step between passes, built outside the coroutine for the reason run_check is.
runtime::Task<void> loop_with_input_check(engine::state::AppStore& store,
                                          engine::playback::DeviceManagerContext& context, TimecodeInputCheck check,
                                          runtime::Notify& wake) {
    return engine::playback::device_loop(context, wake, [&store, check = std::move(check)] {
        return report_failing_timecode_inputs(store.peek().project.timecodes, store, check);
    });
}

}  // namespace

runtime::Task<void> output_device_loop(engine::state::AppStore& store,
                                       engine::playback::DeviceManagerContext& context, TimecodeInputCheck check,
                                       runtime::Notify& wake) {
    engine::playback::spawn_manager_task(*context.manager,
                                         engine::playback::output_watchdog_task(*context.manager, output_watchdog_period));
    co_await loop_with_input_check(store, context, std::move(check), wake);
}

}  // namespace tolvane::ui::windows::main
