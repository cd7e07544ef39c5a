// The Edit Cue window end to end on a private X display: opened by the main window's opener for
// the first cue of a two-cue show, it is titled "Tolvane - Edit Cue", shows itself once styled, and
// its page holds the window's template with the cue's row above its track list. Screenshots in
// both themes go to /tmp/edit-cue-{light,dark}.png, of each toolbar popup to
// /tmp/edit-cue-popup-{0..4}.png and of the cue emptied of tracks to /tmp/edit-cue-empty.png (and
// into $TOLVANE_E2E_SCREENSHOTS when set).
#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/state/track_list.hpp"
#include "engine/track_edit.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "runtime/time.hpp"
#include "startup.hpp"
#include "ui/windows/edit_cue/edit_cue_window.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/main/window_openers.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"

#include "support/hidden_desk.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace {

namespace state = tolvane::engine::state;
namespace engine = tolvane::engine;
namespace frame = tolvane::ui::windows::frame;
namespace main_window = tolvane::ui::windows::main;
using webview_shell::testing::ask;
using webview_shell::testing::run_program;
using webview_shell::testing::wait_until;
using namespace std::chrono_literals;

using hidden_desk::native_visible;

engine::Cue show_cue(std::string id, std::string name, std::size_t tracks) {
    engine::Cue cue;
    cue.id = std::move(id);
    cue.name = std::move(name);
    for (std::size_t i = 0; i < tracks; ++i) {
        engine::Track track = i == 0 ? engine::new_audio_track("") : engine::new_control_track();
        track.id = cue.id + "-t" + std::to_string(i);
        track.name = i == 0 ? "Intro music" : "Lights " + std::to_string(i);
        cue.tracks.push_back(std::move(track));
    }
    return cue;
}

runtime::Task<void> wait_frames(const webview_shell::DesktopHandle& window) {
    for (int i = 0; i < 100; ++i) {
        if (co_await ask(window,
                         "if (window._frames === undefined) { window._frames = 0; "
                         "requestAnimationFrame(() => requestAnimationFrame(() => { window._frames = 2; })); } "
                         "if (window._frames === 2) { delete window._frames; return true; } return false") ==
            std::optional<std::string>("true"))
            co_return;
        co_await runtime::sleep(20ms);
    }
}

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    auto main = shell.context(1);
    EXPECT_TRUE(co_await wait_until([&] { return shell.window_count() == 1; }));
    auto windows = frame::shell_window_system(main);
    co_await main_window::open_edit_cue_window(&store, windows, tolvane::ui::windows::edit_cue::edit_cue_window_root,
                                               0);
    const auto handle = store.peek().edit_cue_window.lock();
    auto* opened = dynamic_cast<frame::SecondaryWindowShell*>(handle.get());
    EXPECT_NE(opened, nullptr) << "the opener keeps the window's handle";
    if (opened == nullptr) {
        (void)shell.shared()->host->post(webview_shell::ShellLoopEvent{webview_shell::ShellLoopEvent::Shutdown{}});
        co_return;
    }
    auto window = shell.context(opened->window_id());
    EXPECT_EQ(window->webview().title(), "Tolvane - Edit Cue");
    EXPECT_TRUE(co_await wait_until([&] { return native_visible(*window); }, 10s)) << "never shown";

    // The template: one container, the cue's row above the two columns, the tracks in order.
    EXPECT_EQ(co_await ask(window, "return document.querySelectorAll('.container.vertical.stretch-2.padding').length"),
              std::optional<std::string>("1"));
    EXPECT_EQ(co_await ask(window,
                           "const c = document.querySelector('.container');"
                           "const row = document.getElementById('c1'), grid = c.querySelector('.grid-2.fill');"
                           "return !!row && !!grid && !!(row.compareDocumentPosition(grid) & 4)"),
              std::optional<std::string>("true"));
    EXPECT_EQ(co_await ask(window,
                           "return Array.from(document.querySelectorAll('.grid-2.fill .cue-row[id]'))"
                           ".map(r => r.id).join(',')"),
              std::optional<std::string>("\"c1-t0,c1-t1,c1-t2\""));
    EXPECT_EQ(co_await ask(window, "return document.querySelector('.inset-label span').textContent"),
              std::optional<std::string>("\"Cue\""));
    EXPECT_EQ(co_await ask(window, "return document.getElementById('c2')"), std::optional<std::string>("null"))
        << "only this cue's row";

    const std::string x_window =
        co_await run_program("xdotool search --onlyvisible --name '^Tolvane - Edit Cue$' | head -n 1");
    EXPECT_FALSE(x_window.empty());
    for (const char* theme : {"light", "dark"}) {
        (void)co_await ask(window, std::string("document.body.classList.remove('light', 'dark');"
                                               "document.body.classList.add('") +
                                       theme + "'); return null");
        co_await wait_frames(window);
        const std::string name = std::string("edit-cue-") + theme + ".png";
        if (!x_window.empty()) {
            EXPECT_TRUE(co_await webview_shell::testing::screenshot(x_window, name, "TOLVANE_E2E_SCREENSHOTS"))
                << "no screenshot /tmp/" << name;
        }
    }

    // Each of the toolbar's five popups, opened by a click on its button and placed (the popup is
    // hidden until it has measured where it fits), then closed by its overlay.
    (void)co_await ask(window, "document.body.classList.replace('dark', 'light'); return null");
    const auto popup_shown = [&](int index) -> runtime::Task<bool> {
        for (int i = 0; i < 100; ++i) {
            if (co_await ask(window, "const c = document.querySelectorAll('.popup-button-container')[" +
                                         std::to_string(index) +
                                         "]?.querySelector('.popup-button-content');"
                                         "return !!c && c.style.visibility === 'visible'") ==
                std::optional<std::string>("true"))
                co_return true;
            co_await runtime::sleep(20ms);
        }
        co_return false;
    };
    EXPECT_EQ(co_await ask(window, "return document.querySelectorAll('.popup-button-container').length"),
              std::optional<std::string>("5"));
    for (int index = 0; index < 5; ++index) {
        const std::string container =
            "document.querySelectorAll('.popup-button-container')[" + std::to_string(index) + "]";
        (void)co_await ask(window, container + ".querySelector('button').click(); return null");
        EXPECT_TRUE(co_await popup_shown(index)) << "popup " << index << " never placed";
        co_await wait_frames(window);
        const std::string name = "edit-cue-popup-" + std::to_string(index) + ".png";
        if (!x_window.empty()) {
            EXPECT_TRUE(co_await webview_shell::testing::screenshot(x_window, name, "TOLVANE_E2E_SCREENSHOTS"))
                << "no screenshot /tmp/" << name;
        }
        (void)co_await ask(window, container + ".querySelector('.popup-button-overlay')?.click(); return null");
        for (int i = 0; i < 100; ++i) {
            if (co_await ask(window, "return !" + container + ".querySelector('.popup-button-content')") ==
                std::optional<std::string>("true"))
                break;
            co_await runtime::sleep(20ms);
        }
    }

    // The empty state: a cue without tracks shows an empty list and no track panel fields.
    state::tracks_of(store, 0).write({});
    for (int i = 0; i < 100; ++i) {
        if (co_await ask(window, "return document.querySelectorAll('.grid-2.fill .cue-row[id]').length") ==
            std::optional<std::string>("0"))
            break;
        co_await runtime::sleep(20ms);
    }
    EXPECT_EQ(co_await ask(window, "return document.querySelectorAll('.grid-2.fill .cue-row[id]').length"),
              std::optional<std::string>("0"));
    co_await wait_frames(window);
    if (!x_window.empty()) {
        EXPECT_TRUE(co_await webview_shell::testing::screenshot(x_window, "edit-cue-empty.png",
                                                               "TOLVANE_E2E_SCREENSHOTS"));
    }
    window.reset();
    (void)shell.shared()->host->post(webview_shell::ShellLoopEvent{webview_shell::ShellLoopEvent::Shutdown{}});
}

TEST(EditCueWindow, OpensForTheCueWithItsTemplateAndShowsWhenStyled) {
    g_timeout_add_seconds(
        120,
        [](gpointer) -> gboolean {
            ADD_FAILURE() << "timed out";
            std::_Exit(1);
        },
        nullptr);
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    runtime::UiExecutor executor;
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    store.cues().write({show_cue("c1", "Opening", 3), show_cue("c2", "Interval", 1)});
    runtime::JoinHandle<void> driver;
    const int code =
        hidden_desk::run(executor, "tolvane-edit-cue", std::pair{1280, 800}, [&](webview_shell::Shell& shell) {
            driver = executor.spawn(drive(shell, store));
        });
    EXPECT_EQ(code, 0);
}

}  // namespace
