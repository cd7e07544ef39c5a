// The Control Devices page in a real window with the frame, under a tab bar as in the Settings
// window, on a private X display over a show of four control devices: the add button over the list,
// the rows stacked at one pitch beside the form of the selected device, its labels and controls side
// by side; photographed in both themes (/tmp/control-devices-{light,dark}.png, and into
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
#include "ui/components/control_devices/control_devices_list.hpp"

namespace control_devices_window_test {

namespace {

using namespace window_harness;
namespace cd = tolvane::ui::components::control_devices;

constexpr const char* title = "Control devices test";

void load_show(state::AppStore& store) {
    store.project().update([](engine::project::Project& p) {
        p.control_devices = {
            {"c-foh", "FOH console", engine::DeviceOSC{"127.0.0.1", "7001", engine::ConsoleModel::DigicoS, ""}},
            {"c-light", "Lighting desk", engine::DeviceGrandMA2{"127.0.0.2", "operator", "secret"}},
            {"c-wing", "Monitor Wing", engine::DeviceBehringerWing{"127.0.0.3", true}},
            {"c-sq", "Stage SQ", engine::DeviceAllenHeathSQ{"127.0.0.4", false}},
        };
    });
}

std::vector<std::string> ids(state::AppStore& store) {
    std::vector<std::string> out;
    for (const auto& d : store.peek().project.control_devices) out.push_back(d.id);
    return out;
}

// The tab the test shows.
reactive::Element page(state::AppStore& store) {
    return reactive::component(cd::control_devices_list, cd::ControlDevicesListProps{&store});
}

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    auto opened = co_await device_tab_window::open(shell, store, title, "Control Devices", page, 4);
    if (!opened.window) co_return;
    auto& window = opened.window;
    const json& g = opened.layout;
    EXPECT_EQ(g["selected"], "c-foh");
    EXPECT_EQ(g["name"], "FOH console");
    device_tab_window::expect_list_beside_form(g);
    EXPECT_EQ(g["lines"], json::parse(
                              R"([{"label":"Device Type","beside":true},{"label":"IP","beside":true},
                                          {"label":"OSC Port","beside":true},{"label":"Preset","beside":true}])"))
        << g.dump();

    const std::string x_window = co_await window_harness::x_window(title);
    co_await window_harness::photograph_themes(window, x_window, "control-devices-");
    // The Wing's form with its triggers, for the eye.
    co_await device_tab_window::pick(window, "c-wing", "Monitor Wing");
    co_await page_waits::two_frames(window);
    co_await window_harness::photograph(x_window, "control-devices-wing-dark.png");

    if (!x_window.empty()) {
        // Delete acts on the selection, a position, which the drag left alone: row 3 (the Wing
        // before the drag) then holds the FOH console.
        const std::vector<std::string> after_drag{"c-light", "c-wing", "c-foh", "c-sq"};
        const std::vector<std::string> after_delete{"c-light", "c-wing", "c-sq"};
        co_await device_tab_window::drag_then_delete(window, x_window, g, store, ids, after_drag, after_delete);
    }
    window_harness::stop(shell, window);
}

TEST(ControlDevicesWindow, ListBesideTheFormARealDragReordersAndDeleteThenEnterRemoves) {
    watchdog::start(150);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    load_show(store);
    EXPECT_EQ(window_harness::run(store, "tolvane-control-devices-window", {1280, 800}, drive), 0);
}

}  // namespace

}  // namespace control_devices_window_test
