/*
 * Each function returns a reference to its own local static, so callers in different windows read
 * and change the same object directly.
 */
#include "ui/windows/main/quit_state.hpp"

namespace tolvane::ui::windows::main {

std::atomic<bool>& edit_cue_busy() {
    static std::atomic<bool> flag{false};
    return flag;
}

std::atomic<bool>& multitrack_busy() {
    static std::atomic<bool> flag{false};
    return flag;
}

std::vector<webview_shell::WindowId>& secondary_window_ids() {
    static std::vector<webview_shell::WindowId> ids;
    return ids;
}

}  // namespace tolvane::ui::windows::main
