// Which store changes re-run each engine effect of the main window (each reads only its own
// fields, so a wrong path would leave it deaf or busy), and what a run of the timecode-sources
// effect does.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "engine/playback/control/environment.hpp"
#include "engine/timecode/clock.hpp"
#include "reactive/effect.hpp"
#include "runtime/engine.hpp"
#include "state/state_harness.hpp"
#include "ui/windows/main/connections.hpp"
#include "ui/windows/main/engine_tasks.hpp"
#include "ui/windows/main/network_midi.hpp"
#include "ui/windows/main/settings_effects.hpp"

namespace tolvane::ui::windows::main {
namespace {

using engine::project::Project;
using engine::settings::Settings;
using engine::settings::SettingsKey;
using engine::state::AppStore;
namespace state = engine::state;

TEST(EngineEffects, EachEffectRunsAgainOnlyAfterAChangeOfWhatItFollows) {
    state_test::Harness h;
    AppStore& store = *h;
    runtime::EngineExecutor engine(1);
    engine::playback::control::ControlConnectionRegistry registry;
    auto env = std::make_shared<engine::playback::control::ControlEnvironment>();
    env->executor = engine.executor();
    env->registry = &registry;
    auto [tx, rx] = runtime::mpsc::unbounded_channel<engine::MainWindowEvent>();
    engine::playback::control::ControlConnections connections(env, tx);
    // The server effect compares against this state, so it begins with the settings the store
    // holds now.
    ServerRestartState server{peek_server_settings(store), {}, {}};
    OscInputEffectState osc;
    NetworkMidiEffectState midi;
    OutputAssignment outputs;
    TimecodeSourcesEffectState timecodes;
    runtime::Notify wake;

    // The effects capture the states, the registry, the connections and the stores by reference,
    // so they are declared after all of these and cleared by hand before the engine shuts down.
    // The actions passed in are stubs: the test is about which effects run, not about what they
    // start.
    std::map<std::string, reactive::Effect> effects;
    effects.emplace("theme", reactive::Effect([&] { theme_effect(store, [](bool, auto) {}); }));
    effects.emplace("server", reactive::Effect([&] {
        server_settings_effect(store, server, h.executor, [](AppStore&) -> runtime::Task<void> { co_return; });
    }));
    effects.emplace("osc", reactive::Effect([&] { osc_input_effect(store, osc, [](auto, auto, auto, auto) {}); }));
    effects.emplace("midi", reactive::Effect([&] { network_midi_effect(store, midi, h.executor, [](auto) { return true; }); }));
    effects.emplace("outputs", reactive::Effect([&] { output_devices_effect(store, outputs, wake); }));
    effects.emplace("control", reactive::Effect([&] { control_devices_effect(store, connections); }));
    effects.emplace("timecodes", reactive::Effect([&] {
        timecode_sources_effect(store, timecodes, h.executor, [](auto) { return std::vector<std::string>{}; }, wake);
    }));
    // Settles the first runs, so that every run counted below was caused by a change.
    reactive::flush_effects();

    struct Change {
        const char* name;
        std::function<void()> write;
        std::set<std::string> reruns;
    };
    const auto project_field = [&](auto member, std::uint32_t step) { return store.project().field(member, step); };
    // The changes are applied in this order to one store, each on top of those before it. An empty
    // set means that no effect may run: nothing here follows the remote password or the cues.
    // Replacing the whole project or the whole settings record must reach every effect that reads
    // a field inside it.
    const Change changes[] = {
        {"dark mode", [&] { settings_field(store, &Settings::dark_mode, SettingsKey::dark_mode).write(true); }, {"theme"}},
        {"interface size",
         [&] { settings_field(store, &Settings::ui_size, SettingsKey::ui_size).write(engine::settings::UiSize::Small); },
         {"theme"}},
        {"server port", [&] { settings_field(store, &Settings::server_port, SettingsKey::server_port).write(8080); }, {"server"}},
        {"server enabled", [&] { settings_field(store, &Settings::server_enabled, SettingsKey::server_enabled).write(false); },
         {"server"}},
        {"OSC port", [&] { settings_field(store, &Settings::osc_port, SettingsKey::osc_port).write(9000); }, {"osc"}},
        {"OSC enabled", [&] { settings_field(store, &Settings::osc_enabled, SettingsKey::osc_enabled).write(true); }, {"osc"}},
        {"remote password",
         [&] { settings_field(store, &Settings::remote_password, SettingsKey::remote_password).write("pw"); }, {}},
        {"MIDI devices", [&] { project_field(&Project::mididevices, state::project_mididevices_step).write({engine::MidiDevice{}}); },
         {"midi"}},
        {"outputs", [&] { project_field(&Project::outputs, state::project_outputs_step).write({engine::Output{}}); }, {"outputs"}},
        {"control devices",
         [&] { project_field(&Project::control_devices, state::project_control_devices_step).write({engine::ControlDevice{}}); },
         {"control"}},
        {"timecode sources",
         [&] { project_field(&Project::timecodes, state::project_timecodes_step).write({engine::TimecodeSource{}}); },
         {"timecodes"}},
        {"cues", [&] { store.cues().write({state_test::make_cue("c1")}); }, {}},
        {"another project", [&] { store.project().write(engine::state::GlobalStore::fresh_project()); },
         {"midi", "outputs", "control", "timecodes"}},
        {"the whole settings record", [&] { store.settings().write(Settings{}); }, {"theme", "server", "osc"}},
    };
    for (const auto& change : changes) {
        // Run counts are compared before and after, so the set tells whether an effect ran, not
        // how often. The flush is needed in between, because a write alone does not have to run
        // the effects at once.
        std::map<std::string, std::size_t> before;
        for (const auto& [name, effect] : effects) before[name] = effect.run_count();
        change.write();
        reactive::flush_effects();
        std::set<std::string> reran;
        for (const auto& [name, effect] : effects) {
            if (effect.run_count() != before[name]) reran.insert(name);
        }
        // Comparing whole sets catches both mistakes: an effect that missed its change and one
        // that ran for a change it does not follow.
        EXPECT_EQ(reran, change.reruns) << change.name;
    }
    // Clearing first ends the effects while the connections and the executor they refer to are
    // still alive.
    effects.clear();
    engine.shutdown();
}

TEST(TimecodeSourcesEffect, PublishesTheSourcesChecksTheInputsAndWakesTheDeviceLoop) {
    state_test::Harness h;
    std::vector<engine::TimecodeSource> sources(2);
    sources[0].id = "in";
    sources[0].name = "LTC in";
    sources[0].kind = engine::TimecodeKind::Input;
    // 50 ms is below the lower limit for inputs, so the clock must get 100 ms, which is
    // 100'000'000 ns. The output source sets no freewheel and must show 0, so the limit does not
    // apply to it.
    sources[0].freewheel = core::Duration::from_millis(50);
    sources[1].id = "out";
    sources[1].kind = engine::TimecodeKind::Output;
    h.store->project().field(&Project::timecodes, state::project_timecodes_step).write(sources);

    TimecodeSourcesEffectState state;
    runtime::Notify wake;
    std::mutex mutex;  // the checks run on the blocking pool
    std::vector<std::vector<std::string>> checked;
    // Returns a copy made under the lock, so the caller can compare it while a check on the pool
    // adds another entry.
    const auto checks = [&] {
        std::lock_guard lock(mutex);
        return checked;
    };
    // The function writes to locals of this test from a pool thread. They must outlive every check
    // that was started.
    const TimecodeInputCheck check = [&](std::vector<engine::TimecodeSource> given) {
        std::vector<std::string> ids;
        for (const auto& s : given) ids.push_back(s.id);
        std::lock_guard lock(mutex);
        checked.push_back(ids);
        return std::vector<std::string>{};
    };
    // The effect function is called directly, outside a reactive effect, so each call is exactly
    // one run and the writes in between trigger none. The same state object goes into all three
    // calls, since it carries what the earlier runs left.
    timecode_sources_effect(*h, state, h.executor, check, wake);
    const auto in_clock = engine::timecode::find_timecode_clock("in");
    ASSERT_TRUE(in_clock);
    EXPECT_EQ(in_clock->freewheel_ns, 100'000'000u) << "an input's freewheel limit is at least 100 ms";
    ASSERT_TRUE(engine::timecode::find_timecode_clock("out"));
    EXPECT_EQ(engine::timecode::find_timecode_clock("out")->freewheel_ns, 0u);

    // A rename keeps the clock; the second run's check does not cancel the first one's.
    sources[0].name = "LTC main";
    h.store->project().field(&Project::timecodes, state::project_timecodes_step).write(sources);
    timecode_sources_effect(*h, state, h.executor, check, wake);
    // The same clock object must come back, not an equal one, so that whoever already holds it
    // keeps following the renamed source.
    EXPECT_EQ(engine::timecode::find_timecode_clock("in"), in_clock);
    // Settling runs the tasks of the harness executor on this thread, and the sleep gives the
    // blocking pool time. The loop gives up after about 5 s, and the comparison below then fails.
    for (int i = 0; i < 500 && checks().size() < 2; ++i) {
        h.settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Each run passes on the complete list, outputs included; choosing the inputs is left to the
    // check.
    EXPECT_EQ(checks(), (std::vector<std::vector<std::string>>{{"in", "out"}, {"in", "out"}}));

    bool woken = false;
    // The waiter starts after the effect has already raised the wake, so this also relies on
    // Notify keeping a raise that found nobody waiting. The references are parameters and not
    // captures, because the lambda object is gone after this statement while its coroutine still
    // uses them.
    auto waiter = h.executor.spawn([](runtime::Notify& n, bool& flag) -> runtime::Task<void> {
        co_await n.wait();
        flag = true;
    }(wake, woken));
    h.settle();
    EXPECT_TRUE(woken) << "the device loop's next pass looks up the clocks again";

    // With its source gone from the project, the clock can no longer be found by its id.
    h.store->project().field(&Project::timecodes, state::project_timecodes_step).write({});
    timecode_sources_effect(*h, state, h.executor, check, wake);
    EXPECT_FALSE(engine::timecode::find_timecode_clock("in"));
    // Waits for the third check before the test returns, because that check still writes to the
    // locals above.
    for (int i = 0; i < 500 && checks().size() < 3; ++i) {
        h.settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace
}  // namespace tolvane::ui::windows::main
