/*
 * Keeps one process-wide event sender in a slot built on first use; C++ guards that construction
 * when several threads arrive together.
 */
#include "engine/link/link_events.hpp"

#include "engine/events/sender_slot.hpp"

namespace tolvane::engine::link {
namespace {

MainWindowSenderSlot& slot() {
    static MainWindowSenderSlot s;
    return s;
}

}  // namespace

bool set_link_event_sender(const MainWindowSender& sender) { return slot().set_if_empty(sender); }

std::optional<MainWindowSender> link_event_sender() { return slot().get(); }

}  // namespace tolvane::engine::link
