// The Control Devices tab's edits: what a new Device Type keeps of the old settings, the one
// mapping between a type and its choice value, the preset choice, and writes that find their device
// by id and only while it is still of the type they were made for.
#include <gtest/gtest.h>

#include "engine/project/ops/device_edits.hpp"
#include "state/state_harness.hpp"
#include "ui/components/control_devices/control_device_edits.hpp"

namespace {

using namespace state_test;
using namespace tolvane::ui::components::control_devices;

TEST(ControlDeviceType, ANewTypeStartsFromItsDefaultsAndOnlyTheIpMovesBetweenTheGrandMAs) {
    const DeviceGrandMA2 ma2{"10.0.0.5", "op", "secret"};
    const DeviceGrandMA3 ma3{"10.0.0.7", "9000"};
    const DeviceOSC osc{"10.0.0.9", "7a", ConsoleModel::None, "Stage"};
    const DeviceBehringerWing wing{"10.0.0.3", true};
    const DeviceAllenHeathSQ sq{"10.0.0.4", true};
    struct Case {
        const char* value;
        ControlDeviceKind current, expected;
    };
    const Case cases[] = {
        {"GrandMA3", ma2, DeviceGrandMA3{"10.0.0.5", "8000"}},
        {"GrandMA2", ma3, DeviceGrandMA2{"10.0.0.7", "", ""}},
        {"GrandMA2", ma2, ma2},
        {"OSC", ma3, DeviceOSC{"", "7000", ConsoleModel::None, ""}},
        {"OSC", osc, osc},
        {"GrandMA2", osc, DeviceGrandMA2{}},
        {"GrandMA3", wing, DeviceGrandMA3{"", "8000"}},
        {"AllenHeathSQ", wing, DeviceAllenHeathSQ{"", false}},
        {"AllenHeathSQ", sq, sq},
        {"BehringerWing", sq, DeviceBehringerWing{"", false}},
        {"BehringerWing", wing, wing},
        {"None", osc, DeviceNone{}},
        {"osc", osc, DeviceNone{}},  // compared exactly: an unknown value
        {"", ma2, DeviceNone{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(changed_control_device_kind(c.value, c.current), c.expected)
            << c.value << " from " << control_device_type_id(c.current);

    // Every offered value gives a device of that type, which offers that value back.
    std::string labels;
    for (const auto& option : control_device_type_options()) {
        EXPECT_EQ(control_device_type_id(changed_control_device_kind(option.value, DeviceNone{})), option.value);
        labels += option.label + "|";
    }
    EXPECT_EQ(labels, "None|grandMA2|grandMA3|Behringer Wing|Allen & Heath SQ|OSC|");
}

TEST(ControlDeviceType, ThePresetChoiceNamesAFileOrABuiltInModelNeverBoth) {
    struct Case {
        const char* value;
        ConsoleModel preset;
        const char* file;
        const char* shown;  // the choice's current value afterwards
    };
    const Case cases[] = {
        {"file:Main Desk v2", ConsoleModel::None, "Main Desk v2", "file:Main Desk v2"},
        {"DigicoS", ConsoleModel::DigicoS, "", "DigicoS"},
        {"DiGiCo S-Series", ConsoleModel::DigicoS, "", "DigicoS"},
        {"None", ConsoleModel::None, "", "None"},
        {"file:", ConsoleModel::None, "", "None"},
        {"digicos", ConsoleModel::None, "", "None"},
    };
    for (const Case& c : cases) {
        DeviceOSC osc{"1.2.3.4", "7000", ConsoleModel::DigicoS, "Old"};
        apply_osc_preset_choice(osc, c.value);
        EXPECT_EQ(osc.preset, c.preset) << c.value;
        EXPECT_EQ(osc.preset_file, c.file) << c.value;
        EXPECT_EQ(osc_preset_value(osc), c.shown) << c.value;
        EXPECT_EQ(osc.ip, "1.2.3.4");
    }
}

TEST(ControlDeviceEdits, WritesFindTheirDeviceByIdAndKeepToItsType) {
    Harness h;
    AppStore& store = *h;
    store.project().update([](project::Project& p) {
        p.control_devices = {{"a", "A", DeviceGrandMA2{"1.1.1.1", "u", "p"}}, {"b", "B", DeviceOSC{}}};
    });
    const auto dev = [&](std::size_t i) { return store.peek().project.control_devices.at(i); };

    // The list reordered under a handler made for "b": it still writes "b".
    tolvane::engine::project_ops::move_control_device(store, 1, 0);
    EXPECT_TRUE(set_control_device_name(store, "b", ""));
    EXPECT_EQ(dev(0).name, "");
    EXPECT_EQ(dev(1).name, "A");

    const auto set_port = [&](std::string_view id, std::string text) {
        return edit_control_device_kind<DeviceOSC>(store, id, [&](DeviceOSC& o) { o.port = std::move(text); });
    };
    EXPECT_TRUE(set_port("b", " 7a"));
    EXPECT_EQ(std::get<DeviceOSC>(dev(0).kind).port, " 7a") << "kept exactly as typed";
    EXPECT_FALSE(set_port("a", "9000")) << "a grandMA2 has no OSC port";
    EXPECT_EQ(dev(1).kind, (ControlDeviceKind{DeviceGrandMA2{"1.1.1.1", "u", "p"}}));
    EXPECT_FALSE(choose_osc_preset(store, "a", "DigicoS"));
    EXPECT_EQ(dev(1).kind, (ControlDeviceKind{DeviceGrandMA2{"1.1.1.1", "u", "p"}}));

    // A type change made by another form in between: the old form's field writes are dropped.
    EXPECT_TRUE(set_control_device_type(store, "b", "BehringerWing"));
    EXPECT_FALSE(set_port("b", "8000"));
    EXPECT_FALSE(choose_osc_preset(store, "b", "file:Stage"));
    EXPECT_EQ(dev(0).kind, (ControlDeviceKind{DeviceBehringerWing{}}));

    // Gone: nothing is written anywhere.
    const auto before = store.peek().project.control_devices;
    EXPECT_FALSE(set_control_device_name(store, "gone", "X"));
    EXPECT_FALSE(set_control_device_type(store, "gone", "OSC"));
    EXPECT_EQ(store.peek().project.control_devices, before);
}

}  // namespace
