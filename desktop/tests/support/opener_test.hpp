#pragma once
// The ground of a secondary window opener's tests: a UI executor bound to the test's thread, a
// scope for the opener's task, an empty store and the window system double (no reference geometry
// until the test gives some), with the quit list's window ids cleared. UI thread only.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "engine/state/global_store.hpp"
#include "reactive/scope.hpp"
#include "runtime/executor.hpp"
#include "ui/windows/main/quit_state.hpp"

#include "fake_window_system.hpp"

namespace test_support {

struct OpenerTest : ::testing::Test {
    runtime::UiExecutor executor;
    std::optional<reactive::Scope> scope{std::in_place, executor};
    tolvane::engine::state::AppStore store{tolvane::engine::state::GlobalStore{}, tolvane::engine::state::Services{}};
    std::shared_ptr<FakeWindowSystem> windows = std::make_shared<FakeWindowSystem>();

    OpenerTest() {
        executor.bind_to_current_thread();
        windows->main_area = std::nullopt;
        tolvane::ui::windows::main::secondary_window_ids().clear();
    }
    // The opener's task goes before the store and the double it uses.
    ~OpenerTest() override { scope.reset(); }
    // Runs what is ready until nothing is (at most 100 rounds).
    void run() {
        for (int i = 0; i < 100 && executor.run_ready() > 0; ++i) {
        }
    }
};

}  // namespace test_support
