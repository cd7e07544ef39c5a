#include "ui/windows/clock/clock_window.hpp"

namespace tolvane::ui::windows::clock {

reactive::Element clock_window(const StoreWindowProps&) { return reactive::placeholder(); }

}  // namespace tolvane::ui::windows::clock
