#pragma once
// A display-only window's root (Clock, Cue Text, Meters) on a TestRenderer over a real
// application store, with a shell double that records what the window asks of its native window
// (keep-above, visibility, scripts) and of the loop (CloseWindow), and a page whose key bridge
// messages the test plays. Shared by the three windows' test programs.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "reactive/test_renderer.hpp"
#include "webview_shell/desktop_context.hpp"

#include "../../../shared-ui/tests/support/fed_page.hpp"
#include "../support/fake_shell.hpp"
#include "../support/main_window_requests.hpp"
#include "../support/recording_webview.hpp"

namespace display_window_test {

namespace state = tolvane::engine::state;

using test_support::RecordingWebview;

struct DisplayWindowTest : ::testing::Test {
    std::unique_ptr<state::AppStore> store = std::make_unique<state::AppStore>(state::GlobalStore{}, state::Services{});
    test_support::FakeLoop loop;
    std::shared_ptr<RecordingWebview> webview = std::make_shared<RecordingWebview>();
    std::shared_ptr<webview_shell::DesktopService> window = test_support::desktop_over(loop, webview);
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    std::optional<reactive::TestRenderer> r;
    test_support::MainWindowRequests main_window{*store};

    void mount(reactive::VNode root) {
        r.emplace(std::move(root), [this](reactive::VirtualDom& dom) {
            dom.provide_root_context<webview_shell::DesktopHandle>(window);
            dom.provide_root_context<reactive::DocumentHandle>(page);
        });
        r->render();
    }
    void render() { r->render(); }

    // Plays one key bridge message into the window's listener installation.
    void send(const std::string& json) {
        for (auto& evaluation : page->evaluations)
            if (evaluation.script.find("await new Promise") != std::string::npos) (void)evaluation.to_app.send(json);
        r->render();
    }

    // The window's alert store, as its components find it.
    state::AlertLens alert() {
        const auto* found =
            r->runtime().in_root_scope([] { return reactive::current_scope().find_context<state::AlertLens>(); });
        if (found == nullptr) throw std::runtime_error("no alert store");
        return *found;
    }

};

}  // namespace display_window_test
