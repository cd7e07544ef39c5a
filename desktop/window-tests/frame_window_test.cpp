// A secondary window with the frame, end to end on a private X display: opened through the shell
// like every secondary window (hidden, no menu, the shared style head), it shows itself once its
// page has the theme class, every style sheet and its body, and Escape closes it, which drops its
// handle. Run also under openbox (TOLVANE_TEST_WINDOW_MANAGER, support/window_manager.hpp), where
// the window has a window manager's frame.
#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "process/startup.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "runtime/select.hpp"
#include "runtime/time.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"

#include "support/hidden_desk.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "support/window_harness.hpp"
#include "support/window_manager.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace frame_window_test {

namespace {

namespace state = tolvane::engine::state;
namespace frame = tolvane::ui::windows::frame;
using webview_shell::testing::ask;
using webview_shell::testing::wait_until;
using namespace std::chrono_literals;

using hidden_desk::native_visible;

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    auto desk = co_await window_harness::desk(shell);
    frame::WindowRequest request;
    request.title = "Frame test";
    request.size = {560, 420};
    request.min_size = {560, 420};
    request.root = reactive::component(
        window_harness::framed,
        window_harness::FramedProps{&store, reactive::el("p").cls("test-body").text("frame test").build()});
    auto opened = co_await desk.windows->open(std::move(request), frame::ReferenceWindow::main);
    EXPECT_TRUE(opened.has_value());
    if (!opened) {
        webview_shell::testing::shut_down(shell);
        co_return;
    }
    auto window = shell.context(opened->id);
    EXPECT_EQ(window->webview().title(), "Tolvane - Frame test");
    EXPECT_FALSE(native_visible(*window)) << "created hidden";

    // Shown once styled: the theme class and every style sheet of the head.
    EXPECT_TRUE(co_await wait_until([&] { return native_visible(*window); }, 10s)) << "never shown";
    EXPECT_EQ(co_await ask(window, "return document.body.className.split(' ')[0]"), std::optional<std::string>("\"light\""));
    EXPECT_EQ(co_await ask(window, "return Array.from(document.querySelectorAll('link[rel=stylesheet]'))"
                                   ".every(l => l.sheet !== null)"),
              std::optional<std::string>("true"));
    // The body arrives by the edit stream, which a busy machine may apply after the reveal.
    EXPECT_EQ(co_await page_waits::ask_until(window, "return document.querySelector('.import-window .test-body')?.textContent ?? null",
                                             [](const nlohmann::json& v) { return v == "frame test"; }),
              nlohmann::json("frame test"));

    // The reveal waits for the body as well: with the body taken out the script stays silent (the
    // round trip after it shows it has run), and it answers once the body is back.
    (void)co_await ask(window, "const m = document.getElementById('main'); window.keptBody = [...m.children];"
                               "window.keptBody.forEach(k => k.remove()); return null");
    auto reveal = window->eval(tolvane::startup::reveal_script);
    (void)co_await ask(window, "return null");
    EXPECT_FALSE((co_await runtime::timeout(50ms, reveal->recv())).has_value()) << "answered with no body";
    (void)co_await ask(window, "const m = document.getElementById('main');"
                               "window.keptBody.forEach(k => m.appendChild(k)); return null");
    EXPECT_TRUE((co_await runtime::timeout(5s, reveal->recv())).has_value()) << "no answer once the body was back";

    // Escape, once the key bridge listens, closes the window and its handle no longer resolves.
    bool listening = false;
    for (int i = 0; i < 200 && !listening; ++i) {
        listening = co_await ask(window, "return Object.keys(window).some(k => k.endsWith('_keydown'))") ==
                    std::optional<std::string>("true");
        if (!listening) co_await runtime::sleep(20ms);
    }
    EXPECT_TRUE(listening);
    (void)co_await ask(window, "window.dispatchEvent(new KeyboardEvent('keydown', {code: 'Escape'})); return null");
    window.reset();
    EXPECT_TRUE(co_await wait_until([&] { return shell.window_count() == 1; }, 10s)) << "Escape did not close it";
    EXPECT_TRUE(opened->handle.expired());
    webview_shell::testing::shut_down(shell);
}

TEST(FrameWindow, OpensHiddenShowsWhenStyledAndClosesOnEscape) {
    window_manager::WindowManager wm;
    ASSERT_EQ(wm.failure(), "");
    watchdog::start(120);
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    runtime::UiExecutor executor;
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    runtime::JoinHandle<void> driver;
    const int code = hidden_desk::run(executor, "tolvane-frame", std::pair{900, 700}, [&](webview_shell::Shell& shell) {
        driver = executor.spawn(drive(shell, store));
    });
    EXPECT_EQ(code, 0);
}

}  // namespace

}  // namespace frame_window_test
