// The MIDI Devices page in a real window with the frame, under a tab bar as in the Settings
// window, on a private X display over a show of four MIDI devices: the add button over the list,
// the rows stacked at one pitch beside the form of the selected device, its labels and controls side
// by side; photographed in both themes (/tmp/midi-devices-{light,dark}.png, and into
// $TOLVANE_E2E_SCREENSHOTS when set). A real drag of a row's handle reorders the devices, and Delete
// then Enter removes the selected one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "reactive/component.hpp"
#include "support/device_tab_window.hpp"
#include "support/edit_cue_opening.hpp"
#include "support/page_waits.hpp"
#include "support/row_drag.hpp"
#include "support/watchdog.hpp"
#include "ui/components/midi_devices/midi_devices_list.hpp"
#include "ui/windows/frame/app_window.hpp"

namespace {

namespace state = tolvane::engine::state;
namespace engine = tolvane::engine;
namespace frame = tolvane::ui::windows::frame;
namespace md = tolvane::ui::components::midi_devices;
using json = nlohmann::json;
using page_waits::ask_json;
using page_waits::ask_until;
using webview_shell::testing::run_program;
using namespace std::chrono_literals;

constexpr const char* title = "MIDI devices test";

engine::MidiDevice device(std::string id, std::string name, engine::MidiDeviceKind kind) {
    engine::MidiDevice d;
    d.id = std::move(id);
    d.name = std::move(name);
    d.kind = kind;
    d.port = 5008;
    return d;
}

void load_show(state::AppStore& store) {
    store.project().update([](engine::project::Project& p) {
        p.mididevices = {device("m-desk", "Lighting desk", engine::MidiDeviceKind::Port),
                         device("m-net", "Stage laptop", engine::MidiDeviceKind::Network),
                         device("m-keys", "Keyboard", engine::MidiDeviceKind::Port),
                         device("m-pad", "Drum pad", engine::MidiDeviceKind::Port)};
        p.mididevices[0].input = "Desk In";
        p.mididevices[0].output = "Desk In";
        p.mididevices[0].listen = true;
    });
}

std::vector<std::string> ids(state::AppStore& store) {
    std::vector<std::string> out;
    for (const auto& d : store.peek().project.mididevices) out.push_back(d.id);
    return out;
}

// The tab the test shows.
reactive::Element page(state::AppStore& store) {
    return reactive::component(md::midi_devices_list, md::MidiDevicesListProps{&store});
}

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    const auto main = shell.context(1);
    EXPECT_TRUE(co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; }));
    const auto windows = frame::shell_window_system(main);
    frame::WindowRequest request;
    request.title = title;
    request.size = {1024, 640};
    request.min_size = {800, 500};
    request.root = reactive::component(device_tab_window::tab_window,
                                       device_tab_window::TabWindowProps{&store, "MIDI Devices", page});
    auto opened = co_await windows->open(std::move(request), frame::ReferenceWindow::main);
    EXPECT_TRUE(opened.has_value());
    if (!opened) {
        edit_cue_opening::stop(shell);
        co_return;
    }
    auto window = shell.context(opened->id);
    const json g = co_await ask_until(window, device_tab_window::layout_script, [](const json& v) {
        return v.is_object() && v["rows"].size() == 4 && v["rows"][0][3].get<double>() > 0;
    });
    EXPECT_TRUE(g.is_object()) << g.dump();
    if (!g.is_object() || g["rows"].size() != 4) {
        window.reset();
        edit_cue_opening::stop(shell);
        co_return;
    }
    EXPECT_EQ(g["selected"], "m-desk");
    EXPECT_EQ(g["name"], "Lighting desk");
    EXPECT_LT(g["add"][1].get<double>(), g["list"][1].get<double>()) << "the add button over the list";
    EXPECT_GT(g["form"][0].get<double>(), g["list"][0].get<double>() + g["list"][2].get<double>() - 1)
        << "the form beside the list";
    const double pitch = g["rows"][1][1].get<double>() - g["rows"][0][1].get<double>();
    EXPECT_GT(pitch, 20);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_NEAR(g["rows"][i][1].get<double>() - g["rows"][i - 1][1].get<double>(), pitch, 0.5) << "row " << i;
    // The loopback warning sits alone in the control column, so the pairs after it are not
    // label-control pairs; the rows up to the warning are.
    EXPECT_EQ(g["lines"][0], json::parse(R"({"label":"Connection","beside":true})")) << g.dump();
    EXPECT_EQ(g["lines"][1], json::parse(R"({"label":"Input","beside":true})")) << g.dump();
    EXPECT_EQ(g["lines"][2], json::parse(R"({"label":"Output","beside":true})")) << g.dump();
    EXPECT_EQ(g["lines"][3], json::parse(R"({"label":"Transport & Cue Notes","beside":true})")) << g.dump();

    const std::string x_window =
        co_await run_program(fmt::format("xdotool search --onlyvisible --name '^Tolvane - {}$' | head -n 1", title));
    EXPECT_FALSE(x_window.empty());
    for (const char* theme : {"light", "dark"}) {
        co_await edit_cue_opening::show_theme(window, theme);
        co_await edit_cue_opening::photograph(x_window, std::string("midi-devices-") + theme + ".png");
    }
    // A network device's form, for the eye.
    (void)co_await ask_json(window, "document.getElementById('m-net').click(); return null");
    (void)co_await ask_until(window, "return document.querySelector('input.text-center')?.value",
                             [](const json& v) { return v == "Stage laptop"; });
    co_await page_waits::two_frames(window);
    co_await edit_cue_opening::photograph(x_window, "midi-devices-network-dark.png");
    (void)co_await ask_json(window, "document.getElementById('m-desk').click(); return null");
    (void)co_await ask_until(window, "return document.querySelector('input.text-center')?.value",
                             [](const json& v) { return v == "Lighting desk"; });

    if (!x_window.empty()) {
        // A real drag of the first row's handle down onto the third row.
        co_await row_drag::drag_handle(window, x_window, g, 0, 2);
        EXPECT_TRUE(co_await webview_shell::testing::wait_until([&] { return ids(store).at(2) == "m-desk"; }, 5s))
            << fmt::format("{}", fmt::join(ids(store), " "));
        EXPECT_EQ(ids(store), (std::vector<std::string>{"m-net", "m-keys", "m-desk", "m-pad"}));

        // Delete on the selected row, then Enter in the question. The selection is a position, which
        // the move left alone: the first row now holds the network device.
        (void)co_await ask_json(window, "document.activeElement?.blur(); return null");
        (void)co_await run_program("xdotool windowfocus --sync " + x_window + " key Delete");
        const json asked =
            co_await ask_until(window, "return document.querySelector('.alert-button-danger')?.textContent",
                               [](const json& v) { return v == "Delete"; });
        EXPECT_EQ(asked, "Delete") << "the question shows";
        (void)co_await run_program("xdotool windowfocus --sync " + x_window + " key Return");
        EXPECT_TRUE(co_await webview_shell::testing::wait_until([&] { return ids(store).size() == 3; }, 5s));
        EXPECT_EQ(ids(store), (std::vector<std::string>{"m-keys", "m-desk", "m-pad"}));
    }
    window.reset();
    edit_cue_opening::stop(shell);
}

TEST(MidiDevicesWindow, ListBesideTheFormARealDragReordersAndDeleteThenEnterRemoves) {
    watchdog::start(150);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    load_show(store);
    EXPECT_EQ(edit_cue_opening::run(store, "tolvane-midi-devices-window", {1280, 800}, drive), 0);
}

}  // namespace
