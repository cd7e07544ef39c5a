#pragma once
// The process-wide way to the main window's event channel for code that has no sender of its own
// (the MIDI hub and input callbacks, the network MIDI sessions' status). The main window installs
// its sender when it starts; tests install their own. A post never waits; without a sender, or
// once the channel is closed, the event is dropped silently.
#include <optional>

#include "engine/events/main_window_event.hpp"

namespace tolvane::engine {

// Replaces the installed sender (none: remove it).
void set_main_window_sender(std::optional<MainWindowSender> sender);
// True when the event was queued.
bool post_main_window_event(MainWindowEvent event);

}  // namespace tolvane::engine
