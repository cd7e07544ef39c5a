/*
 * Turns a key message from a page into one of the shared project actions and starts that action in
 * the window that received it. Parsing fills a KeyEvent, a lookup without side effects picks the
 * action, and run_shared_action carries it out, so callers that already know the action can enter
 * at the last step. Actions that may ask or wait run as spawned tasks, while the theme switch is
 * done before the call returns.
 */
#include "process/shortcuts.hpp"

#include "engine/state/confirmations.hpp"
#include "engine/state/project_files.hpp"
#include "reactive/hooks.hpp"

namespace tolvane {
namespace {

namespace state = engine::state;

// The store is held by reference across the wait, so it must outlive the task.
runtime::Task<void> save_task(state::AppStore& store, state::AlertLens alert) { co_await state::save_project(store, alert); }
runtime::Task<void> save_as_task(state::AppStore& store, state::AlertLens alert) {
    co_await state::save_project_as(store, alert);
}

}  // namespace

KeyEvent key_event(const shared_ui::events::WindowEvent& event) {
    KeyEvent key;
    key.code = std::string(event.text("code"));
    key.ctrl = event.flag("ctrl");
    key.shift = event.flag("shift");
    key.alt = event.flag("alt");
    key.meta = event.flag("meta");
    key.typing = event.flag("typing");
    return key;
}

KeyEvent read_key_event(std::string_view json) { return key_event(shared_ui::events::WindowEvent::parse(json)); }

ShortcutAction shared_shortcut_action(const KeyEvent& key) {
    // The typing flag is not consulted, so Ctrl+S saves while a text field has the focus too.
    if (key.code.size() != 4 || !key.ctrl) return ShortcutAction::None;
    if (key.code == "KeyN") return ShortcutAction::NewProject;
    if (key.code == "KeyO") return ShortcutAction::OpenProject;
    if (key.code == "KeyS") return key.shift ? ShortcutAction::SaveAs : ShortcutAction::Save;
    if (key.code == "KeyD" && key.shift) return ShortcutAction::ToggleDarkMode;
    return ShortcutAction::None;
}

void run_shared_action(ShortcutAction action, state::AppStore& store, state::AlertLens alert) {
    // Scope tasks of the window whose handler runs: they end with the window.
    auto start = [](runtime::Task<void> task) { reactive::spawn(std::move(task)); };
    switch (action) {
    case ShortcutAction::NewProject: start(state::confirm_save_before_new(store, alert)); break;
    case ShortcutAction::OpenProject: start(state::confirm_save_before_open(store, alert, std::nullopt)); break;
    case ShortcutAction::Save: start(save_task(store, alert)); break;
    case ShortcutAction::SaveAs: start(save_as_task(store, alert)); break;
    case ShortcutAction::ToggleDarkMode:
        // The flip reads the current value inside the update, and the settings are saved after it
        // so that the new value is already in place.
        store.settings().update([](engine::settings::Settings& s) { s.dark_mode = !s.dark_mode; });
        store.save_settings();
        break;
    case ShortcutAction::None: break;
    }
}

void handle_shared_shortcut(const KeyEvent& key, state::AppStore& store, state::AlertLens alert) {
    run_shared_action(shared_shortcut_action(key), store, alert);
}

}  // namespace tolvane
