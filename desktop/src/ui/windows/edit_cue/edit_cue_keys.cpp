#include "ui/windows/edit_cue/edit_cue_keys.hpp"

#include <algorithm>
#include <cstdint>

#include "process/shortcuts.hpp"
#include "ui/components/dialog_window_keys.hpp"
#include "ui/windows/edit_cue/track_selection.hpp"

namespace tolvane::ui::windows::edit_cue {

void handle_edit_cue_key(const shared_ui::events::WindowEvent& event, const EditCueKeyTargets& window) {
    if (event.type() != "keydown") return;
    const KeyEvent key = key_event(event);
    if (engine::state::alert_handle_key(window.alert, key.code)) return;
    // Its answer is not needed: none of the shared shortcuts is one of this
    // window's keys.
    components::handle_window_key(key, *window.store, window.alert);

    const EditCueState& state = window.state;
    // Row arithmetic in signed 32 bits, as the selection request takes it: above
    // the first row is -1, which selects the first row again.
    const auto selected = static_cast<std::int32_t>(state.selected_track.peek());
    const auto step = [selected](std::int32_t by) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{selected} + by, INT32_MIN, INT32_MAX));
    };
    if (key.code == "KeyT" && key.ctrl) {
        if (window.open_cue_text) window.open_cue_text();
    } else if (key.code == "Escape") {
        if (window.close_dropdown && window.close_dropdown()) return;
        if (window.close_window) window.close_window();
    } else if (key.typing) {
        return;
    } else if (key.code == "Delete" || (key.code == "Backspace" && key.ctrl)) {
        confirm_delete_tracks(*window.store, window.alert, window.cue_id, state.selected_track.peek(), state,
                              *window.scope);
    } else if (key.code == "ArrowUp") {
        select_track_at(step(-1), *window.store, window.cue_id, state);
    } else if (key.code == "ArrowDown") {
        select_track_at(step(1), *window.store, window.cue_id, state);
    }
}

}  // namespace tolvane::ui::windows::edit_cue
