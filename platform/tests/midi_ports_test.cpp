/*
 * Covers port naming, the check made before a send, the ALSA ports and the scripted ones. The two
 * ALSA tests divide the machines between them by whether /dev/snd/seq exists: one expects empty
 * lists and failed opens, the other sends through a real port and waits for the bytes to come back
 * on the input's callback.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/midi_ports.hpp"
#include "platform/testing/scripted_midi_ports.hpp"

namespace platform {
namespace {

TEST(MidiPorts, AlsaNumbersAreLeftOut) {
    struct Row {
        std::string raw, name;
    };
    // Only a closing " digits:digits" goes, so the colon inside "USB Keys:USB Keys MIDI 1" stays.
    // With digits missing on either side of the colon, or no name in front as in "14:0", the text
    // is left whole.
    for (const auto& row : std::vector<Row>{{"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
                                            {"USB Keys:USB Keys MIDI 1 24:0", "USB Keys:USB Keys MIDI 1"},
                                            {"Synth 128:10", "Synth"},
                                            {"No numbers", "No numbers"},
                                            {"Odd 14:", "Odd 14:"},
                                            {"Odd :0", "Odd :0"},
                                            {"14:0", "14:0"}})
        EXPECT_EQ(strip_alsa_port_numbers(row.raw), row.name) << row.raw;
}

TEST(MidiPorts, SendRefusals) {
    EXPECT_EQ(midi_send_refusal({}), "message to be sent must not be empty");
    // Four bytes that start with a note-on are one too many, while the five bytes below pass
    // because 0xF0 opens a sysex message, which the limit of 3 does not cover.
    const std::uint8_t four[] = {0x90, 0x3C, 0x7F, 0x00};
    EXPECT_EQ(midi_send_refusal(four), "non-sysex message must not be longer than 3 bytes");
    const std::uint8_t sysex[] = {0xF0, 0x01, 0x02, 0x03, 0xF7};
    EXPECT_EQ(midi_send_refusal(sysex), "");
}

// What the real backend does where there is no ALSA sequencer: no ports, and opens that fail.
TEST(MidiPorts, WithoutASequencerThereAreNoPorts) {
    if (std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has an ALSA sequencer";
    auto ports = make_alsa_midi_ports();
    EXPECT_TRUE(ports->list_inputs().empty());
    EXPECT_TRUE(ports->list_outputs().empty());
    EXPECT_FALSE(ports->open_output(MidiPortInfo{"Synth", "Synth 20:0"}));
    EXPECT_FALSE(ports->open_input(MidiPortInfo{"Keys", "Keys 20:0"}, [](std::span<const std::uint8_t>) {}));
}

// A round trip through the sequencer's "Midi Through" port, where there is one.
TEST(MidiPorts, RoundTripThroughTheSequencer) {
    if (!std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq) on this machine";
    auto ports = make_alsa_midi_ports();
    const auto inputs = ports->list_inputs();
    const auto through = std::find_if(inputs.begin(), inputs.end(),
                                      [](const auto& p) { return p.name.find("Midi Through") != std::string::npos; });
    if (through == inputs.end()) GTEST_SKIP() << "the sequencer has no Midi Through port";
    // The callback holds references to the mutex and the vector, so both are declared before the
    // input and outlive it.
    std::mutex mutex;
    std::vector<std::uint8_t> received;
    auto input = ports->open_input(*through, [&](std::span<const std::uint8_t> bytes) {
        const std::scoped_lock lock(mutex);
        received.insert(received.end(), bytes.begin(), bytes.end());
    });
    ASSERT_TRUE(input) << input.error();
    auto output = ports->open_output(*through);
    ASSERT_TRUE(output) << output.error();
    const std::uint8_t note[] = {0x90, 0x3C, 0x7F};
    const std::uint8_t sensing[] = {0xFE};
    // Active sensing goes first on purpose: if the input passed it on, 0xFE would stand ahead of
    // the note and the comparison at the end would fail.
    ASSERT_TRUE((*output)->send(sensing));
    ASSERT_TRUE((*output)->send(note));
    // Waits up to 2 s (200 times 10 ms), taking the lock only for the look at the size, so the
    // callback can get in during the sleep.
    for (int i = 0; i < 200; ++i) {
        {
            const std::scoped_lock lock(mutex);
            if (received.size() >= 3) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::scoped_lock lock(mutex);
    EXPECT_EQ(received, (std::vector<std::uint8_t>{0x90, 0x3C, 0x7F}));
}

TEST(ScriptedMidiPorts, RecordsSendsAndResets) {
    testing::ScriptedMidiPorts ports;
    ports.set_ports({"In"}, {"Out"});
    {
        auto output = ports.open_output({"Out", "scripted:0"});
        ASSERT_TRUE(output);
        const std::uint8_t note[] = {0x90, 0x3C, 0x7F};
        EXPECT_TRUE((*output)->send(note));
    }
    // The output has been destroyed at the end of the block above. The empty message after the
    // note is the record of the reset.
    EXPECT_EQ(ports.sent("Out"), (std::vector<std::vector<std::uint8_t>>{{0x90, 0x3C, 0x7F}, {}}));
    EXPECT_FALSE(ports.open_output({"Gone", "x"}));
}

}  // namespace
}  // namespace platform
