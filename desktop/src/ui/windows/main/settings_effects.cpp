/*
 * Carries settings from the store to the window's theme, its recent menu and the remote-control
 * server. The first two effects read and apply directly. The server goes through two tasks: a
 * delayed one that the next change aborts, and the restart itself, which is spawned separately.
 */
#include "ui/windows/main/settings_effects.hpp"

#include "runtime/time.hpp"

namespace tolvane::ui::windows::main {

using engine::settings::Settings;
using engine::settings::SettingsKey;

void theme_effect(const engine::state::AppStore& store,
                  const std::function<void(bool dark_mode, engine::settings::UiSize size)>& apply) {
    const bool dark = settings_field(store, &Settings::dark_mode, SettingsKey::dark_mode).read();
    const auto size = settings_field(store, &Settings::ui_size, SettingsKey::ui_size).read();
    apply(dark, size);
}

void recent_menu_effect(const engine::state::AppStore& store,
                        const std::function<void(const std::vector<std::filesystem::path>& recent)>& apply) {
    apply(settings_field(store, &Settings::recent_projects, SettingsKey::recent_projects).read());
}

// Seeding `applied` with this pair lets the first effect run find no difference; the struct's
// default port 0 would look like a change.
ServerSettingsPair peek_server_settings(const engine::state::AppStore& store) {
    const auto& settings = store.peek().settings;
    return {settings.server_enabled, settings.server_port};
}

runtime::Task<void> delayed_server_restart(engine::state::AppStore& store, ServerRestartState& state,
                                           ServerSettingsPair settings, ServerRestart restart) {
    co_await runtime::sleep(server_restart_delay);
    // Recorded only after the delay. With port 8000 applied, a change to 8001 and back within 600
    // ms still compares with 8000 and restarts nothing.
    state.applied = settings;
    // The lambda captures nothing: its arguments live in the coroutine's frame, while captures
    // would die with the temporary lambda.
    state.running = runtime::UiExecutor::current().spawn(
        [](runtime::JoinHandle<void> previous, engine::state::AppStore& s, ServerRestart run) -> runtime::Task<void> {
            if (previous.valid()) co_await previous;
            co_await run(s);
        }(std::move(state.running), store, std::move(restart)));
}

void server_settings_effect(engine::state::AppStore& store, ServerRestartState& state, runtime::UiExecutor& executor,
                            ServerRestart restart) {
    // Both settings are read before any return, so each run subscribes to both.
    const ServerSettingsPair now{
        settings_field(store, &Settings::server_enabled, SettingsKey::server_enabled).read(),
        settings_field(store, &Settings::server_port, SettingsKey::server_port).read(),
    };
    // Cancelled before the comparison: an edit undone within the delay restarts nothing.
    state.pending.abort();
    if (now == state.applied) return;
    state.pending = executor.spawn(delayed_server_restart(store, state, now, std::move(restart)));
}

}  // namespace tolvane::ui::windows::main
