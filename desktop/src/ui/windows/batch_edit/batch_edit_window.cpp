#include "ui/windows/batch_edit/batch_edit_window.hpp"

namespace tolvane::ui::windows::batch_edit {

reactive::Element batch_edit_window_root(const StoreWindowProps&) { return reactive::placeholder(); }

}  // namespace tolvane::ui::windows::batch_edit
