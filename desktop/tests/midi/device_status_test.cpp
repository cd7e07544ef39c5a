#include <gtest/gtest.h>

#include "midi_fixture.hpp"

namespace tolvane::engine::midi::test {
namespace {

using core::log::Level;

class DeviceStatus : public MidiTest {
protected:
    void SetUp() override {
        MidiTest::SetUp();
        replace_midi_devices({port_device("p", "In"), network_device("n")});
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const auto& l : log->lines())
            if (l.target == log_target) out.push_back(std::string(core::log::level_name(l.level)) + " " + l.text);
        return out;
    }
};

TEST_F(DeviceStatus, FirstProblemIsAnnouncedThenOnlyFlagChanges) {
    set_midi_device_status("p", false, "In not available", true);
    set_midi_device_status("p", false, "In not available", true);
    set_midi_device_status("p", false, "In could not be opened (in use?)", true);  // stored silently
    EXPECT_EQ(midi_statuses().at("p"), (MidiStatus{false, "In could not be opened (in use?)"}));
    set_midi_device_status("p", true, "Connected", false);  // a flag change always notifies
    set_midi_device_status("p", false, "In not available", false);
    EXPECT_EQ(lines(), (std::vector<std::string>{"WARN midi: In not available", "INFO midi: Connected",
                                                 "WARN midi: In not available"}));
    EXPECT_EQ(event_texts(), (std::vector<std::string>{"Notice 1 MIDI Device p: In not available",
                                                       "Notice 0 MIDI Device p: Connected",
                                                       "Notice 1 MIDI Device p: In not available"}));
}

TEST_F(DeviceStatus, QuietFirstReportsAndUnknownDevices) {
    set_midi_device_status("p", true, "Connected", true);  // a first ok never notifies
    set_midi_device_status("p", true, "Connected", true);
    report_network_midi_status("n", false, "Inviting 127.0.0.1:5004");  // logged, not notified
    report_network_midi_status("n", true, "Connected to Peer (127.0.0.1)");
    set_midi_device_status("gone", false, "lost", true);
    EXPECT_FALSE(midi_statuses().contains("gone"));
    EXPECT_EQ(lines(), (std::vector<std::string>{"INFO midi: Connected", "WARN midi: Inviting 127.0.0.1:5004",
                                                 "INFO midi: Connected to Peer (127.0.0.1)"}));
    EXPECT_EQ(event_texts(), std::vector<std::string>{"Notice 0 MIDI Net n: Connected to Peer (127.0.0.1)"});
    const auto device_field = log->lines().front().fields;
    ASSERT_FALSE(device_field.empty());
    EXPECT_EQ(device_field[0].name, "device");
    EXPECT_EQ(device_field[0].value, "Device p");
}

}  // namespace
}  // namespace tolvane::engine::midi::test
