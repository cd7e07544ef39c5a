#include "engine/events/main_window_post.hpp"

#include "engine/events/sender_slot.hpp"

namespace tolvane::engine {
namespace {
MainWindowSenderSlot& installed() {
    static MainWindowSenderSlot slot;
    return slot;
}
}  // namespace

void set_main_window_sender(std::optional<MainWindowSender> sender) { installed().set(std::move(sender)); }

bool post_main_window_event(MainWindowEvent event) {
    // An unbounded send never waits, and the clone lets it run outside the slot's lock.
    std::optional<MainWindowSender> sender = installed().get();
    return sender && sender->send(std::move(event));
}

}  // namespace tolvane::engine
