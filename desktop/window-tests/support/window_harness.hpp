#pragma once
// What every window test does around its own checks: the names it uses, the hidden desk's run with
// the shared assets and the test's driving task, a secondary window its opener made once it is
// shown, its X window found by title, photographs in both themes (window_common.hpp), and the shell
// asked to shut down.
// UI thread tasks of the test's executor.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/state/global_store.hpp"
#include "hidden_desk.hpp"
#include "legibility.hpp"
#include "page_waits.hpp"
#include "process/startup.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/frame/window_frame.hpp"
#include "ui/windows/main/window_openers.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "webview_shell/testing/page_queries.hpp"
#include "window_common.hpp"

namespace window_harness {

// The names the tests share, and the pages photographed per theme (window_common.hpp), with the
// desk's frame: `using namespace window_harness;` in a test's own namespace.
using namespace window_common;
namespace frame = tolvane::ui::windows::frame;

inline void stop(webview_shell::Shell& shell) { webview_shell::testing::shut_down(shell); }

// The window's handle released, then the shell asked to shut down.
inline void stop(webview_shell::Shell& shell, webview_shell::DesktopHandle& window) {
    window.reset();
    stop(shell);
}

// The hidden desk's main window and the window system the openers use, once it is shown.
struct Desk {
    webview_shell::DesktopHandle main;
    tolvane::ui::windows::main::Windows windows;
};

inline runtime::Task<Desk> desk(webview_shell::Shell& shell) {
    Desk out;
    out.main = shell.context(1);
    EXPECT_TRUE(co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; }));
    out.windows = frame::shell_window_system(out.main);
    co_return out;
}

// A window's root that draws the frame around `body`, as the desk's secondary windows do.
struct FramedProps {
    state::AppStore* store = nullptr;
    reactive::Element body;
    bool operator==(const FramedProps&) const = default;
};
inline reactive::Element framed(const FramedProps& props) {
    frame::WindowFrameProps framed;
    framed.store = props.store;
    framed.body = props.body;
    return reactive::component(frame::window_frame, framed);
}

// The page of the secondary window behind `handle` (what its opener kept), once its native window
// is shown within `within`. Without a window the failure is recorded, the shell is asked to shut
// down and the page is null.
inline runtime::Task<webview_shell::DesktopHandle> shown(webview_shell::Shell& shell,
                                                         std::shared_ptr<state::WindowShell> handle,
                                                         std::chrono::seconds within) {
    auto* opened = dynamic_cast<frame::SecondaryWindowShell*>(handle.get());
    EXPECT_NE(opened, nullptr) << "the opener keeps the window's handle";
    if (opened == nullptr) {
        stop(shell);
        co_return nullptr;
    }
    auto window = shell.context(opened->window_id());
    EXPECT_TRUE(co_await webview_shell::testing::wait_until([&] { return hidden_desk::native_visible(*window); },
                                                            within))
        << "never shown";
    co_return window;
}

// The X window id of the one titled "Tolvane - `title`", empty (and the failure recorded) when none
// is shown.
inline runtime::Task<std::string> x_window(std::string title) {
    const std::string id = co_await run_program("xdotool search --onlyvisible --name '^Tolvane - " + title +
                                                "$' | head -n 1");
    EXPECT_FALSE(id.empty()) << "no window titled Tolvane - " << title;
    co_return id;
}

// Runs the hidden desk of `size` (its web data under a folder named `name`) with the shared assets,
// `drive(shell, store)` started once the shell runs; the shell's exit code.
inline int run(state::AppStore& store, const std::string& name, std::pair<int, int> size,
               runtime::Task<void> (*drive)(webview_shell::Shell&, state::AppStore&)) {
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    runtime::UiExecutor executor;
    runtime::JoinHandle<void> driver;
    return hidden_desk::run(executor, name, size, [&](webview_shell::Shell& shell) {
        driver = executor.spawn(drive(shell, store));
    });
}

}  // namespace window_harness
