#include "ui/windows/send_project/send_project_window.hpp"

namespace tolvane::ui::windows::send_project {

reactive::Element send_project_window(const StoreWindowProps&) { return reactive::placeholder(); }

}  // namespace tolvane::ui::windows::send_project
