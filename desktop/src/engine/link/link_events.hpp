#pragma once
// link_event_sender: the main window's event sender as the audio link's threads reach it. Set
// once, by the link service when it first starts (later starts keep the first); read by the
// control channels to hand their peers' commands to the main window.
#include <optional>

#include "engine/events/main_window_event.hpp"

namespace tolvane::engine::link {

// Stores a clone of `sender` unless one is stored already; true when this call stored it.
bool set_link_event_sender(const MainWindowSender& sender);
std::optional<MainWindowSender> link_event_sender();

}  // namespace tolvane::engine::link
