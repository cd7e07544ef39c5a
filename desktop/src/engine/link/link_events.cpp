#include "engine/link/link_events.hpp"

#include <mutex>

namespace tolvane::engine::link {
namespace {

struct Cell {
    std::mutex mutex;
    std::optional<MainWindowSender> sender;
};

Cell& cell() {
    static Cell c;
    return c;
}

}  // namespace

bool set_link_event_sender(const MainWindowSender& sender) {
    std::lock_guard lock(cell().mutex);
    if (cell().sender) return false;
    cell().sender = sender;
    return true;
}

std::optional<MainWindowSender> link_event_sender() {
    std::lock_guard lock(cell().mutex);
    return cell().sender;
}

}  // namespace tolvane::engine::link
