// The Settings window's Remote and General tabs on a private X display, opened by the window's
// opener: each page's rows as two columns (label left, control right, centred on one line), the
// footer under the scrolling grid and inside the window; the password typed into the real field
// reaches the settings only when the focus leaves it; the folder button opens GTK's folder chooser,
// which cancelled changes nothing; "Small" on the General tab gives the page's
// body "ui-small". Photographed in both themes (/tmp/settings-{remote,general}-{light,dark}.png,
// and into $TOLVANE_E2E_SCREENSHOTS when set).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "support/window_harness.hpp"
#include "ui/windows/settings/settings_window.hpp"

namespace settings_pages_window_test {

namespace {

using namespace window_harness;

// Works the Settings pages by script and compares two sides: what the page shows, read through
// layout_script, and what the store holds, read through store.peek(). The test seeds the store
// before the window opens, and those values are what the "nothing changed" checks expect. Each tab
// is clicked, polled until its rows are there, measured and photographed before its controls are
// touched. The script gives null while the grid or footer is absent, and takes the element after a
// label's cell as that row's control.
constexpr const char* layout_script = R"js(
const rect = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
const grid = document.querySelector('.settings-grid');
const footer = document.querySelector('.settings-footer');
if (!grid || !footer) return null;
const rows = [...grid.children].filter(c => c.matches('.horizontal.center-2')).map(label => ({
    name: label.querySelector('.label').textContent, label: rect(label), control: rect(label.nextElementSibling)}));
return {inner: [window.innerWidth, window.innerHeight], rows, footer: rect(footer),
        scroller: rect(document.querySelector('.content.auto-scroll')), body: document.body.className};
)js";

// Rectangles are [left, top, width, height]. The number of rows is not checked here, and an empty
// list would pass the loop, so the callers wait for the count they expect. ASSERT is allowed in
// this plain function, but it leaves just this function; drive goes on.
void expect_two_columns(const json& g, const std::string& page) {
    ASSERT_TRUE(g.is_object()) << page;
    for (const auto& row : g["rows"]) {
        const auto& l = row["label"];
        const auto& c = row["control"];
        // The control must start at or after the label's right edge, less 1 pixel for rounding: a
        // label at 20, 200 wide, needs a control at 219 or beyond.
        EXPECT_GE(c[0].get<double>(), l[0].get<double>() + l[2].get<double>() - 1) << page << " " << row["name"];
        // Compares middles, not tops, because the two differ in height: a label at 100, 20 high,
        // has its middle at 110, and a control at 96, 30 high, at 111, which is within 3.
        EXPECT_NEAR(c[1].get<double>() + c[3].get<double>() / 2, l[1].get<double>() + l[3].get<double>() / 2, 3)
            << page << " " << row["name"] << ": label and control on one line";
        // A control squeezed to almost nothing could still pass the two checks above.
        EXPECT_GT(c[2].get<double>(), 40) << page << " " << row["name"];
    }
    const auto& f = g["footer"];
    // The footer's lower edge against the page's inner height, with half a pixel for fractional
    // layout.
    EXPECT_LE(f[1].get<double>() + f[3].get<double>(), g["inner"][1].get<double>() + 0.5) << page << ": footer in view";
    // Measured against the scrolling box and not the grid, whose own height may run past the box
    // when it scrolls.
    EXPECT_GE(f[1].get<double>(), g["scroller"][1].get<double>() + g["scroller"][3].get<double>() - 0.5)
        << page << ": footer under the scrolling grid";
}

// Finds the tab by its exact text. The name is pasted into a quoted script string, so it must hold
// no quote. It does not wait for the new page; the caller polls for that.
runtime::Task<void> click_tab(webview_shell::DesktopHandle window, std::string name) {
    (void)co_await ask_json(window, "[...document.querySelectorAll('.tab-btn')].find(b => b.textContent === '" + name +
                                        "').click(); return null");
}

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    const auto desk = co_await window_harness::desk(shell);
    co_await tolvane::ui::windows::settings::open_settings_window(&store, desk.windows, nullptr);
    const auto handle = store.peek().settings_window.lock();
    // An expired handle locks to null and the cast of null is null, so the one check below covers
    // both no window and a window of another type.
    auto* opened = dynamic_cast<frame::SecondaryWindowShell*>(handle.get());
    if (opened == nullptr) {
        ADD_FAILURE() << "no Settings window";
        window_harness::stop(shell);
        co_return;
    }
    auto window = shell.context(opened->window_id());
    // The X window is looked up by what is on the display, so the native window has to be visible
    // first.
    EXPECT_TRUE(co_await webview_shell::testing::wait_until([&] { return hidden_desk::native_visible(*window); }, 10s));
    const std::string x_window = co_await window_harness::x_window("Settings");

    co_await click_tab(window, "Remote");
    // The row count also tells the pages apart: Remote has 7 rows and General 13, so an answer
    // from the page being left does not end the wait.
    const json remote = co_await ask_until(window, layout_script,
                                           [](const json& v) { return v.is_object() && v["rows"].size() == 7; });
    expect_two_columns(remote, "Remote");
    for (const char* theme : {"light", "dark"}) {
        co_await window_harness::show_theme_legible(window, theme, "settings-remote-");
        co_await window_harness::photograph(x_window, std::string("settings-remote-") + theme + ".png");
    }

    // Typed into the real field: nothing reaches the settings until the focus leaves it.
    (void)co_await ask_json(window, R"js(
        const field = document.querySelectorAll('.path-row input')[0];
        field.focus(); field.value = 'front of house';
        field.dispatchEvent(new InputEvent('input', {bubbles: true})); return null)js");
    // Gives the page time to handle the input event; checked at once, an unchanged setting would
    // prove nothing.
    co_await page_waits::two_frames(window);
    EXPECT_EQ(store.peek().settings.remote_password, "stage") << "still the stored password while typing";
    (void)co_await ask_json(window, "document.querySelectorAll('.path-row input')[0].blur(); return null");
    // The blur is handled after the script has returned, so the store is polled.
    EXPECT_TRUE(co_await webview_shell::testing::wait_until(
        [&] { return store.peek().settings.remote_password == "front of house"; }, 5s))
        << "committed when the focus left";
    // The remote side keeps a password of its own beside the settings, and the commit has to reach
    // both.
    EXPECT_EQ(store.peek().remote.password->get(), store.peek().settings.remote_password);

    // The folder button opens GTK's folder chooser (a new window of the process); cancelled, it changes nothing.
    const auto visible_windows = [] { return run_program("xdotool search --onlyvisible --name '.*' | sort"); };
    // Taken before the click, as the chooser is recognised by its id being absent from this list.
    const std::string before = co_await visible_windows();
    (void)co_await ask_json(window, "document.querySelectorAll('.path-row')[1].querySelector('button').click(); "
                                    "return null");
    std::string chooser;
    // Up to 100 rounds with a 100 ms pause, so at least 10 s before giving up. If several new
    // windows show in one round, the last one listed is taken.
    for (int i = 0; i < 100 && chooser.empty(); ++i) {
        co_await runtime::sleep(100ms);
        std::istringstream now(co_await visible_windows());
        for (std::string id; std::getline(now, id);)
            if (before.find(id) == std::string::npos) chooser = id;
    }
    EXPECT_FALSE(chooser.empty()) << "no folder chooser";
    // Escape cancels a GTK dialog. The keys go to the focused window, so the focus is moved there
    // and waited for first.
    if (!chooser.empty()) {
        (void)co_await run_program("xdotool windowfocus --sync " + chooser + " key Escape");
        bool closed = false;
        for (int i = 0; i < 100 && !closed; ++i) {
            co_await runtime::sleep(100ms);
            // Closed means that its id has left the list of visible windows.
            closed = (co_await visible_windows()).find(chooser) == std::string::npos;
        }
        EXPECT_TRUE(closed) << "the chooser stayed open";
    }
    // Still the folder seeded by the test: a cancel must write neither an empty path nor the
    // chooser's current folder.
    EXPECT_EQ(store.peek().settings.dezuvodo_dir, std::filesystem::path("/srv/shows/incoming"));

    co_await click_tab(window, "General");
    const json general = co_await ask_until(window, layout_script,
                                            [](const json& v) { return v.is_object() && v["rows"].size() == 13; });
    expect_two_columns(general, "General");
    for (const char* theme : {"light", "dark"}) {
        co_await window_harness::show_theme_legible(window, theme, "settings-general-");
        co_await window_harness::photograph(x_window, std::string("settings-general-") + theme + ".png");
    }
    (void)co_await ask_json(window, "[...document.querySelectorAll('.settings-grid button')].find(b => b.textContent "
                                    "=== 'Small').click(); return null");
    // The space in " ui-small" asks for a whole class name at the end, after another one: "a
    // ui-small" passes, while "ui-small" alone or "a-ui-small" does not.
    const json small = co_await ask_until(window, "return document.body.className",
                                          [](const json& v) { return v.is_string() && v.get<std::string>().ends_with(" ui-small"); });
    // is_string comes first because get<std::string>() throws on any other JSON type.
    EXPECT_TRUE(small.is_string() && small.get<std::string>().ends_with(" ui-small")) << small.dump();
    // The class shows that the page changed; this shows that the choice was stored too.
    EXPECT_EQ(store.peek().settings.ui_size, tolvane::engine::settings::UiSize::Small);
    co_await window_harness::photograph(x_window, "settings-general-small.png");
    window.reset();
    window_harness::stop(shell);
}

TEST(SettingsPagesWindow, RemoteAndGeneralLaidOutInTwoColumnsWithTheirFooterInView) {
    watchdog::start(150);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    // Set before run, so the window opens on these values. drive relies on "stage" and
    // "/srv/shows/incoming" by name; a change here must be made there as well.
    store.settings().update([](tolvane::engine::settings::Settings& s) {
        s.server_port = 8080;
        s.remote_password = "stage";
        s.dezuvodo_dir = "/srv/shows/incoming";
        s.osc_enabled = true;
        s.osc_port = 9000;
        s.target_loudness = -18;
    });
    // Held apart from the settings, so it is seeded with the same password by hand; the two then
    // start out equal.
    store.peek().remote.password->set("stage");
    EXPECT_EQ(window_harness::run(store, "tolvane-settings-pages", {1280, 800}, drive), 0);
}

}  // namespace

}  // namespace settings_pages_window_test
