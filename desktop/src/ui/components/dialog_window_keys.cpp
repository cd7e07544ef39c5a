/*
 * Passes one keydown message of a secondary window to the alert, then the shortcuts, then Escape's
 * own steps, stopping early once the alert has taken the key.
 */
#include "ui/components/dialog_window_keys.hpp"

namespace tolvane::ui::components {

void handle_window_key(const KeyEvent& key, engine::state::AppStore& store, engine::state::AlertLens alert) {
    const ShortcutAction action = shared_shortcut_action(key);
    if (action == ShortcutAction::NewProject || action == ShortcutAction::OpenProject) {
        // A closed channel (the main window's loop has ended) drops the request.
        if (auto& events = store.peek().remote.events) {
            // Sends through a local copy, so the peeked state is left alone.
            auto sender = *events;
            if (action == ShortcutAction::NewProject) {
                sender.send(engine::NewProjectRequest{});
            } else {
                sender.send(engine::OpenProjectRequest{});
            }
        }
        // Returns even when no channel is set, so new and open never run as shared shortcuts in
        // this window.
        return;
    }
    handle_shared_shortcut(key, store, alert);
}

void dialog_window_keys(const shared_ui::events::WindowEvent& event, const DialogWindow& window) {
    if (event.type() != "keydown") return;
    const KeyEvent key = key_event(event);
    if (engine::state::alert_handle_key(window.alert, key.code)) return;
    handle_window_key(key, *window.store, window.alert);
    if (key.code != "Escape") return;
    // An empty std::function throws when called, hence the test before each call.
    if (window.close_dropdown && window.close_dropdown()) return;
    if (window.close_window) window.close_window();
}

}  // namespace tolvane::ui::components
