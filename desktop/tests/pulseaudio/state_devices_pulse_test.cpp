// The store's device operations on the private PulseAudio test daemon (sinks "out0", "out1").
#include <gtest/gtest.h>

#include <algorithm>

#include "../state/state_harness.hpp"
#include "engine/state/devices.hpp"
#include "engine/state/project_files.hpp"

namespace state_test {
namespace {

// Each test replaces one service of the harness's store with a function that asks the host's audio
// system, runs a store operation to its end and reads the outcome through peek(). Devices are
// compared by their id text, "wasapi:" followed by the sink's name, so what an output stores and
// what the device table lists must agree in form.
TEST(StateDevicesPulse, NewProjectRoutesToTheDefaultSink) {
    Harness h;
    auto hosts = platform::audio::system_audio_hosts();
    (*h).services().default_output_device = [hosts] { return default_output_device_id(hosts); };
    h.run(new_project(*h));
    const auto& p = (*h).peek().project;
    // An ASSERT, because the next lines index outputs[0].
    ASSERT_EQ(p.outputs.size(), 1u);
    EXPECT_EQ(p.outputs[0].device, "wasapi:out0");
    EXPECT_EQ(p.outputs[0].type, "WASAPI");
}

// Entries carry the id text an output stores, the form of the new project's default output.
TEST(StateDevicesPulse, RefreshListsTheSinksWithTheirChannels) {
    Harness h;
    auto hosts = platform::audio::system_audio_hosts();
    (*h).services().list_audio_devices = [hosts] { return list_audio_devices(hosts, AsioLockWait{}); };
    h.run(refresh_output_devices(*h));
    const auto& table = (*h).peek().output_devices;
    ASSERT_TRUE(table.contains(HostKind::Wasapi));
    for (const char* name : {"wasapi:out0", "wasapi:out1"}) {
        const auto& list = table.at(HostKind::Wasapi);
        // Looked up by id, so neither the order of the list nor further devices matter.
        auto it = std::find_if(list.begin(), list.end(), [&](const DeviceEntry& d) { return d.id == name; });
        ASSERT_NE(it, list.end()) << name;
        EXPECT_EQ(it->channels, 2u) << name;
    }
    const auto& inputs = (*h).peek().input_devices;
    ASSERT_TRUE(inputs.contains(HostKind::Wasapi));
    // PulseAudio gives a sink a monitor source, so out0 must also appear among the inputs.
    EXPECT_TRUE(std::any_of(inputs.at(HostKind::Wasapi).begin(), inputs.at(HostKind::Wasapi).end(),
                            [](const DeviceEntry& d) { return d.id == "wasapi:out0.monitor"; }));
}

}  // namespace
}  // namespace state_test
