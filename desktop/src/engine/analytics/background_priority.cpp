/*
 * Lowers scheduling priority in two steps, trying background mode first and the lowest priority
 * only if that is refused; refusals are logged and not passed to the caller.
 */
#include "engine/analytics/background_priority.hpp"

#include "core/log.hpp"

namespace tolvane::engine::analytics {

namespace {
constexpr const char* background_priority_log_target = "Tolvane::engine::analytics";
}

void set_background_priority(platform::ThreadPriority& priority) {
    const auto background = priority.enter_background_mode();
    if (background) return;
    TLOG_WARN(background_priority_log_target, "background mode not set: {}", background.error().message());
    // Failure here leaves the work running at its existing priority.
    const auto lowest = priority.set_lowest_priority();
    if (!lowest) TLOG_WARN(background_priority_log_target, "background priority not set: {}", lowest.error().message());
}

}  // namespace tolvane::engine::analytics
