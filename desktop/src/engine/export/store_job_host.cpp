/*
 * Forwards a job's notices to the application store, carrying the level over by its numeric value.
 */
#include "engine/export/store_job_host.hpp"

#include "engine/state/notifications.hpp"

namespace tolvane::engine::exporting {

void StoreJobHost::notify(NoticeLevel level, std::string text) {
    state::push_notification(store_, static_cast<state::NotificationLevel>(level), std::move(text));
}

}  // namespace tolvane::engine::exporting
