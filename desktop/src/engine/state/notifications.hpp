#pragma once
// The notification list of the store: the bell shows it, engine code and store operations add to
// it with push_notification. It keeps the newest 200 entries; sequence numbers run through the
// whole process and are never reused. UI thread only (other threads send a NoticeEvent to the
// main window, which pushes it).
#include <string>

#include "engine/state/global_store.hpp"

namespace tolvane::engine::state {

inline constexpr std::size_t max_notifications = 200;

void push_notification(AppStore& store, NotificationLevel level, std::string text, bool silent = false);

}  // namespace tolvane::engine::state
