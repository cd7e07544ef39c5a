// The Settings window on a private X display, opened by its opener over a show of eight outputs:
// its title and size, the tab bar over the Outputs page, the list's rows stacked at one pitch
// beside the form, the selected row's own look, a real drag of a row's handle that reorders the
// project's outputs, the Default dropdown showing realistic names whole at 1024 and 1280 px; then
// the Timecode tab over three sources, whose Test Start runs the first one's clock. Photographed
// in both themes (/tmp/settings-window-{light,dark}.png,
// /tmp/settings-default-output-{1024,1280}-{light,dark}.png, /tmp/settings-timecode-{light,dark}.png,
// and into $TOLVANE_E2E_SCREENSHOTS when set).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "engine/timecode/clock.hpp"
#include "engine/timecode/store_ports.hpp"
#include "support/device_tab_window.hpp"
#include "support/page_waits.hpp"
#include "support/row_drag.hpp"
#include "support/watchdog.hpp"
#include "support/window_harness.hpp"
#include "ui/windows/settings/settings_window.hpp"

namespace settings_window_test {

namespace {

using namespace window_harness;

// Eight outputs of a small touring show: the PA on an 8-channel interface, monitors on the desk's
// own output, a delay line over the audio link.
void load_show(state::AppStore& store) {
    struct Row {
        const char* id;
        const char* name;
        const char* type;
        const char* device;
        engine::OutputLayout mix;
        std::int32_t offset;
    };
    const Row rows[] = {
        {"o-main", "Main L/R", "WASAPI", "wasapi:interface", engine::OutputLayout::Stereo, 0},
        {"o-sub", "Subs", "WASAPI", "wasapi:interface", engine::OutputLayout::Mono, 2},
        {"o-front", "Front fill", "WASAPI", "wasapi:interface", engine::OutputLayout::Mono, 3},
        {"o-delay", "Delay tower", "Orrin Link", "7d4c2a10-1b2c-4d5e-8f90-a1b2c3d4e5f6", engine::OutputLayout::Stereo, 0},
        {"o-mon1", "Monitor 1", "WASAPI", "wasapi:interface", engine::OutputLayout::Mono, 4},
        {"o-mon2", "Monitor 2", "WASAPI", "wasapi:interface", engine::OutputLayout::Mono, 5},
        {"o-booth", "Booth", "WASAPI", "wasapi:desk", engine::OutputLayout::Stereo, 0},
        {"o-rec", "Record feed", "ASIO", "asio:default", engine::OutputLayout::Stereo, 6},
    };
    std::vector<engine::Output> outputs;
    for (const Row& r : rows) {
        engine::Output o;
        o.id = r.id;
        o.name = r.name;
        o.type = r.type;
        o.device = r.device;
        o.mix = r.mix;
        o.offset = r.offset;
        o.volume = 0.5;
        outputs.push_back(std::move(o));
    }
    store.project().update([&](engine::project::Project& p) {
        p.outputs = std::move(outputs);
        p.settings.defaultoutput = "o-main";
    });
    engine::TimecodeSource ltc{.id = "t-ltc", .name = "LTC to FOH"};
    ltc.output = "o-main";
    ltc.artnet = true;
    ltc.artnetiface = "eth0";
    ltc.control = engine::TimecodeControl::Remote;
    engine::TimecodeSource mtc{.id = "t-mtc", .name = "MTC from band", .kind = engine::TimecodeKind::Input};
    mtc.host = "MIDI";
    mtc.device = "m-band";
    engine::TimecodeSource show_clock{.id = "t-show", .name = "Show clock", .fps = engine::FrameRate::Fps30};
    store.project().update([&](engine::project::Project& p) {
        p.timecodes = {ltc, mtc, show_clock};
        p.mididevices = {engine::MidiDevice{.id = "m-band", .name = "Band keys"}};
    });
    engine::timecode::sync_timecode_registries(store.peek().project.timecodes);
    store.field(&state::GlobalStore::output_devices, state::StoreField::output_devices)
        .write({{state::HostKind::Wasapi, {{"wasapi:interface", "Interface 8x8", 8}, {"wasapi:desk", "Desk output", 2}}},
                {state::HostKind::Asio, {{"asio:default", "JACK default", 16}}}});
    store.field(&state::GlobalStore::device_status, state::StoreField::device_status)
        .write({{{"o-main", {false, 48000, "", "24-bit", 0, 0, 0}}}, {}});
}

std::vector<std::string> output_ids(state::AppStore& store) {
    std::vector<std::string> out;
    for (const auto& o : store.peek().project.outputs) out.push_back(o.id);
    return out;
}

constexpr const char* layout_script = R"js(
const rect = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
const tabs = document.querySelector('.tab-bar');
const list = document.querySelector('.cue-list');
const form = document.querySelector('.form-grid');
if (!tabs || !list || !form) return null;
const rows = [...document.querySelectorAll('.cue-row')].map(rect);
const selected = document.querySelector('.cue-row.selected');
const other = document.querySelector('.cue-row:not(.selected)');
const handles = [...document.querySelectorAll('.cue-row .touch-drag')].map(rect);
return {inner: [window.innerWidth, window.innerHeight], tabs: rect(tabs),
        active: document.querySelector('.tab-btn.active')?.textContent, list: rect(list), form: rect(form),
        rows, handles,
        selected_bg: getComputedStyle(selected, '::after').backgroundColor,
        other_bg: getComputedStyle(other, '::after').backgroundColor,
        labels: [...form.querySelectorAll(':scope > [class^="label"], :scope > div > [class^="label"]')]
            .filter(e => !e.classList.contains('row-height') && !e.classList.contains('fill')).map(e => e.textContent)};
)js";

// The Outputs page's "Default" dropdown, beside the list's buttons.
constexpr const char* default_choice = ".grid-2.fill > .vertical > .horizontal > .dropdown-container";

// The default output named each of `names` in turn, its name shown whole by the Default dropdown
// and the page legible in both themes and every interface size; the last one photographed as
// /tmp/`stem`{light,dark}.png.
runtime::Task<void> default_names_shown_whole(webview_shell::DesktopHandle window, state::AppStore& store,
                                              std::string x_window, std::vector<std::string> names, std::string stem) {
    for (const std::string& name : names) {
        store.project().update([&](engine::project::Project& p) {
            for (auto& o : p.outputs)
                if (o.id == p.settings.defaultoutput) o.name = name;
        });
        const std::string script = std::string("return document.querySelector('") + default_choice + " button')?.textContent";
        co_await page_waits::expect_answer(window, script, name, "the Default dropdown shows the renamed output");
        if (&name == &names.back()) break;
        for (const char* theme : {"light", "dark"})
            co_await window_harness::show_theme_legible(window, theme, "settings-default-" + name + "-", default_choice);
    }
    const ThemePhotos photos{.stem = stem, .whole = default_choice};
    co_await window_harness::photograph_themes(window, x_window, photos);
}

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    const auto desk = co_await window_harness::desk(shell);
    co_await tolvane::ui::windows::settings::open_settings_window(&store, desk.windows, nullptr);
    const auto handle = store.peek().settings_window.lock();
    auto window = co_await window_harness::shown(shell, handle, 10s);
    if (!window) co_return;
    const json g = co_await ask_until(window, layout_script, [](const json& v) {
        return v.is_object() && v["rows"].size() == 8 && v["rows"][0][3].get<double>() > 0;
    });
    EXPECT_TRUE(g.is_object()) << g.dump();
    if (!g.is_object() || g["rows"].size() != 8) {
        window_harness::stop(shell, window);
        co_return;
    }
    // The desk is 1280 x 800: 80 % of it is the floor of 1024 x 640.
    EXPECT_EQ(g["inner"], json::parse("[1024, 640]"));
    EXPECT_EQ(g["active"], "Outputs");
    EXPECT_LT(g["tabs"][1].get<double>(), g["list"][1].get<double>()) << "the tab bar stands over the page";
    EXPECT_GT(g["form"][0].get<double>(), g["list"][0].get<double>() + g["list"][2].get<double>() - 1)
        << "the form beside the list";
    const double pitch = g["rows"][1][1].get<double>() - g["rows"][0][1].get<double>();
    EXPECT_GT(pitch, 20);
    for (std::size_t i = 1; i < 8; ++i)
        EXPECT_NEAR(g["rows"][i][1].get<double>() - g["rows"][i - 1][1].get<double>(), pitch, 0.5) << "row " << i;
    EXPECT_NE(g["selected_bg"], g["other_bg"]) << "the current row has its own look";
    EXPECT_EQ(g["labels"], json::parse(R"(["Driver","Device","Mix","Channel","Backup","Volume","Device Volume","Sample Rate","Bit Depth",
                                             "Errors"])"))
        << "the form of Main L/R, whose device runs (its own rows sit in wrappers)";

    const std::string x_window = co_await window_harness::x_window("Settings");
    co_await window_harness::photograph_themes(window, x_window, "settings-window-");

    // A real drag of the first row's handle down onto the fourth row moves Main L/R there.
    if (!x_window.empty()) {
        co_await row_drag::drag_handle(window, x_window, g, 0, 3);
        EXPECT_TRUE(co_await webview_shell::testing::wait_until(
            [&] { return output_ids(store).at(3) == "o-main"; }, 5s))
            << fmt::format("{}", fmt::join(output_ids(store), " "));
        EXPECT_EQ(output_ids(store), (std::vector<std::string>{"o-sub", "o-front", "o-delay", "o-main", "o-mon1", "o-mon2",
                                                               "o-booth", "o-rec"}));
        const json moved = co_await ask_until(window, "return [...document.querySelectorAll('.cue-row')].map(r => r.id)",
                                              [](const json& v) { return v.is_array() && v.size() == 8 && v[3] == "o-main"; });
        EXPECT_EQ(moved[3], "o-main") << "the page follows the store";
    }

    // The Default dropdown shows the chosen output's name whole, in every interface size and theme:
    // the name a new project gives its output and names an operator gives outputs after their
    // interfaces at 1024 px; the long descriptions a realistic machine gives its sinks once the
    // window is as wide as the display (at 1024 px the form keeps the room of its controls, and a
    // name past about 20 letters ends in an ellipsis there).
    // (The lists are built before the co_await: g++ 12 destroys a braced temporary in its operand twice.)
    const std::vector<std::string> short_names{"Default Output", "New Output 12", "Scarlett 2i2 USB"};
    co_await default_names_shown_whole(window, store, x_window, short_names, "settings-default-output-1024-");
    if (!x_window.empty()) {
        // Moved to the display's corner first, where a screenshot sees all of it.
        (void)co_await run_program("xdotool windowmove " + x_window + " 0 0");
        co_await window_harness::resize(window, x_window, 1280, 800);
        const std::vector<std::string> sink_names{"Built-in Audio Digital Stereo (HDMI 3)",
                                                  "HDA Intel PCH HDMI / DisplayPort 3 Output", "Built-in Audio Analog Stereo"};
        co_await default_names_shown_whole(window, store, x_window, sink_names, "settings-default-output-1280-");
        co_await window_harness::resize(window, x_window, 1024, 640);
    }

    // A longer name, in the list and as the default output, ends in an ellipsis: the list widens
    // only for the top row, and no further than the form keeps the room of its controls (its
    // scrolling area would hide them sideways, where the legibility check lets it scroll).
    store.project().update([](engine::project::Project& p) {
        for (auto& o : p.outputs)
            if (o.id == "o-main") o.name = "Front of house main left and right delay towers balcony 2400";
    });
    const json wide = co_await ask_until(window, R"js(
const name = document.querySelector('#o-main .label');
const list = document.querySelector('.cue-list'), form = document.querySelector('.form-grid')?.parentElement;
const choice = document.querySelector('.grid-2.fill .horizontal > .dropdown-container');
if (!name || !name.textContent.startsWith('Front of house') || !list || !form || !choice) return null;
const right = e => e.getBoundingClientRect().right, cut = e => e.scrollWidth > e.clientWidth;
return {form: [form.scrollWidth, form.clientWidth], choice_cut: cut(choice.querySelector('.label')),
        name_cut: cut(name), choice_inside: right(choice) <= right(list) + 1};)js",
                                         [](const json& v) { return v.is_object(); });
    EXPECT_TRUE(wide.is_object() && wide["form"][0].get<double>() <= wide["form"][1].get<double>())
        << "the form's controls fit beside the list: " << wide.dump();
    EXPECT_EQ(wide["name_cut"], true) << wide.dump();
    EXPECT_EQ(wide["choice_cut"], true) << "the Default dropdown ends the name in an ellipsis: " << wide.dump();
    EXPECT_EQ(wide["choice_inside"], true) << "the Default dropdown stays over the list: " << wide.dump();

    // The Timecode tab: the first source's form beside the list; Test Start runs its clock.
    (void)co_await ask_json(window, "[...document.querySelectorAll('.tab-btn')].find(b => b.textContent === "
                                    "'Timecode').click(); return null");
    const json t = co_await ask_until(window, device_tab_window::layout_script, [](const json& v) {
        return v.is_object() && v["rows"].size() == 3 && v["name"] == "LTC to FOH";
    });
    EXPECT_EQ(t["lines"], json::parse(R"json([{"label":"Kind","beside":true},{"label":"Frame Rate","beside":true},
        {"label":"Audio Output","beside":true},{"label":"Art-Net","beside":true},{"label":"Interface","beside":true},
        {"label":"MIDI (MTC)","beside":true},{"label":"Control","beside":true},{"label":"Position","beside":true},
        {"label":"Test","beside":true}])json"))
        << t.dump();
    EXPECT_GT(t["form"][0].get<double>(), t["list"][0].get<double>() + t["list"][2].get<double>() - 1);
    (void)co_await ask_json(window, "[...document.querySelectorAll('.form-grid button')].find(b => b.textContent === "
                                    "'Start').click(); return null");
    const json running = co_await ask_until(window, "return document.querySelector('.timecode-display')?.className",
                                            [](const json& v) { return v == "timecode-display"; });
    EXPECT_EQ(running, "timecode-display") << "the position runs after Test Start";
    co_await window_harness::photograph_themes(window, x_window, "settings-timecode-");
    (void)co_await ask_json(window, "document.getElementById('t-mtc').click(); return null");
    (void)co_await ask_until(window, "return document.querySelector('input.text-center')?.value",
                             [](const json& v) { return v == "MTC from band"; });
    co_await page_waits::two_frames(window);
    co_await window_harness::photograph(x_window, "settings-timecode-input-dark.png");

    // Every tab, each checked legible in both themes and every interface size.
    const json tabs = co_await ask_json(window, "return [...document.querySelectorAll('.tab-btn')].map(b => b.textContent)");
    EXPECT_TRUE(tabs.is_array() && tabs.size() > 2) << tabs.dump();
    for (std::size_t i = 0; tabs.is_array() && i < tabs.size(); ++i) {
        const std::string click = fmt::format("document.querySelectorAll('.tab-btn')[{}].click(); return null", i);
        (void)co_await ask_json(window, click);
        co_await page_waits::two_frames(window);
        const std::string stem = "settings-" + tabs[i].get<std::string>() + "-";
        for (const char* theme : {"light", "dark"}) co_await window_harness::show_theme_legible(window, theme, stem);
    }
    window_harness::stop(shell, window);
}

TEST(SettingsWindow, OpensOnTheOutputsTabWithTheListBesideTheFormAndARealDragReorders) {
    watchdog::start(150);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    const auto clocks = engine::timecode::registry_timecode_clocks();
    store.services().timecode = clocks.get();
    load_show(store);
    EXPECT_EQ(window_harness::run(store, "tolvane-settings-window", {1280, 800}, drive), 0);
}

}  // namespace

}  // namespace settings_window_test
