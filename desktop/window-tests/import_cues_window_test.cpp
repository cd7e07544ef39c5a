// The Import Cues window on a private X display, opened by its opener over another show of six
// cues (outputs, a console and a MIDI device, two groups): its title and size, the pick list
// beside the mapping column over the footer, two cues picked by real clicks filling the Outputs
// page with their outputs, each preset to the open show's output of the same name or to a copy; a
// real Shift-click adds a range.
// Photographed in both themes (/tmp/import-cues-{light,dark}.png, and into
// $TOLVANE_E2E_SCREENSHOTS when set).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/state/import_store.hpp"
#include "support/page_waits.hpp"
#include "support/small_show.hpp"
#include "support/watchdog.hpp"
#include "support/window_harness.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "ui/windows/import_cues/import_cues_window.hpp"
#include "ui/windows/main/window_openers.hpp"

namespace import_cues_window_test {

namespace {

using namespace window_harness;
using small_show::named;

engine::Track audio(const char* output, std::uint64_t secs) {
    engine::Track t;
    engine::AudioTrack a;
    a.output = output;
    a.path = "audio/take.wav";
    engine::SourceInfo info;
    info.samplerate = 48000;
    info.frames = secs * 48000;
    a.sourceinfo = info;
    t.kind = std::move(a);
    return t;
}
engine::Track control(const char* device) {
    engine::Track t;
    t.kind = engine::ControlTrack{device, {}};
    return t;
}

// The other show: a support act's set with its own PA names, a console and a keyboard rig.
engine::project::Project touring_show() {
    engine::project::Project p;
    p.settings.name = "Support set";
    p.outputs = {named<engine::Output>("s-main", "Main L/R"), named<engine::Output>("s-sub", "Subs"),
                 named<engine::Output>("s-iem", "IEM mix")};
    p.control_devices = {named<engine::ControlDevice>("s-console", "FOH console")};
    p.mididevices = {named<engine::MidiDevice>("s-keys", "Keys rig")};
    p.groups = {named<engine::Group>("g-set", "Set"), named<engine::Group>("g-encore", "Encore")};
    struct Row {
        const char* id;
        const char* name;
        std::uint32_t number;
        const char* group;
        std::vector<engine::Track> tracks;
    };
    std::vector<Row> rows;
    rows.push_back({"c1", "Walk-in music", 1, "g-set", {audio("s-main", 1800)}});
    rows.push_back({"c2", "Intro with click for the drummer", 2, "g-set", {audio("s-main", 95), audio("s-iem", 95)}});
    rows.push_back({"c3", "Song 1 backing", 3, "g-set", {audio("s-main", 242), audio("s-sub", 242), control("s-console")}});
    rows.push_back({"c4", "Lights cue 20", 4, "g-set", {control("s-console"), control("s-keys")}});
    rows.push_back({"c5", "Encore intro", 10, "g-encore", {audio("s-main", 31)}});
    rows.push_back({"c6", "House music", 11, "", {audio("s-main", 3725)}});
    for (Row& r : rows) {
        engine::Cue c;
        c.id = r.id;
        c.name = r.name;
        c.number = r.number;
        c.group = r.group;
        c.tracks = std::move(r.tracks);
        p.cues.push_back(std::move(c));
    }
    return p;
}

constexpr const char* layout_script = R"js(
const rect = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
const list = document.querySelector('.pick-list');
const tabs = document.querySelector('.tab-bar');
const footer = document.querySelector('.bottom-bar');
if (!list || !tabs || !footer) return null;
return {inner: [window.innerWidth, window.innerHeight], list: rect(list), tabs: rect(tabs), footer: rect(footer),
        rows: [...document.querySelectorAll('.pick-list .cue-row')].map(rect),
        picked: document.querySelectorAll('.pick-list .cue-row.multi-selected').length,
        summary: document.querySelector('.footer-summary').textContent,
        submit: document.querySelector('.alert-button-submit button').textContent,
        mapped: [...document.querySelectorAll('.form-grid > .label')].map(e => e.textContent),
        chosen: [...document.querySelectorAll('.form-grid .dropdown-container button')].map(e => e.textContent.trim())};
)js";

// A real click (X pointer) on the centre of `r`, a page rectangle [left, top, width, height]; the
// window has no menu bar, so the page starts at its top.
// With `shift`, the Shift key is held down for the click.
runtime::Task<void> click_at(const std::string& x_window, const json& r, bool shift = false) {
    const double x = r[0].get<double>() + r[2].get<double>() / 2;
    const double y = r[1].get<double>() + r[3].get<double>() / 2;
    (void)co_await run_program(webview_shell::testing::pointer_to(x_window, x, y) +
                               (shift ? " && xdotool keydown shift click 1 keyup shift" : " && xdotool click 1"));
    co_await runtime::sleep(100ms);
}

struct Desk {
    reactive::Store<state::ImportStore> imports{state::ImportStore{}};
};
Desk* desk = nullptr;

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    const auto opened = co_await window_harness::desk(shell);
    co_await tolvane::ui::windows::main::open_import_cues_window(&store, desk->imports.lens(), opened.windows,
                                                                 tolvane::ui::windows::import_cues::import_cues_window);
    const auto handle = store.peek().import_window.lock();
    auto window = co_await window_harness::shown(shell, handle, 10s);
    if (!window) co_return;
    EXPECT_EQ(window->webview().title(), "Tolvane - Import cues from Support set");
    json g = co_await ask_until(window, layout_script, [](const json& v) {
        return v.is_object() && v["rows"].size() == 6 && v["rows"][0][3].get<double>() > 0;
    });
    EXPECT_TRUE(g.is_object()) << g.dump();
    const std::string x_window = co_await window_harness::x_window("Import cues from Support set");
    if (!g.is_object() || g["rows"].size() != 6 || x_window.empty()) {
        window_harness::stop(shell, window);
        co_return;
    }
    // The desk is 1280 x 800: 80 % of it is above the floor of 900 x 600.
    EXPECT_EQ(g["inner"], json::parse("[1024, 640]"));
    EXPECT_EQ(g["summary"], "0 of 6 cues selected");
    EXPECT_LT(g["list"][0].get<double>(), g["tabs"][0].get<double>()) << "the mapping column beside the list";
    EXPECT_GE(g["footer"][1].get<double>(), g["list"][1].get<double>() + g["list"][3].get<double>() - 1)
        << "the footer under the columns";

    co_await click_at(x_window, g["rows"][1]);
    co_await click_at(x_window, g["rows"][2]);
    g = co_await ask_until(window, layout_script, [](const json& v) { return v.is_object() && v["picked"] == 2; });
    EXPECT_EQ(g["summary"], "2 of 6 cues selected");
    EXPECT_EQ(g["submit"], "Import 2 cues");
    EXPECT_EQ(g["mapped"], json::parse(R"(["Main L/R", "IEM mix", "Subs"])"));
    EXPECT_EQ(g["chosen"], json::parse(R"(["Main L/R", "Import as new output", "Subs"])"));

    // The pointer out of the picture.
    (void)co_await run_program("xdotool mousemove --sync $(xdotool getdisplaygeometry | awk '{print $1-1, $2-1}')");
    co_await window_harness::photograph_themes(window, x_window, "import-cues-");
    // A real Shift-click adds the range from the last clicked row (the third) to the sixth.
    co_await click_at(x_window, g["rows"][5], true);
    g = co_await ask_until(window, layout_script, [](const json& v) { return v.is_object() && v["picked"] == 5; });
    EXPECT_EQ(g["summary"], "5 of 6 cues selected");

    (void)co_await ask_json(window, "[...document.querySelectorAll('.tab-btn')][1].click(); return null");
    co_await page_waits::two_frames(window);
    co_await window_harness::photograph(x_window, "import-cues-devices-dark.png");
    window_harness::stop(shell, window);
}

TEST(ImportCuesWindow, ListsTheOtherShowBesideItsMappingsAndRealClicksPickCues) {
    watchdog::start(150);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    store.project().update([](engine::project::Project& p) {
        p.outputs = {named<engine::Output>("o-main", "Main L/R"), named<engine::Output>("o-sub", "Subs"),
                     named<engine::Output>("o-mon", "Monitors")};
        p.control_devices = {named<engine::ControlDevice>("d-console", "FOH console")};
    });
    Desk held;
    held.imports.lens().update(
        [](state::ImportStore& s) { s.imported.emplace(touring_show(), "/shows/support/Support set.tvproject"); });
    desk = &held;
    EXPECT_EQ(window_harness::run(store, "tolvane-import-cues-window", {1280, 800}, drive), 0);
    desk = nullptr;
}

}  // namespace

}  // namespace import_cues_window_test
