// The tags editor in a real WebKitGTK page under a private X display, over a show of six tags and a
// track with two conditions: the tool bar's editor (project mode) opens with the focus in its
// new-tag field and lists the tags in name order, each row's name filling the width beside its
// two icon buttons, the active ones toggled; the track's editor (track mode) lines its tags up
// with their status in two columns, "not required" disabled. Both popups are photographed
// in both themes (/tmp/tags-{project,track}-{light,dark}.png, and into $TOLVANE_TAGS_SCREENSHOTS
// when set).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "support/component_window.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "ui/components/tags/tags_editor.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/outside_programs.hpp"

namespace tags_window_test {

namespace {

using namespace window_common;
namespace tags = tolvane::ui::components::tags;

// Given to the window when it is run and searched for on the X display in drive, so both uses must
// keep the same text.
constexpr const char* window_title = "Tolvane tags editor";

// Compares the store by address, not by content: a change inside the store leaves two RootProps
// equal. The store is borrowed and has to outlive the window.
struct RootProps {
    state::AppStore* store = nullptr;
    bool operator==(const RootProps&) const = default;
};
// The tool bar's editor at the left, the track form's at the right, as their windows place them.
reactive::Element root(const RootProps& p) {
    // The wrapper classes project-tags and track-tags keep the two editors apart for the page
    // scripts, which select by them. Empty cue and track ids give the project editor; "cue-1" and
    // "trk-vocals" must be the ids that show() creates.
    return component_window::in_main_window(
        reactive::el("div")
            .cls("horizontal space-between")
            .child(reactive::el("div").cls("project-tags").child(
                reactive::component(tags::tags_editor, tags::TagsEditorProps{p.store, {}, {}})))
            .child(reactive::el("div").cls("track-tags").child(
                reactive::component(tags::tags_editor, tags::TagsEditorProps{p.store, "cue-1", "trk-vocals"})))
            .build());
}

state::GlobalStore show() {
    state::GlobalStore g;
    // Listed out of name order on purpose of the names check: Smoke comes first here and last on
    // the page. The flag is the tag's active state, so Smoke and Audience mics are the toggled
    // rows.
    g.project.tags = {
        engine::Tag{"t-smoke", "Smoke", true},  engine::Tag{"t-band", "Band", false},
        engine::Tag{"t-pyro", "Pyro", false},   engine::Tag{"t-mics", "Audience mics", true},
        engine::Tag{"t-haze", "Haze", false},   engine::Tag{"t-encore", "Encore", false},
    };
    engine::Cue cue;
    cue.id = "cue-1";
    engine::Track track;
    track.id = "trk-vocals";
    // Maps a tag id to the state it must have: true reads "requires on", false "requires off", and
    // the four tags left out read "not required". Smoke is active in the project yet required off,
    // so the two states can't be mistaken for each other.
    track.tags = {{"t-band", true}, {"t-smoke", false}};
    // push_back copies, so the track has to be complete before it goes into the cue, and the cue
    // before it goes into the project.
    cue.tracks.push_back(track);
    g.project.cues.push_back(cue);
    return g;
}

// Gives null until tag rows exist, which keeps ask_until polling. The first matching row holds no
// tag and is skipped. Positions are compared with half a pixel of slack and heights after
// rounding, so fractional layout does not fail the check.
constexpr const char* project_script = R"(
const rect = (e) => e.getBoundingClientRect();
const box = '.project-tags .popup-button-content .vertical.stretch-2 > .horizontal';
const rows = [...document.querySelectorAll(box)].slice(1);
if (rows.length === 0) return null;
const first = rows[0].querySelectorAll('button');
return {
  names: rows.map(r => r.querySelector('button').textContent),
  toggled: rows.map(r => r.querySelector('button').classList.contains('toggled')),
  hints: [...first].slice(1).map(b => b.title),
  name_fills: rect(first[0]).width > 3 * rect(first[1]).width,
  one_pitch: new Set(rows.map(r => Math.round(rect(r).height))).size === 1,
  stacked: rows.every((r, i) => i === 0 || rect(r).top >= rect(rows[i - 1]).bottom - 0.5),
  focus: document.activeElement?.placeholder ?? null,
  label_left: getComputedStyle(first[0].querySelector('.text-left')).textAlign,
};
)";

// The grid's children alternate tag, status. After the filter the index counts pairs, so the
// status of pair i is cell 2 * i + 1: Band is pair 1, its status cell 3.
constexpr const char* track_script = R"(
const rect = (e) => e.getBoundingClientRect();
const grid = document.querySelector('.track-tags .grid-2');
if (!grid) return null;
const cells = [...grid.children];
return {
  pairs: cells.filter((c, i) => i % 2 === 0).map((c, i) => c.textContent + '|' + cells[2 * i + 1].textContent),
  disabled: cells.filter((c, i) => i % 2 === 1).map(c => c.disabled),
  toggled: cells.map(c => c.classList.contains('toggled')),
  side_by_side: Math.abs(rect(cells[0]).top - rect(cells[1]).top) < 1 &&
                rect(cells[1]).left >= rect(cells[0]).right - 0.5,
  trigger_toggled: document.querySelector('.track-tags button[title="Tags"]').classList.contains('toggled'),
};
)";

// Opens the popup under the class `side` and tells whether `ready`, a selector looked up in the
// whole page, matched before ask_until's limit.
runtime::Task<bool> open_popup(webview_shell::DesktopHandle context, const char* side, const char* ready) {
    // The script runs again on each poll, so it clicks only while the popup has no content; a
    // further click on the trigger would close it again.
    const json opened = co_await ask_until(
        context,
        fmt::format("const b = document.querySelector('.{} button[title=\"Tags\"]'); if (!b) return false; "
                    "if (!document.querySelector('.{} .popup-button-content')) b.click(); "
                    "return !!document.querySelector('{}')",
                    side, side, ready),
        [](const json& v) { return v == true; });
    // After a timeout this is the last answer, possibly null; comparing it gives false where a
    // conversion to bool would throw.
    co_return opened == true;
}

// The open popup in both themes, as /tmp/tags-`what`-{light,dark}.png.
runtime::Task<void> photograph_popup(webview_shell::DesktopHandle context, std::string window, std::string what) {
    // The stem ends in a dash because the theme is appended directly: "project" gives
    // tags-project-light.png.
    ThemePhotos photos{.stem = "tags-" + what + "-", .keep_variable = "TOLVANE_TAGS_SCREENSHOTS"};
    co_await photograph_themes(context, window, std::move(photos));
}

runtime::Task<void> drive(webview_shell::Shell& shell) {
    auto context = shell.context(1);
    (void)co_await ask_json(context, "document.body.className = 'light'; return null");
    const std::string window = co_await component_window::x_window(window_title);
    EXPECT_FALSE(window.empty()) << "no window on the display";

    EXPECT_TRUE(co_await open_popup(context, "project-tags", ".project-tags .text-left")) << "no project rows";
    // Focus may arrive after the rows, so the poll waits for both. If it never does, the last
    // object is still checked below and only the focus expectation fails. is_object() comes first
    // because indexing a null answer throws.
    const json p = co_await ask_until(context, project_script, [](const json& v) {
        return v.is_object() && v["focus"] == "Enter new tag name";
    });
    // Without an object the lookups below would throw. Each way out of this task asks the shell to
    // shut down, so the run does not wait for the watchdog.
    if (!p.is_object()) {
        ADD_FAILURE() << "project popup: " << p.dump();
        webview_shell::testing::shut_down(shell);
        co_return;
    }
    EXPECT_EQ(p["names"], json({"Audience mics", "Band", "Encore", "Haze", "Pyro", "Smoke"}));
    EXPECT_EQ(p["toggled"], json({true, false, false, false, false, true}));
    EXPECT_EQ(p["hints"], json({"Rename tag", "Remove tag"}));
    EXPECT_EQ(p["name_fills"], true);
    EXPECT_EQ(p["one_pitch"], true);
    EXPECT_EQ(p["stacked"], true);
    EXPECT_EQ(p["focus"], "Enter new tag name") << "the new-tag field takes the focus as the popup opens";
    EXPECT_EQ(p["label_left"], "left");
    if (!window.empty()) {
        (void)co_await run_program(webview_shell::testing::pointer_to(window, 600, 780));
        // Ends with the page in the dark theme, hence the return to light in the script that
        // closes this popup.
        co_await photograph_popup(context, window, "project");
    }
    (void)co_await ask_json(context,
                            "document.body.className = 'light'; "
                            "document.querySelector('.project-tags button[title=\"Tags\"]').click(); return null");

    EXPECT_TRUE(co_await open_popup(context, "track-tags", ".track-tags .grid-2")) << "no track grid";
    const json t = co_await ask_until(context, track_script, [](const json& v) { return v.is_object(); });
    if (!t.is_object()) {
        ADD_FAILURE() << "track popup: " << t.dump();
        webview_shell::testing::shut_down(shell);
        co_return;
    }
    EXPECT_EQ(t["pairs"], json({"Audience mics|not required", "Band|requires on", "Encore|not required",
                                "Haze|not required", "Pyro|not required", "Smoke|requires off"}));
    // One flag per status cell in name order: only Band and Smoke have a condition, so only theirs
    // are enabled.
    EXPECT_EQ(t["disabled"], json({true, false, true, true, true, false}));
    // Twelve flags, name then status for each tag. Band (2 and 3) has both toggled; Smoke has its
    // name (10) toggled but not its status (11), as it is required off. Audience mics stays
    // untoggled although active in the project.
    EXPECT_EQ(t["toggled"], json({false, false, true, true, false, false, false, false, false, false, true, false}));
    EXPECT_EQ(t["side_by_side"], true);
    EXPECT_EQ(t["trigger_toggled"], true) << "the track has conditions";
    if (!window.empty()) co_await photograph_popup(context, window, "track");
    webview_shell::testing::shut_down(shell);
}

TEST(TagsWindow, ProjectTagsAndATracksConditionsLayOutInBothThemes) {
    // Longer than the four direct polls in drive taken together, 4 x 30 s = 120 s, so a slow page
    // can still report its own failures first.
    watchdog::start(170);

    // Declared before the executor and the window, so it is destroyed after them; RootProps holds
    // only its address.
    state::AppStore store(show(), state::Services{});
    runtime::UiExecutor executor;
    component_window::run(executor, reactive::component(root, RootProps{&store}),
                          {window_title, "tags", std::pair{1000, 640}},
                          [&](webview_shell::Shell& shell) { return drive(shell); });
}

}  // namespace

}  // namespace tags_window_test
