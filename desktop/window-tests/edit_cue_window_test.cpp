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
#include "process/startup.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "runtime/time.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"

#include "support/edit_cue_opening.hpp"
#include "support/hidden_desk.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace edit_cue_window_test {

namespace {

namespace state = tolvane::engine::state;
namespace engine = tolvane::engine;
using webview_shell::testing::ask;
using namespace std::chrono_literals;


engine::Cue show_cue(std::string id, std::string name, std::size_t tracks) {
    engine::Cue cue;
    cue.id = std::move(id);
    cue.name = std::move(name);
    for (std::size_t i = 0; i < tracks; ++i) {
        engine::Track track = i == 0 ? engine::new_audio_track("") : engine::new_control_track();
        track.id = cue.id + "-t" + std::to_string(i);
        // Names as long as a real show's, so that a cut or an overlap shows.
        if (i == 0) track.tags = {{"t-storm", false}};
        track.name = i == 0 ? "Intro music - overture and house-to-half (extended cut for the matinee)"
                            : "Lights " + std::to_string(i) + ": preset 1024 to stage wash, 3 s fade";
        cue.tracks.push_back(std::move(track));
    }
    return cue;
}

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    edit_cue_opening::OpenedWindow opened = co_await edit_cue_opening::open(shell, store);
    if (!opened.page) co_return;
    auto& window = opened.page;
    EXPECT_EQ(window->webview().title(), "Tolvane - Edit Cue");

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

    const std::string x_window = co_await edit_cue_opening::x_window();
    for (const char* theme : {"light", "dark"}) {
        co_await window_harness::show_theme_legible(window, theme, "edit-cue-");
        co_await window_harness::photograph(x_window, std::string("edit-cue-") + theme + ".png");
    }

    // Each of the toolbar's five popups, opened by a click on its button and placed (the popup is
    // hidden until it has measured where it fits), then closed by its overlay. The Track panel's Tags
    // popup is not the toolbar's.
    (void)co_await ask(window, "document.body.classList.replace('dark', 'light'); return null");
    const std::string toolbar_popups =
        "[...document.querySelectorAll('.popup-button-container')].filter(e => !e.closest('.content-panel'))";
    const auto popup_shown = [&](int index) -> runtime::Task<bool> {
        for (int i = 0; i < 100; ++i) {
            if (co_await ask(window, "const c = " + toolbar_popups + "[" +
                                         std::to_string(index) +
                                         "]?.querySelector('.popup-button-content');"
                                         "return !!c && c.style.visibility === 'visible'") ==
                std::optional<std::string>("true"))
                co_return true;
            co_await runtime::sleep(20ms);
        }
        co_return false;
    };
    EXPECT_EQ(co_await ask(window, "return " + toolbar_popups + ".length"),
              std::optional<std::string>("5"));
    for (int index = 0; index < 5; ++index) {
        const std::string container =
            toolbar_popups + "[" + std::to_string(index) + "]";
        (void)co_await ask(window, container + ".querySelector('button').click(); return null");
        EXPECT_TRUE(co_await popup_shown(index)) << "popup " << index << " never placed";
        co_await page_waits::two_frames(window);
        const std::string popup = "edit-cue-popup-" + std::to_string(index);
        for (const char* theme : {"dark", "light"}) co_await window_harness::show_theme_legible(window, theme, popup + "-");
        co_await window_harness::photograph(x_window, popup + ".png");
        (void)co_await ask(window, container + ".querySelector('.popup-button-overlay')?.click(); return null");
        for (int i = 0; i < 100; ++i) {
            if (co_await ask(window, "return !" + container + ".querySelector('.popup-button-content')") ==
                std::optional<std::string>("true"))
                break;
            co_await runtime::sleep(20ms);
        }
    }

    // The track panel's Tags popup names each tag and its condition in words, in every size and
    // theme (a popup as narrow as its button once read "S…" and "n…").
    const std::string tags_popup = "document.querySelector('.content-panel .button:has(img[src*=\"/tags\"])')";
    (void)co_await ask(window, tags_popup + ".click(); return null");
    const window_harness::json conditions = co_await window_harness::ask_until(
        window,
        "const c = document.querySelector('.content-panel .popup-button-content');"
        "if (!c || c.style.visibility !== 'visible') return null;"
        "return [...c.querySelectorAll('.grid-2 > button')].map(b => b.textContent)",
        [](const window_harness::json& v) { return v.is_array(); });
    EXPECT_EQ(conditions, window_harness::json({"Smoke", "not required", "Storm", "requires off"}));
    co_await window_harness::photograph_themes(window, x_window, "edit-cue-tags-");
    (void)co_await ask(window, tags_popup + ".click(); return null");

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
    co_await page_waits::two_frames(window);
    co_await window_harness::photograph(x_window, "edit-cue-empty.png");
    window.reset();
    window_harness::stop(shell);
}

TEST(EditCueWindow, OpensForTheCueWithItsTemplateAndShowsWhenStyled) {
    watchdog::start(120);
    state::GlobalStore show;
    show.project.tags = {engine::Tag{"t-storm", "Storm", false}, engine::Tag{"t-smoke", "Smoke", true}};
    state::AppStore store{std::move(show), state::Services{}};
    store.cues().write(
        {show_cue("c1", "Opening - Act 1, Scene 1: the storm breaks over the harbour", 3), show_cue("c2", "Interval", 1)});
    EXPECT_EQ(window_harness::run(store, "tolvane-edit-cue", {1280, 800}, drive), 0);
}

}  // namespace

}  // namespace edit_cue_window_test
