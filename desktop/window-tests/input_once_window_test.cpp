// Input that must act exactly once, in the real Edit Cue and Settings windows on a private X display:
// a key's bridge message reaches the application once however many components listen in the
// window (each used to install its own page listeners, so every key and release went out three
// times), and one real click acts while an edited field still holds the focus, with the button
// held while the page handles the field's commit (a press whose element is replaced before the
// release gets no click at all).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/track_edit.hpp"
#include "runtime/time.hpp"
#include "support/edit_cue_opening.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "support/window_harness.hpp"
#include "ui/windows/settings/settings_window.hpp"

namespace input_once_window_test {

namespace {

using namespace window_harness;

// How many bridge listener sets the page holds, and how many messages one keyup on the window
// sends to the application.
constexpr const char* count_script = R"js(
const sets = Object.keys(window).filter(k => k.endsWith('_keyup')).length;
let sent = 0;
const handler = window.webkit.messageHandlers.ipc, post = handler.postMessage;
handler.postMessage = function (text) { if (String(text).includes('KeyQ')) ++sent; return post.apply(this, arguments); };
window.dispatchEvent(new KeyboardEvent('keyup', {code: 'KeyQ'}));
delete handler.postMessage;
return {sets, sent})js";

// The element's middle on the screen, once the page shows it.
runtime::Task<json> screen_point(webview_shell::DesktopHandle window, std::string element) {
    co_return co_await ask_until(
        window,
        fmt::format("const e = {}; if (!e) return null; const r = e.getBoundingClientRect();"
                    "return [Math.round(window.screenX + r.left + r.width / 2), Math.round(window.screenY + r.top + r.height / 2)]",
                    element),
        [](const json& v) { return v.is_array(); });
}

// A real click; with `held`, the button stays down while the page takes what the press set off.
runtime::Task<void> click(webview_shell::DesktopHandle window, std::string element, bool held = false) {
    const json at = co_await screen_point(window, element);
    if (!at.is_array()) {
        ADD_FAILURE() << "no " << element;
        co_return;
    }
    (void)co_await run_program(fmt::format("xdotool mousemove --sync {} {} && xdotool mousedown 1{} && xdotool mouseup 1",
                                           at[0].get<int>(), at[1].get<int>(), held ? " && sleep 0.5" : ""));
}

// Types into the field, once it shows its value, with the real keyboard (the X focus on
// `x_window`), so it is edited and keeps the focus.
runtime::Task<void> edit(webview_shell::DesktopHandle window, std::string x_window, std::string field) {
    const json value = co_await ask_until(window, "return " + field + "?.value || null", [](const json& v) { return v.is_string(); });
    EXPECT_TRUE(value.is_string()) << field << " never showed its value";
    co_await click(window, field);
    (void)co_await run_program("xdotool windowfocus --sync " + x_window + " key End type --delay 20 ' x'");
    const json focused = co_await ask_json(window, fmt::format("return document.activeElement === {}", field));
    EXPECT_EQ(focused, json(true)) << field << " holds the focus";
}

runtime::Task<void> expect_each_message_once(webview_shell::DesktopHandle window, const char* what) {
    const json counted = co_await ask_json(window, count_script);
    EXPECT_EQ(counted, json::parse(R"({"sets":1,"sent":1})")) << what;
}

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    auto opened = co_await edit_cue_opening::open(shell, store);
    if (!opened.page) co_return;
    auto edit_cue = opened.page;
    // Three components listen there: the window's keys, the track list and the waveform editor.
    co_await expect_each_message_once(edit_cue, "Edit Cue");

    const std::string selected = "return [...document.querySelectorAll('.cue-row.selected')].map(r => r.id)";
    const json second_row = json::parse(R"(["c1-t1"])");
    co_await edit(edit_cue, co_await edit_cue_opening::x_window(), "document.querySelector('.edit-cue-window .inset-label input')");
    co_await click(edit_cue, "document.getElementById('c1-t1')", true);
    EXPECT_EQ(co_await ask_until(edit_cue, selected, [&](const json& v) { return v == second_row; }, 10s), second_row)
        << "one click on a track row while the cue's name field was edited";
    EXPECT_EQ(store.cues().peek()[0].name, "Opening x");
    edit_cue.reset();

    co_await tolvane::ui::windows::settings::open_settings_window(&store, frame::shell_window_system(opened.main),
                                                                  nullptr);
    auto settings = co_await shown(shell, store.peek().settings_window.lock(), 30s);
    if (!settings) co_return;
    co_await expect_each_message_once(settings, "Settings");

    const auto tab = [](const char* name) {
        return fmt::format("[...document.querySelectorAll('.tab-btn')].find(b => b.textContent === '{}')", name);
    };
    const std::string active = "return document.querySelector('.tab-btn.active')?.textContent ?? null";
    const json remote = std::string("Remote"), general = std::string("General");
    co_await click(settings, tab("Remote"));
    EXPECT_EQ(co_await ask_until(settings, active, [&](const json& v) { return v == remote; }, 10s), remote);
    co_await edit(settings, co_await x_window("Settings"), "document.querySelectorAll('.path-row input')[0]");
    co_await click(settings, tab("General"), true);
    EXPECT_EQ(co_await ask_until(settings, active, [&](const json& v) { return v == general; }, 10s), general)
        << "one click on a tab while the password field was edited";
    EXPECT_EQ(store.peek().settings.remote_password, "stage x") << "the field committed as the focus left it";
    settings.reset();
    window_harness::stop(shell);
}

engine::Cue show_cue() {
    engine::Cue cue;
    cue.id = "c1";
    cue.name = "Opening";
    for (int i = 0; i < 3; ++i) {
        engine::Track track = i == 0 ? engine::new_audio_track("") : engine::new_control_track();
        track.id = "c1-t" + std::to_string(i);
        track.name = "Track " + std::to_string(i);
        cue.tracks.push_back(std::move(track));
    }
    return cue;
}

TEST(InputOnceWindow, AKeyIsSentOnceAndOneClickActsWhileAnEditedFieldIsFocused) {
    watchdog::start(150);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    store.settings().update([](tolvane::engine::settings::Settings& s) { s.remote_password = "stage"; });
    store.cues().write({show_cue()});
    EXPECT_EQ(window_harness::run(store, "tolvane-input-once", {1280, 800}, drive), 0);
}

}  // namespace

}  // namespace input_once_window_test
