#pragma once
// The bell of the main window's status bar over the store's notification list: an unread badge,
// a popup list (newest first, each row with its time of day and level mark, headed by Clear), an
// in-page toast that shows each newly announced entry for 4 seconds, and a system toast of that
// entry while the main window does not have focus.
//
// Marks by sequence number (never reused, so a greater one is a later push): entries above
// `seen` are unread (quiet ones never count), entries above `flash_after` flash once in the list,
// and only an entry above `last_toasted` is announced. All three start at the newest entry of the
// first render, so what was listed before the bell appeared is read and never announced. Only the
// newest entry of a burst is announced; the others are listed and counted. Opening the list marks
// everything read. Texts are always text, never markup.
//
// UI thread only: the component, its effects and its hide timers (tasks of its scope, on the
// window's clock). The system toast is a detached job on the blocking pool with its own copy of
// the text (system_toast.hpp).
#include <chrono>
#include <string>

#include "engine/state/global_store.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"
#include "runtime/clock.hpp"

namespace tolvane::ui::components::notifications {

inline constexpr runtime::Duration toast_duration = std::chrono::seconds(4);

struct NotificationsProps {
    engine::state::AppStore* store = nullptr;
    // Starts a system toast of the text and returns at once. Without a target: show_system_toast
    // on the blocking pool of the window's executor.
    reactive::Callback<std::string> system_toast{};
    friend bool operator==(const NotificationsProps&, const NotificationsProps&) = default;
};

reactive::Element notifications(const NotificationsProps& props);

// "notification-info", "notification-warning" or "notification-error".
std::string_view level_class(engine::state::NotificationLevel level) noexcept;

}  // namespace tolvane::ui::components::notifications
