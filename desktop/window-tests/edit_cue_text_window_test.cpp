// The Edit cue text window on a private X display, opened by its opener for the selected cue of a
// small show: the editor focused with its whole text selected; Ctrl+1 pressed by xdotool colours it
// with the red variable and leaves no marker colour, in the page or in the cue; a real press on a
// swatch keeps the selection in the editor, so typing goes on there; a real click on "B" makes the
// selection bold; typing after a bare caret was coloured stores the colour's variable too.
// Photographed in both themes (/tmp/edit-cue-text-window-{light,dark}.png, and into
// $TOLVANE_E2E_SCREENSHOTS when set).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "support/page_waits.hpp"
#include "support/small_show.hpp"
#include "support/watchdog.hpp"
#include "support/window_harness.hpp"
#include "ui/windows/edit_cue_text/edit_cue_text_window.hpp"

namespace edit_cue_text_window_test {

namespace {

using namespace window_harness;
namespace main_window = tolvane::ui::windows::main;
using webview_shell::testing::wait_until;

void load_show(state::AppStore& store) {
    store.project().update([](engine::project::Project& p) {
        p.cues = small_show::preshow_and_blackout("Blackout, then Act 1\nStand by sound");
    });
    store.selected_index().write(1);
}

const std::string& blackout_text(state::AppStore& store) { return store.peek().project.cues.at(1).text; }

// The editor's state: wired, focused, what is selected and its markup.
constexpr const char* editor_script = R"js(
const ed = document.querySelector('.cue-rich-editor');
if (!ed || ed.dataset.cueRichWired !== '1') return null;
const s = window.getSelection();
return {focused: document.activeElement === ed, selected: s ? s.toString() : '', html: ed.innerHTML,
        inside: !!(s && s.rangeCount && ed.contains(s.getRangeAt(0).commonAncestorContainer))};
)js";

// Selects the first occurrence of `word` in the editor.
std::string select_word_script(const std::string& word) {
    return "const ed = document.querySelector('.cue-rich-editor'); const w = document.createTreeWalker(ed, "
           "NodeFilter.SHOW_TEXT); let n; while ((n = w.nextNode())) { const i = n.data.indexOf('" + word +
           "'); if (i >= 0) { const r = document.createRange(); r.setStart(n, i); r.setEnd(n, i + " +
           std::to_string(word.size()) + "); const s = window.getSelection(); s.removeAllRanges(); s.addRange(r); "
           "return true; } } return false;";
}

// A real press and release of the primary button on the centre of the element.
runtime::Task<void> real_click(webview_shell::DesktopHandle window, std::string x_window, std::string selector) {
    const json rect = co_await ask_json(window, "const r = document.querySelector('" + selector +
                                                    "').getBoundingClientRect(); return [r.left + r.width / 2, r.top + "
                                                    "r.height / 2]");
    EXPECT_TRUE(rect.is_array()) << selector;
    if (!rect.is_array()) co_return;
    (void)co_await run_program(webview_shell::testing::pointer_to(x_window, rect[0].get<double>(), rect[1].get<double>()) +
                               " click 1");
}

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    const auto desk = co_await window_harness::desk(shell);
    co_await main_window::open_edit_cue_text_window("c-bo", &store, desk.windows,
                                                    tolvane::ui::windows::edit_cue_text::edit_cue_text_window, true);
    auto window = co_await window_harness::shown(shell, store.peek().cue_text_editor_window.lock(), 30s);
    if (!window) co_return;

    const json first = co_await ask_until(window, editor_script, [](const json& v) {
        return v.is_object() && v["focused"] == true && !v["selected"].get<std::string>().empty();
    });
    EXPECT_EQ(first["html"], "<div>Blackout, then Act 1<br>Stand by sound</div>") << first.dump();
    EXPECT_EQ(first["selected"], "Blackout, then Act 1\nStand by sound") << "the whole text is selected";
    const json size = co_await ask_json(window, "return [window.innerWidth, window.innerHeight]");
    EXPECT_EQ(size, json::parse("[1024, 640]")) << "80 % of the 1280 x 800 desk";

    const std::string x_window = co_await window_harness::x_window("Edit cue text");
    if (x_window.empty()) {
        window_harness::stop(shell);
        co_return;
    }

    // Ctrl+1 by the keyboard: the whole text red, written as the theme's variable.
    (void)co_await run_program("xdotool windowfocus --sync " + x_window + " key --clearmodifiers ctrl+1");
    EXPECT_TRUE(co_await wait_until(
        [&] { return blackout_text(store).find("var(--cue-rich-color-red)") != std::string::npos; }, 10s))
        << blackout_text(store);
    EXPECT_EQ(blackout_text(store).find("rgb(1, 2, 3)"), std::string::npos) << blackout_text(store);
    const json red = co_await ask_json(window, editor_script);
    EXPECT_EQ(red["html"].get<std::string>().find("rgb(1, 2, 3)"), std::string::npos) << red.dump();
    EXPECT_EQ(red["focused"], true);

    // A real press on the Blue swatch over a selected word: the word stays selected in the
    // focused editor, turns blue, and typing replaces it there.
    EXPECT_EQ(co_await ask_json(window, select_word_script("Act")), true);
    co_await real_click(window, x_window, ".cue-rich-swatch-blue button");
    EXPECT_TRUE(co_await wait_until(
        [&] { return blackout_text(store).find("var(--cue-rich-color-blue)") != std::string::npos; }, 10s))
        << blackout_text(store);
    const json kept = co_await ask_json(window, editor_script);
    EXPECT_EQ(kept["focused"], true) << kept.dump();
    EXPECT_EQ(kept["selected"], "Act") << kept.dump();
    EXPECT_EQ(kept["inside"], true) << kept.dump();
    (void)co_await run_program("xdotool type --delay 40 'Scene'");
    EXPECT_TRUE(co_await wait_until([&] { return blackout_text(store).find(">Scene<") != std::string::npos; }, 10s))
        << blackout_text(store);
    EXPECT_EQ(blackout_text(store).find("Act"), std::string::npos) << blackout_text(store);

    // A real click on "B" with a word selected makes it bold.
    EXPECT_EQ(co_await ask_json(window, select_word_script("Blackout")), true);
    co_await real_click(window, x_window, "button[title=\"Bold\"]");
    const json bold = co_await ask_until(window,
                                         "const s = window.getSelection(); const n = s && s.anchorNode; "
                                         "const e = n && (n.nodeType === 1 ? n : n.parentElement); "
                                         "return e ? getComputedStyle(e).fontWeight : null",
                                         [](const json& v) { return v == "700" || v == "bold"; });
    EXPECT_TRUE(bold == "700" || bold == "bold") << bold.dump();
    EXPECT_TRUE(co_await wait_until([&] { return blackout_text(store).find("bold") != std::string::npos; }, 10s))
        << blackout_text(store);
    EXPECT_EQ(blackout_text(store).find("rgb(1, 2, 3)"), std::string::npos) << blackout_text(store);
    EXPECT_EQ(store.peek().project.cues.at(0).text, "Preshow music");

    // Ctrl+2 at a bare caret, then typing: the typed text takes the blue variable, never the marker.
    (void)co_await ask_json(window, "const ed = document.querySelector('.cue-rich-editor'); const r = "
                                    "document.createRange(); r.selectNodeContents(ed); r.collapse(false); const s = "
                                    "window.getSelection(); s.removeAllRanges(); s.addRange(r); return null");
    (void)co_await run_program("xdotool key --clearmodifiers ctrl+2 && xdotool type --delay 40 'Go'");
    EXPECT_TRUE(co_await wait_until([&] { return blackout_text(store).find("Go</span>") != std::string::npos; }, 10s))
        << blackout_text(store);
    EXPECT_EQ(blackout_text(store).find("rgb(1, 2, 3)"), std::string::npos) << blackout_text(store);
    const std::string& typed = blackout_text(store);
    const auto go = typed.find("Go</span>");
    EXPECT_NE(go, std::string::npos);
    if (go != std::string::npos) {
        EXPECT_NE(typed.rfind("var(--cue-rich-color-blue)", go), std::string::npos) << typed;
    }

    (void)co_await ask_json(window, "window.getSelection().removeAllRanges(); return null");
    (void)co_await run_program(webview_shell::testing::pointer_to(x_window, 600, 400));
    for (const char* theme : {"light", "dark"}) {
        co_await window_harness::show_theme_legible(window, theme, "edit-cue-text-window-");
        co_await window_harness::photograph(x_window, std::string("edit-cue-text-window-") + theme + ".png");
    }
    window.reset();
    window_harness::stop(shell);
}

TEST(EditCueTextWindow, KeysAndToolbarFormatTheSelectionAndTheCueStoresThemeVariables) {
    watchdog::start(150);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    load_show(store);
    EXPECT_EQ(window_harness::run(store, "tolvane-edit-cue-text-window", {1280, 800}, drive), 0);
}

}  // namespace

}  // namespace edit_cue_text_window_test
