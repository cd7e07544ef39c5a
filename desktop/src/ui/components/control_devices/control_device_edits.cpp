/*
 * Turns what the Control Devices form picks or types into changes of the stored device list. A
 * setter resolves the device id to a position and at once updates that entry through a lens,
 * returning false when the id is not found. The type and preset choices are worked out by plain
 * functions on device values, which the setters call inside the update. The same functions run the
 * other way for display, giving the dropdowns their current value and options, so the strings
 * written and read here must stay in step.
 */
#include "ui/components/control_devices/control_device_edits.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/overloaded.hpp"
#include "engine/osc_preset.hpp"
#include "engine/playback/control/vocabulary.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::control_devices {

using namespace engine;

namespace {

constexpr std::string_view file_prefix = "file:";

auto devices_lens(state::AppStore& store) {
    return store.project().field(&project::Project::control_devices, state::project_control_devices_step);
}

// The position is looked up anew for each edit and used at once, since a reorder or deletion would
// make a kept one point at another device. True means the device was found, even if `change` left
// it as it was.
template <class F>
bool edit_device(state::AppStore& store, std::string_view id, F&& change) {
    const auto index = control_device_index(store, id);
    if (!index) return false;
    devices_lens(store).at(*index).update(std::forward<F>(change));
    return true;
}

// Kinds other than the two grandMA ones give an empty string, so a grandMA type chosen after OSC
// or Wing starts with a blank IP.
std::string ip_of(const ControlDeviceKind& kind) {
    if (const auto* ma2 = std::get_if<DeviceGrandMA2>(&kind)) return ma2->ip;
    if (const auto* ma3 = std::get_if<DeviceGrandMA3>(&kind)) return ma3->ip;
    return {};
}

}  // namespace

std::string_view control_device_type_id(const ControlDeviceKind& kind) noexcept {
    return std::visit(core::Overloaded{
                          [](const DeviceNone&) { return std::string_view("None"); },
                          [](const DeviceGrandMA2&) { return std::string_view("GrandMA2"); },
                          [](const DeviceGrandMA3&) { return std::string_view("GrandMA3"); },
                          [](const DeviceBehringerWing&) { return std::string_view("BehringerWing"); },
                          [](const DeviceAllenHeathSQ&) { return std::string_view("AllenHeathSQ"); },
                          [](const DeviceOSC&) { return std::string_view("OSC"); },
                      },
                      kind);
}

// Each value must equal a string of control_device_type_id, or the dropdown could not match the
// current type; the labels are free to differ.
const std::vector<controls::DropdownOption>& control_device_type_options() {
    static const std::vector<controls::DropdownOption> options{
        {"None", "None"},
        {"GrandMA2", "grandMA2"},
        {"GrandMA3", "grandMA3"},
        {"BehringerWing", "Behringer Wing"},
        {"AllenHeathSQ", "Allen & Heath SQ"},
        {"OSC", "OSC"},
    };
    return options;
}

ControlDeviceKind changed_control_device_kind(std::string_view type_id, const ControlDeviceKind& current) {
    // Must come first: choosing the current type again would otherwise reset its settings to the
    // defaults below. From GrandMA2 to "GrandMA3" the IP is kept, the port becomes "8000", and
    // user and password are dropped.
    if (type_id == control_device_type_id(current)) return current;
    if (type_id == "OSC") return DeviceOSC{.ip = {}, .port = "7000", .preset = ConsoleModel::None, .preset_file = {}};
    if (type_id == "GrandMA2") return DeviceGrandMA2{.ip = ip_of(current), .user = {}, .pass = {}};
    if (type_id == "GrandMA3") return DeviceGrandMA3{.ip = ip_of(current), .port = "8000"};
    if (type_id == "BehringerWing") return DeviceBehringerWing{};
    if (type_id == "AllenHeathSQ") return DeviceAllenHeathSQ{};
    return DeviceNone{};
}

std::string osc_preset_value(const DeviceOSC& osc) {
    // A file name wins over the built-in model, so whoever sets a model must also empty
    // `preset_file`.
    if (!osc.preset_file.empty()) return fmt::format("{}{}", file_prefix, osc.preset_file);
    return std::string(playback::control::console_model_identifier(osc.preset));
}

void apply_osc_preset_choice(DeviceOSC& osc, std::string_view value) {
    if (value.starts_with(file_prefix)) {
        osc.preset = ConsoleModel::None;
        // "file:desk" stores "desk", the text after the five-character prefix.
        osc.preset_file = std::string(value.substr(file_prefix.size()));
        return;
    }
    osc.preset = playback::control::console_model_from_text(value);
    osc.preset_file.clear();
}

std::vector<controls::DropdownOption> osc_preset_dropdown_options(const DeviceOSC& osc) {
    std::vector<controls::DropdownOption> options;
    for (auto& [value, label] : playback::control::osc_preset_options(list_osc_preset_names(), osc.preset_file))
        options.push_back({std::move(value), std::move(label)});
    return options;
}

std::optional<std::size_t> control_device_index(const state::AppStore& store, std::string_view id) {
    // Peeked, so looking up a position does not make a rendering component depend on the whole
    // list.
    const auto& devices = store.project().peek().control_devices;
    const auto found = std::find_if(devices.begin(), devices.end(), [&](const ControlDevice& d) { return d.id == id; });
    if (found == devices.end()) return std::nullopt;
    return static_cast<std::size_t>(found - devices.begin());
}

bool set_control_device_name(state::AppStore& store, std::string_view id, std::string name) {
    return edit_device(store, id, [&](ControlDevice& d) { d.name = std::move(name); });
}

bool set_control_device_type(state::AppStore& store, std::string_view id, std::string_view type_id) {
    // The new kind is returned by value, complete before it replaces the `d.kind` it was built
    // from.
    return edit_device(store, id, [&](ControlDevice& d) { d.kind = changed_control_device_kind(type_id, d.kind); });
}

bool choose_osc_preset(state::AppStore& store, std::string_view id, std::string_view value) {
    // Also false when the device has stopped being OSC since the dropdown was shown.
    return edit_control_device_kind<DeviceOSC>(store, id, [&](DeviceOSC& osc) { apply_osc_preset_choice(osc, value); });
}

}  // namespace tolvane::ui::components::control_devices
