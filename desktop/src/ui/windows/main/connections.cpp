/*
 * Carries settings and show data from the store to the engine, one effect for each concern. The
 * OSC effect stops the running input and starts its successor, and a chain of tokens makes the
 * successor wait for the earlier one to end. The OSC and output effects compare with what they
 * last applied, so a run that finds the same values does nothing. The cue number effects publish a
 * full new list on each run, and the control device effect leaves the decision to the connections
 * object.
 */
#include "ui/windows/main/connections.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>

#include "engine/events/cue_numbers.hpp"
#include "engine/osc_input/osc_input.hpp"
#include "runtime/engine.hpp"
#include "ui/windows/main/settings_effects.hpp"

namespace tolvane::ui::windows::main {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using engine::settings::Settings;
using engine::settings::SettingsKey;

namespace {

// Cancels its token however the coroutine ends (returned, or destroyed with the engine).
struct CancelOnExit {
    runtime::CancellationToken token;
    explicit CancelOnExit(runtime::CancellationToken t) : token(std::move(t)) {}
    // Not copyable, because the destruction of a copy would cancel the shared token while the
    // coroutine still runs.
    CancelOnExit(const CancelOnExit&) = delete;
    CancelOnExit& operator=(const CancelOnExit&) = delete;
    ~CancelOnExit() { token.cancel(); }
};

asio::awaitable<void> osc_input_after_previous(std::uint16_t port, engine::MainWindowSender events,
                                               runtime::CancellationToken stop, runtime::CancellationToken previous_ended,
                                               runtime::CancellationToken ended,
                                               engine::osc_input::OscInputTimings timings) {
    // Declared first, so it covers the early return below as well; otherwise a successor would sit
    // out its whole wait for an input that never began.
    const CancelOnExit mark_ended{std::move(ended)};
    if (!previous_ended.is_cancelled() && !stop.is_cancelled()) {
        // Limits the wait, so a previous input that is slow to end delays this one but cannot
        // block it for good.
        asio::steady_timer bound(co_await asio::this_coro::executor, osc_previous_input_wait);
        // Resumes as soon as one of the three finishes, and the others are cancelled. as_tuple
        // turns the timer's error into a result instead of an exception.
        co_await (bound.async_wait(asio::as_tuple(asio::use_awaitable)) || runtime::engine_cancelled(previous_ended) ||
                  runtime::engine_cancelled(stop));
    }
    // The stop may have arrived during the wait; checking here keeps an input that is already
    // replaced from starting.
    if (stop.is_cancelled()) co_return;
    co_await engine::osc_input::osc_input_task(port, std::move(events), std::move(stop), std::move(timings));
}

}  // namespace

OscInputStart engine_osc_input_start(runtime::EngineExecutor& engine, engine::MainWindowSender events,
                                     std::shared_ptr<std::atomic<std::uint16_t>> bound_port,
                                     std::chrono::milliseconds first_bind_wait) {
    // The returned function may be called many times, so it copies the sender and moves only its
    // own arguments. It holds the engine by reference, so the engine must outlive it.
    return [&engine, events = std::move(events), bound_port = std::move(bound_port), first_bind_wait](
               std::uint16_t port, runtime::CancellationToken stop, runtime::CancellationToken previous_ended,
               runtime::CancellationToken ended) {
        engine::osc_input::OscInputTimings timings;
        timings.first_bind_wait = first_bind_wait;
        if (bound_port) timings.bound_port = bound_port;
        runtime::spawn_on_strand(engine,
                                 osc_input_after_previous(port, events, std::move(stop), std::move(previous_ended),
                                                          std::move(ended), std::move(timings)),
                                 asio::detached);
    };
}

// Going from port 8000 to 8001 cancels the first input's stop token, then starts the second with
// the first's ended token, so the two follow each other rather than overlap within the wait limit.
void osc_input_effect(const engine::state::AppStore& store, OscInputEffectState& state, const OscInputStart& start) {
    const OscSettingsPair now{
        settings_field(store, &Settings::osc_enabled, SettingsKey::osc_enabled).read(),
        settings_field(store, &Settings::osc_port, SettingsKey::osc_port).read(),
    };
    if (state.applied == now) return;
    state.applied = now;
    state.stop.cancel();
    // Each input needs a fresh token, as the old one is now cancelled. While OSC is off, this
    // token belongs to no input.
    runtime::CancellationToken stop;
    if (now.enabled) {
        runtime::CancellationToken ended;
        start(now.port, stop, state.ended, ended);
        // Replaced only when an input starts. After switching off and on again, the new input
        // therefore still waits for the last one that ran.
        state.ended = ended;
    }
    state.stop = stop;
}

void cue_numbers_effect(const engine::state::AppStore& store) {
    std::vector<std::uint32_t> numbers;
    store.cues().with([&numbers](const std::vector<engine::Cue>& cues) {
        numbers.reserve(cues.size());
        for (const auto& cue : cues) numbers.push_back(cue.number);
    });
    engine::publish_show_cue_numbers(std::move(numbers));
}

// Reads both the live playback and the cue list, so a change in either counts. Numbers come out in
// the order of the cue list, not in the order the cues started.
void playing_cues_effect(const engine::state::AppStore& store) {
    std::vector<std::uint32_t> numbers;
    store.field(&engine::state::GlobalStore::live_playback, engine::state::StoreField::live_playback)
        .with([&](const engine::playback::LivePlayback& live) {
            store.cues().with([&](const std::vector<engine::Cue>& cues) {
                for (const auto& cue : cues)
                    if (live.live_cues.contains(cue.id)) numbers.push_back(cue.number);
            });
        });
    engine::publish_playing_cue_numbers(std::move(numbers));
}

// Takes only type and device, in list order. Renaming an output leaves the result equal, while
// swapping two outputs with different devices changes it.
OutputAssignment output_assignment(const std::vector<engine::Output>& outputs) {
    OutputAssignment pairs;
    pairs.reserve(outputs.size());
    for (const auto& output : outputs) pairs.emplace_back(output.type, output.device);
    return pairs;
}

bool output_devices_effect(const engine::state::AppStore& store, OutputAssignment& applied, runtime::Notify& wake) {
    auto pairs = store.project()
                     .field(&engine::project::Project::outputs, engine::state::project_outputs_step)
                     .with([](const std::vector<engine::Output>& outputs) { return output_assignment(outputs); });
    if (pairs == applied) return false;
    // The new assignment is stored before the wake, so whoever is woken finds it in place.
    applied = std::move(pairs);
    wake.notify();
    return true;
}

std::vector<ControlConnectionSpec> control_devices_to_connect(const std::vector<engine::ControlDevice>& devices) {
    return engine::playback::control::connectable_devices(devices);
}

// Keeps no record of its own: the connections object gets the full list on every run, and its
// answer is returned unchanged.
bool control_devices_effect(const engine::state::AppStore& store,
                            engine::playback::control::ControlConnections& connections) {
    return store.project()
        .field(&engine::project::Project::control_devices, engine::state::project_control_devices_step)
        .with([&](const std::vector<engine::ControlDevice>& devices) { return connections(devices); });
}

}  // namespace tolvane::ui::windows::main
