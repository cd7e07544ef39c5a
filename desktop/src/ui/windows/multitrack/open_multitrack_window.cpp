#include "ui/windows/multitrack/open_multitrack_window.hpp"

namespace tolvane::ui::windows::multitrack {

runtime::Task<void> open_multitrack_window(engine::state::AppStore*, std::shared_ptr<frame::WindowSystem>,
                                           std::vector<std::filesystem::path>, std::optional<std::string>, bool) {
    co_return;
}

}  // namespace tolvane::ui::windows::multitrack
