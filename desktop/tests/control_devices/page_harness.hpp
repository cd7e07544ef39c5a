/*
 * Gives the page's tests a store, a renderer and an empty presets folder of their own. Building a
 * Page points the config directory at a fresh temporary path, so this happens before a test mounts
 * anything. A test fills the project and the folder first and then calls mount. The helpers that
 * change devices render right away, so the page can be checked after them, while a new preset file
 * needs a later build of the form to be seen.
 */
#pragma once
// The Control Devices page on the device pages' harness; the presets folder lives under a private
// XDG_CONFIG_HOME.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/project/ops/device_edits.hpp"
#include "support/device_page.hpp"
#include "ui/components/control_devices/control_device_edits.hpp"
#include "ui/components/control_devices/control_devices_list.hpp"

namespace control_devices_test {

using namespace device_page_test;
namespace fs = std::filesystem;

// The name follows from the id: device(\"a\") is called \"Dev a\", which is how the tests tell
// from the form which device is shown.
inline ControlDevice device(std::string id, ControlDeviceKind kind = DeviceNone{}) {
    return ControlDevice{id, "Dev " + id, std::move(kind)};
}

struct Page : DevicePage {
    // The process id keeps test programs that run at the same time out of each other's folder.
    fs::path config_root = fs::temp_directory_path() / fmt::format("control-devices-{}", ::getpid());
    fs::path presets = config_root / "welund/player/config/osc presets";

    Page() {
        // Tests of one process share this path, so whatever an earlier one left must go first.
        fs::remove_all(config_root);
        ::setenv("XDG_CONFIG_HOME", config_root.c_str(), 1);
    }
    ~Page() override { fs::remove_all(config_root); }

    void preset_file(const std::string& name) {
        // The folder is made with the first preset; a test that writes none runs without it.
        fs::create_directories(presets);
        std::ofstream(presets / name) << "Go = /go\n";
    }

    // Refers into the store, so read it again after a write instead of keeping the result.
    const std::vector<ControlDevice>& devices() { return store().peek().project.control_devices; }
    void set_devices(std::vector<ControlDevice> list) {
        store().project().update([&](project::Project& p) { p.control_devices = std::move(list); });
        render();
    }
    void ops_move(std::size_t from, std::size_t to) {
        tolvane::engine::project_ops::move_control_device(store(), from, to);
        render();
    }
    std::string ids() { return ids_of(devices()); }
    void enter_in(const Node& input) {
        reactive::KeyboardData key;
        key.key = "Enter";
        r->dispatch(input.id, "keydown", key);
        render();
    }

    void mount() {
        mount_page(reactive::component(tolvane::ui::components::control_devices::control_devices_list,
                                       tolvane::ui::components::control_devices::ControlDevicesListProps{&store()}));
    }
};

}  // namespace control_devices_test
