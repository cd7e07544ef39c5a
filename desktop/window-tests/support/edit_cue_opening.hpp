#pragma once
// Opening a cue's Edit Cue window in the window tests as the desk opens it, from the hidden desk's
// window (support/hidden_desk.hpp), photographing it in a theme, and a test's run: the hidden desk
// run with the shared assets and the test's driving task, ended by the shell asked to shut down. UI
// thread tasks of the test's executor.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/state/global_store.hpp"
#include "hidden_desk.hpp"
#include "page_waits.hpp"
#include "startup.hpp"
#include "ui/windows/edit_cue/edit_cue_window.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/main/window_openers.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace edit_cue_opening {

inline void stop(webview_shell::Shell& shell) {
    (void)shell.shared()->host->post(webview_shell::ShellLoopEvent{webview_shell::ShellLoopEvent::Shutdown{}});
}

// What the test keeps for as long as it uses the window.
struct OpenedWindow {
    webview_shell::DesktopHandle main;
    tolvane::ui::windows::main::Windows windows;
    std::shared_ptr<tolvane::engine::state::WindowShell> handle;
    webview_shell::DesktopHandle page;  // null when the opener kept no window
};

// The Edit Cue window of the cue at `index`, once its native window is shown. Without a window the
// failure is recorded, the shell is asked to shut down and `page` is null.
inline runtime::Task<OpenedWindow> open(webview_shell::Shell& shell, tolvane::engine::state::AppStore& store,
                                        std::uint64_t index = 0) {
    namespace frame = tolvane::ui::windows::frame;
    OpenedWindow out;
    out.main = shell.context(1);
    EXPECT_TRUE(co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; }));
    out.windows = frame::shell_window_system(out.main);
    co_await tolvane::ui::windows::main::open_edit_cue_window(
        &store, out.windows, tolvane::ui::windows::edit_cue::edit_cue_window_root, index);
    out.handle = store.peek().edit_cue_window.lock();
    auto* opened = dynamic_cast<frame::SecondaryWindowShell*>(out.handle.get());
    EXPECT_NE(opened, nullptr) << "the opener keeps the window's handle";
    if (opened == nullptr) {
        stop(shell);
        co_return out;
    }
    out.page = shell.context(opened->window_id());
    // As long as the page waits allow: with many windows' web processes at work (the window tests run
    // side by side) styling and revealing a new window can take well over 10 s.
    EXPECT_TRUE(co_await webview_shell::testing::wait_until([&] { return hidden_desk::native_visible(*out.page); },
                                                            std::chrono::seconds(30)))
        << "never shown";
    co_return out;
}

// The Edit Cue window's X window id, empty (and the failure recorded) when none is shown.
inline runtime::Task<std::string> x_window() {
    const std::string id = co_await webview_shell::testing::run_program(
        "xdotool search --onlyvisible --name '^Tolvane - Edit Cue$' | head -n 1");
    EXPECT_FALSE(id.empty());
    co_return id;
}

// The page in the "light" or "dark" theme, painted.
inline runtime::Task<void> show_theme(webview_shell::DesktopHandle window, std::string theme) {
    (void)co_await webview_shell::testing::ask(window, "document.body.classList.remove('light', 'dark');"
                                                       "document.body.classList.add('" +
                                                           theme + "'); return null");
    co_await page_waits::two_frames(window);
}

// A screenshot of the X window as /tmp/`name` (and into $TOLVANE_E2E_SCREENSHOTS when set); none
// without a window.
inline runtime::Task<void> photograph(std::string x_window, std::string name) {
    if (x_window.empty()) co_return;
    EXPECT_TRUE(co_await webview_shell::testing::screenshot(x_window, name, "TOLVANE_E2E_SCREENSHOTS"))
        << "no screenshot /tmp/" << name;
}

// Runs the hidden desk of `size` (its web data under a folder named `name`) with the shared assets,
// `drive(shell, store)` started once the shell runs; the shell's exit code.
inline int run(tolvane::engine::state::AppStore& store, const std::string& name, std::pair<int, int> size,
               runtime::Task<void> (*drive)(webview_shell::Shell&, tolvane::engine::state::AppStore&)) {
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    runtime::UiExecutor executor;
    runtime::JoinHandle<void> driver;
    return hidden_desk::run(executor, name, size, [&](webview_shell::Shell& shell) {
        driver = executor.spawn(drive(shell, store));
    });
}

}  // namespace edit_cue_opening
