#include "engine/state/notifications.hpp"

#include <ctime>

#include "core/debug_quote.hpp"
#include "core/log.hpp"

namespace tolvane::engine::state {
namespace {

// The local offset from UTC at `unix_seconds`, as the system's time zone gives it.
std::int32_t local_offset(std::int64_t unix_seconds) {
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    return static_cast<std::int32_t>(local.tm_gmtoff);
}

constexpr std::string_view notifications_log_target = "Tolvane::engine::state::notifications";
// Notices name files and folders in full; the log keeps that much of one.
constexpr std::size_t notice_log_bytes = 4096;

}  // namespace

void push_notification(AppStore& store, NotificationLevel level, std::string text, bool silent) {
    std::uint64_t sequence = store.counters().notification_sequence.fetch_add(1);
    auto now = store.services().wall_clock();
    std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // Besides the bell, the log keeps what the desk told the operator (an output that names no
    // present device, a file that did not open, ...), for a look back after the show.
    // A notice may name what a peer calls itself: escaped, so it cannot end the line.
    const std::string logged = core::log_excerpt(text, notice_log_bytes);
    switch (level) {
    case NotificationLevel::Info: TLOG_INFO(notifications_log_target, "notice: {}", logged); break;
    case NotificationLevel::Warning: TLOG_WARN(notifications_log_target, "notice: {}", logged); break;
    default: TLOG_ERROR(notifications_log_target, "notice: {}", logged); break;
    }
    Notification entry{std::move(text), seconds, local_offset(seconds), sequence, silent, level};
    auto list = store.notifications();
    list.update([&](std::vector<Notification>& l) { l.push_back(std::move(entry)); });
    if (list.peek().size() > max_notifications) {
        list.update([](std::vector<Notification>& l) { l.erase(l.begin()); });
    }
}

}  // namespace tolvane::engine::state
