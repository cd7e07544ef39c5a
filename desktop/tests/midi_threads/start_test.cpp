#include <gtest/gtest.h>

#include <thread>

#include "engine/midi/midi_hub.hpp"
#include "midi/midi_fixture.hpp"
#include "platform/testing/scripted_midi_ports.hpp"

// The hub thread lives to the end of the process, so it gets a test program of its own.
namespace tolvane::engine::midi::test {
namespace {

using platform::testing::ScriptedMidiPorts;
using HubThreads = MidiTest;

TEST_F(HubThreads, TwoStartsMakeOneHub) {
    auto first = std::make_unique<ScriptedMidiPorts>();
    auto* scripted = first.get();
    scripted->set_ports({"Keys"}, {});
    replace_midi_devices({port_device("a", "Keys")});
    EXPECT_TRUE(start_midi_threads(std::move(first)));
    EXPECT_FALSE(start_midi_threads(std::make_unique<ScriptedMidiPorts>()));
    for (int i = 0; i < 500 && !scripted->input_open("Keys"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(scripted->input_opens("Keys"), 1);
    // A rescan request brings a new port in without waiting for the whole second.
    replace_midi_devices({port_device("a", "Keys"), port_device("b", "", "Out")});
    scripted->set_ports({"Keys"}, {"Out"});
    midi_rescan_requested().store(true);
    for (int i = 0; i < 500 && scripted->output_opens("Out") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(scripted->output_opens("Out"), 1);
}

}  // namespace
}  // namespace tolvane::engine::midi::test
