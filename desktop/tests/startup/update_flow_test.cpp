/*
 * Runs update checks and an installation as tasks on an executor and looks at what reaches the
 * alert and the log when they fail. The fixture sends the checks to a local address that refuses
 * connections. The tests call run_ready again and again with short pauses, because work on the
 * blocking pool finishes in its own time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "runtime/blocking_pool.hpp"
#include "support/recording_sink.hpp"
#include "ui/windows/update_flow.hpp"

using namespace tolvane;
namespace state = tolvane::engine::state;

namespace {

// Drives the executor in real time until `done` or 60 s.
template <class Done>
void drive(runtime::UiExecutor& executor, Done done) {
    // Running out of time is not reported here, so callers have to assert afterwards that their
    // task has finished.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until) {
        executor.run_ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class UpdateFlow : public testing::Test {
protected:
    void SetUp() override {
        // The executor gets a pointer only, so the pool has to stay alive while tasks use it.
        executor_.set_blocking_pool(&pool_);
        // A refused connection on this machine: a failure at once, never the network.
        ::setenv("TOLVANE_SERVER_URL", "http://127.0.0.1:9", 1);
    }
    void TearDown() override { ::unsetenv("TOLVANE_SERVER_URL"); }

    runtime::UiExecutor executor_;
    runtime::BlockingPool pool_;
    // GoogleTest builds a new fixture for each test, so alerts and notifications start out empty
    // every time.
    state::AppStore store_{state::GlobalStore{}, state::Services{}};
    reactive::Store<state::AlertStore> alert_store_{state::AlertStore{}};
};

TEST_F(UpdateFlow, InteractiveFailureWaitsForTheOpenQuestionThenShowsItself) {
    state::AlertLens alert = alert_store_.lens();
    auto recovery = state::show_alert(alert, state::AlertQuestion{"Recover Changes", "The last run ended with unsaved changes. Recover them?",
                                                                  "Recover", std::string("Discard"),
                                                                  state::AlertButtonStyle::Plain, false, std::nullopt});
    auto check = executor_.spawn(ui::windows::check_for_updates(store_, alert, true, ui::windows::UpdateSetup{}));
    // Long enough for the refused request to have come back.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Runs the full two seconds and does not wait for the task: the check cannot finish while the
    // question is open, and drive would use up its 60 s.
    while (std::chrono::steady_clock::now() < until) {
        executor_.run_ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(alert_store_.peek().title, "Recover Changes") << "the recovery question stays";
    // Answering closes the recovery question, which lets the waiting check show its own alert.
    state::alert_respond(alert, state::AlertChoice::Second);
    drive(executor_, [&] { return check.is_finished(); });
    ASSERT_TRUE(check.is_finished());
    EXPECT_EQ(alert_store_.peek().title, "Update");
    EXPECT_TRUE(alert_store_.peek().message.starts_with("Update check failed: ")) << alert_store_.peek().message;
}

TEST_F(UpdateFlow, BackgroundFailureIsOnlyLogged) {
    // Created before the task is spawned, so that no line of the check is missed.
    test_support::RecordedLog log;
    state::AlertLens alert = alert_store_.lens();
    auto check = executor_.spawn(ui::windows::check_for_updates(store_, alert, false, ui::windows::UpdateSetup{}));
    drive(executor_, [&] { return check.is_finished(); });
    ASSERT_TRUE(check.is_finished());
    EXPECT_FALSE(alert_store_.peek().open);
    EXPECT_TRUE(store_.peek().notifications.empty());
    bool logged = false;
    for (const auto& line : log->lines()) {
        // Level, target and text have to match within one and the same line; other lines may come
        // before or after it.
        logged |= line.level == core::log::Level::Info && line.target == "Tolvane::ui::windows::main" &&
                  line.text.starts_with("update check failed: ");
    }
    EXPECT_TRUE(logged);
}

TEST_F(UpdateFlow, InstallFailureIsLoggedAndShown) {
    test_support::RecordedLog log;
    state::AlertLens alert = alert_store_.lens();
    api::UpdateClientConfig config = api::update_client_config();
    config.release_public_key = "";
    auto install = executor_.spawn(ui::windows::install_update(alert, api::UpdateInfo{}, api::InstallContext{}, config));
    drive(executor_, [&] { return install.is_finished(); });
    ASSERT_TRUE(install.is_finished());
    EXPECT_EQ(alert_store_.peek().message, "Update failed: no release public key baked into this build");
    // The same reason goes to both places, with a capital letter in the alert and a small one in
    // the log.
    EXPECT_TRUE(log->contains(core::log::Level::Error, "update failed: no release public key baked into this build"));
}

}  // namespace
