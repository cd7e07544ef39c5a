#pragma once
// The Settings window: the show's devices and the application's preferences, one tab each:
// Outputs, Control Devices, MIDI Devices, Timecode, Remote and General. There is no OK or Cancel:
// every page writes each change into the store at once, so closing the window (Escape, its close
// control, a new Settings window, quitting) loses nothing.
//
// The root goes through the shared window frame (tooltip, dropdown list and alert of its own, the
// store, the theme, the reveal once styled, the keys: an open alert takes Enter and Escape, then
// the shortcuts of every secondary window, then Escape closes an open dropdown list or else the
// window) and offers the device lists what they read besides: the desk's row playback and row
// context, and the EQ window opener that "Output EQ" uses.
//
// At most one Settings window exists: opening another closes the open one first. UI thread only.
#include <memory>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"
#include "runtime/task.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/window_props.hpp"

namespace tolvane::ui::windows::settings {

struct SettingsWindowProps {
    engine::state::AppStore* store = nullptr;
    // The main window's EQ window opener (`open_eq`), run as this window's own task; none, or an
    // empty one: "Output EQ" opens nothing. Compared by identity.
    std::shared_ptr<const MainWindowLinks> links;
    friend bool operator==(const SettingsWindowProps&, const SettingsWindowProps&) = default;
};

reactive::Element settings_window(const SettingsWindowProps& props);

// The window's inner size and its floor, in logical pixels.
inline constexpr frame::LogicalSize settings_window_min_size{1024, 640};

// Closes an open Settings window, then opens a new one on "Outputs", at least 1024 x 640 and 80 %
// of the main window's client area, centred over it, and records it in `settings_window` and in
// the windows that quitting closes. The top bar's task runs it under the shared mark of its window
// buttons (a second click while it waits does nothing).
runtime::Task<void> open_settings_window(engine::state::AppStore* store, std::shared_ptr<frame::WindowSystem> windows,
                                         std::shared_ptr<const MainWindowLinks> links);

}  // namespace tolvane::ui::windows::settings
