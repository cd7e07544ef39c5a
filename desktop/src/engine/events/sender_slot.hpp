#pragma once
// MainWindowSenderSlot: a place for the main window's sender that any thread may set and read,
// for code that is handed no sender of its own. Each user keeps its own slot as a function-local
// static; the slot only guards the sender, it never sends.
#include <mutex>
#include <optional>

#include "engine/events/main_window_event.hpp"

namespace tolvane::engine {

class MainWindowSenderSlot {
public:
    // Replaces the sender (none: removes it).
    void set(std::optional<MainWindowSender> sender);
    // Stores a clone of `sender` unless one is stored already; true when this call stored it.
    bool set_if_empty(const MainWindowSender& sender);
    // A clone, so that the caller sends without holding the slot's lock.
    std::optional<MainWindowSender> get() const;

private:
    mutable std::mutex mutex_;
    std::optional<MainWindowSender> sender_;
};

}  // namespace tolvane::engine
