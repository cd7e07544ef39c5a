#include "ui/components/dialog_window_keys.hpp"

#include "process/shortcuts.hpp"
#include "ui/windows/window_keys.hpp"

namespace tolvane::ui::components {

void dialog_window_keys(const shared_ui::events::WindowEvent& event, const DialogWindow& window) {
    if (event.type() != "keydown") return;
    const KeyEvent key = key_event(event);
    if (engine::state::alert_handle_key(window.alert, key.code)) return;
    windows::handle_window_key(key, *window.store, window.alert);
    if (key.code != "Escape") return;
    if (window.close_dropdown && window.close_dropdown()) return;
    if (window.close_window) window.close_window();
}

}  // namespace tolvane::ui::components
