/*
 * Handles a key press in two ways: New Project and Open Project become requests on the event
 * channel of the main window's loop, while other keys go to the shared shortcut handling with the
 * given alert.
 */
#include "ui/windows/window_keys.hpp"

namespace tolvane::ui::windows {

void handle_window_key(const KeyEvent& key, engine::state::AppStore& store, engine::state::AlertLens alert) {
    const ShortcutAction action = shared_shortcut_action(key);
    if (action == ShortcutAction::NewProject || action == ShortcutAction::OpenProject) {
        // A closed channel (the main window's loop has ended) drops the request.
        if (auto& events = store.peek().remote.events) {
            auto sender = *events;
            if (action == ShortcutAction::NewProject) {
                sender.send(engine::NewProjectRequest{});
            } else {
                sender.send(engine::OpenProjectRequest{});
            }
        }
        // Returns even without a channel, so these two actions never reach the shared handling
        // below.
        return;
    }
    handle_shared_shortcut(key, store, alert);
}

}  // namespace tolvane::ui::windows
