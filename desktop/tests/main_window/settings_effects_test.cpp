// The remote-control server follows its two settings with a 600 ms debounce: a burst of edits is
// one restart with the last values, an edit undone in time is none, and a restart under way is
// never cut short by the next edit.
#include <gtest/gtest.h>

#include "state/state_harness.hpp"
#include "ui/windows/main/settings_effects.hpp"

namespace tolvane::ui::windows::main {
namespace {

using engine::settings::Settings;
using engine::settings::SettingsKey;
using namespace std::chrono_literals;

// One step of a case, timed from its start. An empty field leaves that setting alone; with both
// empty the effect merely runs, as when the window opens.
struct Edit {
    int at_ms;
    std::optional<bool> enabled;
    std::optional<std::uint16_t> port;
};

// Needs equality so that whole lists can be compared, which checks the number of restarts as well
// as their times and values.
struct Restart {
    long at_ms;
    ServerSettingsPair applied;  // as the restart found it
    friend bool operator==(const Restart&, const Restart&) = default;
};

// GoogleTest finds this through the type's namespace, so it has to stay next to Restart for
// failures to be readable.
void PrintTo(const Restart& r, std::ostream* os) {
    *os << "{" << r.at_ms << " ms, " << r.applied.enabled << ", " << r.applied.port << "}";
}

long elapsed_ms(const runtime::ManualClock& clock, runtime::TimePoint start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count());
}

TEST(ServerSettingsEffect, RestartsOnce600MsAfterTheLastEditWithTheLastValues) {
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        std::vector<Restart> restarts;
        ServerSettingsPair applied;
    };
    // Every case starts switched on at port 80. Each edit starts the delay again: the last of
    // three comes at 400, so the one restart is at 1000 with port 83. An edit undone at 700 is too
    // late for the restart at 600 and causes a second one at 1300.
    const Case cases[] = {
        {"opening the window", {{0, {}, {}}}, {}, {true, 80}},
        {"three port edits within 600 ms", {{0, {}, 81}, {200, {}, 82}, {400, {}, 83}}, {{1000, {true, 83}}}, {true, 83}},
        {"an edit set back in time", {{0, {}, 81}, {300, {}, 80}}, {}, {true, 80}},
        {"off and on again in time", {{0, false, {}}, {500, true, {}}}, {}, {true, 80}},
        {"turned off", {{0, false, {}}}, {{600, {false, 80}}}, {false, 80}},
        {"an edit undone after the delay", {{0, {}, 81}, {700, {}, 80}}, {{600, {true, 81}}, {1300, {true, 80}}}, {true, 80}},
    };
    for (const auto& c : cases) {
        state_test::Harness h;
        // The settings in force count as already applied, which is why the first run of the effect
        // restarts nothing.
        ServerRestartState state{peek_server_settings(*h), {}, {}};
        const auto start = h.clock.now();
        std::vector<Restart> restarts;
        ServerRestart restart = [&](engine::state::AppStore&) -> runtime::Task<void> {
            // Reads the applied pair from inside the restart, so it must hold the new values
            // before the restart is called.
            restarts.push_back({elapsed_ms(h.clock, start), state.applied});
            co_return;
        };
        for (const auto& edit : c.edits) {
            // Waits only for the gap since the previous edit. In the last case that gap of 700 ms
            // contains the restart due at 600.
            h.settle(start + std::chrono::milliseconds(edit.at_ms) - h.clock.now());
            if (edit.enabled) settings_field(*h, &Settings::server_enabled, SettingsKey::server_enabled).write(*edit.enabled);
            if (edit.port) settings_field(*h, &Settings::server_port, SettingsKey::server_port).write(*edit.port);
            // Run by hand after each step, even when nothing was written.
            server_settings_effect(*h, state, h.executor, restart);
        }
        // Three more seconds, well past the latest restart expected, so a surplus one would show
        // up.
        for (int i = 0; i < 30; ++i) h.settle(100ms);
        EXPECT_EQ(restarts, c.restarts) << c.name;
        EXPECT_EQ(state.applied, c.applied) << c.name;
    }
}

TEST(ServerSettingsEffect, AnEditDuringARestartWaitsForItInsteadOfCuttingItShort) {
    state_test::Harness h;
    ServerRestartState state{peek_server_settings(*h), {}, {}};
    const auto start = h.clock.now();
    std::vector<std::string> steps;
    ServerRestart restart = [&](engine::state::AppStore& store) -> runtime::Task<void> {
        // Read once before the sleep, so both steps name the port this restart began with,
        // although 82 is written meanwhile.
        const auto port = store.peek().settings.server_port;
        steps.push_back(std::to_string(elapsed_ms(h.clock, start)) + " stop and start " + std::to_string(port));
        co_await runtime::sleep(1s);  // waiting for the old server's thread
        steps.push_back(std::to_string(elapsed_ms(h.clock, start)) + " running " + std::to_string(port));
    };
    auto port = settings_field(*h, &Settings::server_port, SettingsKey::server_port);
    port.write(81);
    server_settings_effect(*h, state, h.executor, restart);
    h.settle(800ms);
    port.write(82);
    server_settings_effect(*h, state, h.executor, restart);
    for (int i = 0; i < 40; ++i) h.settle(100ms);
    // The edit at 800 is due at 1400, but the first restart runs until 1600, so the second starts
    // only then. Had it been cut short, "1600 running 81" would be missing.
    EXPECT_EQ(steps, (std::vector<std::string>{"600 stop and start 81", "1600 running 81", "1600 stop and start 82",
                                               "2600 running 82"}));
}

}  // namespace
}  // namespace tolvane::ui::windows::main
