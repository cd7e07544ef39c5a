#pragma once
// Effect bodies of the main window that keep services outside the view in line with the settings
// and the open project:
//   - the OSC control input follows `osc_enabled` and `osc_port` at once: the running input is
//     cancelled and, when enabled, a new one starts; the new one first waits (at most 2 s) for the
//     old one to have closed its socket, so a restart on the same port does not find it busy;
//   - a change of the outputs' (type, device) pairs wakes the output-device loop at once;
//   - a change of the control devices' connection settings restarts every control connection.
// Each body keeps what it last applied and does nothing when the new value equals it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/devices.hpp"
#include "engine/events/main_window_event.hpp"
#include "engine/output.hpp"
#include "engine/playback/control/connections.hpp"
#include "engine/playback/device_manager.hpp"
#include "engine/state/global_store.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/notify.hpp"

namespace runtime {
class EngineExecutor;
}

namespace tolvane::ui::windows::main {

// ---- OSC control input

struct OscSettingsPair {
    bool enabled = false;
    std::uint16_t port = 0;
    friend bool operator==(const OscSettingsPair&, const OscSettingsPair&) = default;
};

// Starts one OSC control input on `port` that ends when `stop` is cancelled. It must not open
// its socket before `previous_ended` is cancelled (or a short bound has passed), and cancels
// `ended` once its own socket is closed.
using OscInputStart = std::function<void(std::uint16_t port, runtime::CancellationToken stop,
                                         runtime::CancellationToken previous_ended, runtime::CancellationToken ended)>;

// How long a new input waits for the previous one to let go of its socket.
inline constexpr std::chrono::milliseconds osc_previous_input_wait{2000};

// The engine's OSC control input on `engine`, reporting through `events`. `bound_port` (optional)
// tells which port it listens on (0 while not listening); `first_bind_wait` is its wait before
// the first bind.
OscInputStart engine_osc_input_start(runtime::EngineExecutor& engine, engine::MainWindowSender events,
                                     std::shared_ptr<std::atomic<std::uint16_t>> bound_port = nullptr,
                                     std::chrono::milliseconds first_bind_wait = std::chrono::milliseconds(600));

// A token that is cancelled already: "no input before this one".
inline runtime::CancellationToken cancelled_token() {
    runtime::CancellationToken token;
    token.cancel();
    return token;
}

struct OscInputEffectState {
    std::optional<OscSettingsPair> applied;
    runtime::CancellationToken stop;                      // of the running input
    runtime::CancellationToken ended = cancelled_token();  // cancelled once the last input let go of its socket
};

// `osc_input_effect`: reads `osc_enabled` and `osc_port` (subscribing); on a change cancels the
// running input and, when enabled, starts the next one.
void osc_input_effect(const engine::state::AppStore& store, OscInputEffectState& state, const OscInputStart& start);

// `cue_numbers_effect`: reads the show's cues (subscribing) and publishes their numbers, so that
// the OSC input drops a command for a cue number the show does not have before it queues it.
void cue_numbers_effect(const engine::state::AppStore& store);

// `playing_cues_effect`: reads the cues playing now and the show's cues (subscribing) and
// publishes the playing ones' numbers, so that the OSC input drops a stop that stops nothing
// before it queues it.
void playing_cues_effect(const engine::state::AppStore& store);

// ---- Outputs

using OutputAssignment = std::vector<std::pair<std::string, std::string>>;  // (type, device) per output

OutputAssignment output_assignment(const std::vector<engine::Output>& outputs);

// `output_devices_effect`: reads the project's outputs (subscribing); when their (type, device)
// pairs differ from `applied`, stores them and wakes the output-device loop. True when it woke it.
bool output_devices_effect(const engine::state::AppStore& store, OutputAssignment& applied,
                           runtime::Notify& wake = engine::playback::device_wake());

// ---- Control devices

using ControlConnectionSpec = engine::playback::control::ConnectableDevice;

// `control_devices_to_connect`: in list order, the grandMA3, OSC, Behringer Wing and Allen & Heath
// SQ devices whose address is not empty.
std::vector<ControlConnectionSpec> control_devices_to_connect(const std::vector<engine::ControlDevice>& devices);

// `control_devices_effect`: reads the project's control devices (subscribing) and hands them to
// the connections, which restart every task when the connection list changed. True when they did.
bool control_devices_effect(const engine::state::AppStore& store,
                            engine::playback::control::ControlConnections& connections);

}  // namespace tolvane::ui::windows::main
