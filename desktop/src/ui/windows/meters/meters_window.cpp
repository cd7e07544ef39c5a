#include "ui/windows/meters/meters_window.hpp"

namespace tolvane::ui::windows::meters {

reactive::Element meters_window(const StoreWindowProps&) { return reactive::placeholder(); }

runtime::Task<void> open_meters_window(engine::state::AppStore*, std::shared_ptr<frame::WindowSystem>) { co_return; }

}  // namespace tolvane::ui::windows::meters
