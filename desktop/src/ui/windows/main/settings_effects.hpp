#pragma once
// Effect bodies of the main window that follow the settings: the colour theme and interface size,
// and the remote-control server, restarted 600 ms after the last change of `server_enabled` or
// `server_port` (a change undone within that time restarts nothing). Each body is called by the
// window's reactive effect: its reads of the store subscribe it; its own state is peeked.
#include <cstdint>
#include <functional>

#include "engine/settings/settings.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/settings_field.hpp"
#include "reactive/store.hpp"
#include "runtime/executor.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::windows::main {

// The windows read and write settings through the store's field lens.
using engine::state::settings_field;

// `theme_effect`: reads `dark_mode` and `ui_size` (subscribing) and hands them to `apply`
// (the window's apply_theme). The caller also reads the page generation, so a reloaded page gets
// its classes again.
void theme_effect(const engine::state::AppStore& store,
                  const std::function<void(bool dark_mode, engine::settings::UiSize size)>& apply);

// `recent_menu_effect`: reads `recent_projects` (subscribing) and hands it to `apply` (the menu's
// Open Recent rebuild), so a show opened or saved during the run appears there at once.
void recent_menu_effect(const engine::state::AppStore& store,
                        const std::function<void(const std::vector<std::filesystem::path>& recent)>& apply);

struct ServerSettingsPair {
    bool enabled = true;
    std::uint16_t port = 0;
    friend bool operator==(const ServerSettingsPair&, const ServerSettingsPair&) = default;
};

// The pair as it is now, without subscribing (the initial applied value).
ServerSettingsPair peek_server_settings(const engine::state::AppStore& store);

inline constexpr runtime::Duration server_restart_delay = std::chrono::milliseconds(600);

// Stops the running server and starts one from the settings in the store.
using ServerRestart = std::function<runtime::Task<void>(engine::state::AppStore&)>;

struct ServerRestartState {
    ServerSettingsPair applied;         // what the running server was started with
    runtime::JoinHandle<void> pending;  // the delayed restart, cancelled by the next change
    runtime::JoinHandle<void> running;  // the restart under way: never cut short
};

// `delayed_server_restart`: after 600 ms records `settings` as applied, then restarts the server.
// From then on the restart is no longer the pending task's: a later change cannot cut it short
// (leaving no server), and the next restart waits for it to finish.
runtime::Task<void> delayed_server_restart(engine::state::AppStore& store, ServerRestartState& state,
                                           ServerSettingsPair settings, ServerRestart restart);

// `server_settings_effect`: reads both settings (subscribing), cancels a pending restart and, when
// they differ from the applied pair, spawns the delayed restart on `executor`. The state and the
// store outlive the executor's tasks (the window owns all three).
void server_settings_effect(engine::state::AppStore& store, ServerRestartState& state, runtime::UiExecutor& executor,
                            ServerRestart restart);

}  // namespace tolvane::ui::windows::main
