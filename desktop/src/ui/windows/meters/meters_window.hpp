#pragma once
// The Meters window: the output devices' meters in a window of their own, floating above the
// others while the main window has the focus. The top bar's "Show meters window" opens it.
#include <memory>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"
#include "runtime/task.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/window_props.hpp"

namespace tolvane::ui::windows::meters {

reactive::Element meters_window(const StoreWindowProps& props);

// The window's first inner size and its floor, in logical pixels; the system places it.
inline constexpr frame::LogicalSize meters_window_size{520, 320};
inline constexpr frame::LogicalSize meters_window_min_size{300, 150};

// Opens the window (the top bar holds the mark it shares with Settings while this runs) and
// records its handle in `meters_window`; nothing while one is open.
runtime::Task<void> open_meters_window(engine::state::AppStore* store, std::shared_ptr<frame::WindowSystem> windows);

}  // namespace tolvane::ui::windows::meters
