// The MIDI Devices page in a real window with the frame, under a tab bar as in the Settings
// window, on a private X display over a show of four MIDI devices: the add button over the list,
// the rows stacked at one pitch beside the form of the selected device, its labels and controls side
// by side; photographed in both themes (/tmp/midi-devices-{light,dark}.png, and into
// $TOLVANE_E2E_SCREENSHOTS when set). A real drag of a row's handle reorders the devices, and Delete
// then Enter removes the selected one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reactive/component.hpp"
#include "support/device_tab_window.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "support/window_harness.hpp"
#include "ui/components/midi_devices/midi_devices_list.hpp"

namespace midi_devices_window_test {

namespace {

using namespace window_harness;
namespace md = tolvane::ui::components::midi_devices;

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
    auto opened = co_await device_tab_window::open(shell, store, title, "MIDI Devices", page, 4);
    if (!opened.window) co_return;
    auto& window = opened.window;
    const json& g = opened.layout;
    EXPECT_EQ(g["selected"], "m-desk");
    EXPECT_EQ(g["name"], "Lighting desk");
    device_tab_window::expect_list_beside_form(g);
    // The loopback warning sits alone in the control column, so the pairs after it are not
    // label-control pairs; the rows up to the warning are.
    EXPECT_EQ(g["lines"][0], json::parse(R"({"label":"Connection","beside":true})")) << g.dump();
    EXPECT_EQ(g["lines"][1], json::parse(R"({"label":"Input","beside":true})")) << g.dump();
    EXPECT_EQ(g["lines"][2], json::parse(R"({"label":"Output","beside":true})")) << g.dump();
    EXPECT_EQ(g["lines"][3], json::parse(R"({"label":"Transport & Cue Notes","beside":true})")) << g.dump();

    const std::string x_window = co_await window_harness::x_window(title);
    co_await window_harness::photograph_themes(window, x_window, "midi-devices-");
    // A network device's form, for the eye.
    co_await device_tab_window::pick(window, "m-net", "Stage laptop");
    co_await page_waits::two_frames(window);
    co_await window_harness::photograph(x_window, "midi-devices-network-dark.png");
    co_await device_tab_window::pick(window, "m-desk", "Lighting desk");

    if (!x_window.empty()) {
        // Delete acts on the selection, a position, which the drag left alone: the first row then
        // holds the network device.
        const std::vector<std::string> after_drag{"m-net", "m-keys", "m-desk", "m-pad"};
        const std::vector<std::string> after_delete{"m-keys", "m-desk", "m-pad"};
        co_await device_tab_window::drag_then_delete(window, x_window, g, store, ids, after_drag, after_delete);
    }
    window_harness::stop(shell, window);
}

TEST(MidiDevicesWindow, ListBesideTheFormARealDragReordersAndDeleteThenEnterRemoves) {
    watchdog::start(150);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    load_show(store);
    EXPECT_EQ(window_harness::run(store, "tolvane-midi-devices-window", {1280, 800}, drive), 0);
}

}  // namespace

}  // namespace midi_devices_window_test
