/*
 * Guards one optional sender with a mutex; the check and the store in set_if_empty share one lock,
 * so of several racing callers just one stores its sender.
 */
#include "engine/events/sender_slot.hpp"

namespace tolvane::engine {

void MainWindowSenderSlot::set(std::optional<MainWindowSender> sender) {
    const std::scoped_lock lock(mutex_);
    sender_ = std::move(sender);
}

bool MainWindowSenderSlot::set_if_empty(const MainWindowSender& sender) {
    const std::scoped_lock lock(mutex_);
    if (sender_) return false;
    sender_ = sender;
    return true;
}

std::optional<MainWindowSender> MainWindowSenderSlot::get() const {
    const std::scoped_lock lock(mutex_);
    return sender_;
}

}  // namespace tolvane::engine
