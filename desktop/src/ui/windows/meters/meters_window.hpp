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

// Opens the window (the top bar holds the mark it shares with Settings while this runs) and
// records its handle in `meters_window`; nothing while one is open.
runtime::Task<void> open_meters_window(engine::state::AppStore* store, std::shared_ptr<frame::WindowSystem> windows);

}  // namespace tolvane::ui::windows::meters
