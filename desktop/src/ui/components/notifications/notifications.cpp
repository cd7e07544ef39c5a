/*
 * Draws the notification bell and decides what gets announced, counted and flashed. Two effects do
 * the bookkeeping: one follows the newest entry of the store's list and starts the toasts, the
 * other moves the read marks while the popup is open. The render then derives the badge, the rows
 * and the in-page toast from the signals those effects write. Hide timers and the announcing
 * effect share one Marks object, which lets a timer recognise that its toast has been replaced.
 */
#include "ui/components/notifications/notifications.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/popup_button/popup_button.hpp"
#include "core/log.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/hooks.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/executor.hpp"
#include "runtime/time.hpp"
#include "ui/components/notifications/system_toast.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::notifications {
namespace {

using state::Notification;

constexpr std::string_view notifications_log_target = "Tolvane::ui::components::notifications";

// What the bell keeps between renders besides its signals; read and written without subscribing.
struct Marks {
    // Sequence of the newest entry already announced; the effect ignores whatever is not above it.
    std::uint64_t last_toasted = 0;
    // Goes up by one with each in-page toast, giving every hide timer a number of its own to
    // compare.
    std::uint64_t toast_generation = 0;
};

// Relies on the list being in push order, newest last. An empty list gives 0, so a first entry
// with sequence 1 counts as new.
std::uint64_t latest_seq(const std::vector<Notification>& list) { return list.empty() ? 0 : list.back().sequence; }

// Holds the marks by shared pointer, which keeps them alive while the task sleeps.
runtime::Task<void> hide_toast_later(reactive::Signal<std::optional<Notification>> toast, std::shared_ptr<Marks> marks,
                                     std::uint64_t generation) {
    // Say toast A (generation 1) appears at 0 s and B (generation 2) at 3 s. A's timer wakes at 4
    // s, finds 2 and leaves B alone; B's own timer clears it at 7 s.
    co_await runtime::sleep(toast_duration);
    // A later toast holds the slot; its own timer clears it.
    if (marks->toast_generation == generation) toast.write(std::nullopt);
}

// Hands the text to a worker of the window's blocking pool and ends at once.
runtime::Task<void> start_system_toast(std::string text) {
    // Showing the toast waits on the message bus, which would freeze the window if done on this
    // thread.
    runtime::BlockingPool* pool = runtime::UiExecutor::current().blocking_pool();
    if (pool == nullptr) {
        TLOG_WARN(notifications_log_target, "system notification failed: {}", "no worker pool to show it from");
        co_return;
    }
    // The job owns its text, as this task ends without waiting for it; `mutable` is what allows
    // the text to be moved out again.
    pool->submit([text = std::move(text)]() mutable { show_system_toast(std::move(text)); });
}

// The sequence number serves as the key, so a row keeps its identity when newer ones are put above
// it. With `flash_after` at 7, row 8 flashes and row 7 does not.
reactive::VNode notification_row(const Notification& n, std::uint64_t flash_after) {
    const bool unseen = n.sequence > flash_after && !n.silent;
    return reactive::el("div")
        .key(std::to_string(n.sequence))
        .cls(fmt::format("horizontal notification-row {} {}", level_class(n.level), unseen ? "notification-unseen" : ""))
        .child(reactive::el("div").cls("label notification-time").text(state::notification_clock_text(n)))
        .child(reactive::el("div").cls("label").text(n.text))
        .build();
}

}  // namespace

// Info leaves the switch to reach the final return, which also covers a value outside the
// enumeration.
std::string_view level_class(state::NotificationLevel level) noexcept {
    switch (level) {
        case state::NotificationLevel::Warning: return "notification-warning";
        case state::NotificationLevel::Error: return "notification-error";
        case state::NotificationLevel::Info: break;
    }
    return "notification-info";
}

reactive::Element notifications(const NotificationsProps& props) {
    state::AppStore& store = *props.store;
    const auto list_lens = store.notifications();
    const auto focused_lens = store.field(&state::GlobalStore::main_window_focused, state::StoreField::main_window_focused);

    // Computed on each render, but the hooks below take it as their starting value on the first
    // one only.
    const std::uint64_t first_latest = latest_seq(list_lens.peek());
    const reactive::Signal<bool> open = reactive::use_signal(false);
    const reactive::Signal<std::optional<Notification>> toast = reactive::use_signal(std::optional<Notification>());
    const reactive::Signal<std::uint64_t> seen = reactive::use_signal(first_latest);
    const reactive::Signal<std::uint64_t> flash_after = reactive::use_signal(first_latest);
    const std::shared_ptr<Marks> marks =
        reactive::use_hook([&] { return std::make_shared<Marks>(Marks{first_latest, 0}); });

    // A new newest entry: the in-page toast always, the system toast when it is not quiet and the
    // main window has no focus. Re-runs for a focus change find nothing new.
    reactive::use_effect([list_lens, focused_lens, toast, marks, system_toast = props.system_toast] {
        // Reading through `with` subscribes the effect to the list, so a push runs it again.
        std::optional<Notification> newest = list_lens.with([](const std::vector<Notification>& list) {
            return list.empty() ? std::nullopt : std::optional<Notification>(list.back());
        });
        // An emptied list also stops here and leaves the mark alone, so clearing announces
        // nothing.
        if (!newest || newest->sequence <= marks->last_toasted) return;
        // Set before the toasts start, so that a re-run caused by the focus read below stops at
        // the test above.
        marks->last_toasted = newest->sequence;
        if (!newest->silent && !focused_lens.read()) {
            if (system_toast) {
                system_toast(newest->text);
            } else {
                reactive::spawn(start_system_toast(newest->text));
            }
        }
        // Moves the entry away, so the system toast must take its text before this.
        toast.write(std::move(newest));
        const std::uint64_t generation = ++marks->toast_generation;
        reactive::spawn(hide_toast_later(toast, marks, generation));
    });
    // The open list marks everything read, and what was unread flashes once.
    reactive::use_effect([list_lens, open, seen, flash_after] {
        // Returns before the list is touched, so entries that arrive while the popup is closed
        // stay unread.
        if (!open.read()) return;
        // The old `seen` has to be saved before the next line raises it. With `seen` at 5 and a
        // newest entry 8, `flash_after` becomes 5 and `seen` 8: rows 6 to 8 flash and the badge
        // goes. It is peeked because this effect writes it itself.
        flash_after.set_if_different(seen.peek());
        seen.set_if_different(list_lens.with(latest_seq));
    });

    // Clearing also closes the popup. The marks need no reset, as later entries carry greater
    // numbers.
    const reactive::EventHandler clear = reactive::use_event_handler([list_lens, open](reactive::Event&) {
        list_lens.write({});
        open.write(false);
    });

    const std::uint64_t seen_seq = seen.read();
    const std::uint64_t flash_seq = flash_after.read();
    std::size_t unread = 0;
    reactive::ElementBuilder content("div");
    list_lens.with([&](const std::vector<Notification>& list) {
        for (const Notification& n : list) {
            if (n.sequence > seen_seq && !n.silent) ++unread;
        }
        if (list.empty()) {
            content.cls("label").text("No notifications");
            return;
        }
        shared_ui::components::ButtonProps clear_button;
        clear_button.label = "Clear";
        clear_button.flat = shared_ui::components::FlatStyle::Flat;
        clear_button.onclick = clear;
        content.cls("vertical").child(reactive::component(shared_ui::components::default_button, std::move(clear_button)));
        // The list is stored oldest first, so it is walked backwards.
        for (auto it = list.rbegin(); it != list.rend(); ++it) content.child(notification_row(*it, flash_seq));
    });

    // The button is given only the asset's address, so the asset must outlive this render; the
    // static also saves looking it up again.
    static const shared_ui::Asset& bell = shared_ui::asset("icons/bell.svg");
    shared_ui::components::PopupButtonProps button;
    button.children = reactive::Element(content.build());
    button.tooltip = "Notifications";
    // One signal shared with the popup button: its opening triggers the read marks above, and
    // Clear closes it through the same signal.
    button.open = open;
    button.icon = &bell;
    button.prefer_up = true;
    button.flat = shared_ui::components::FlatStyle::FlatMini;

    const std::optional<Notification> shown = toast.read();
    return reactive::el("div")
        .cls("notifications")
        .child(reactive::el("div")
                   .cls("notification-bell")
                   .child(unread > 0 ? reactive::el("span").cls("notification-badge").text(std::to_string(unread)).build()
                                     : reactive::placeholder())
                   .child(reactive::component(shared_ui::components::popup_button, std::move(button))))
        .child(shown ? reactive::el("div")
                           .cls(fmt::format("notification-toast {}", level_class(shown->level)))
                           .child(reactive::el("div").cls("label").text(shown->text))
                           .build()
                     : reactive::placeholder())
        .build();
}

}  // namespace tolvane::ui::components::notifications
