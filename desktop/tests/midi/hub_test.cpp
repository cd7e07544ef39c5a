/*
 * Steps MidiHub by hand and checks what each pass leaves behind. A test scripts which ports exist
 * and which fail to open, installs a device list with replace_midi_devices, and calls hub.pass()
 * before it compares anything. Results are then read from the status map, the port lists, the
 * output table, the open and close counts of the scripted ports, and the events and log lines
 * collected by the fixture. The last test runs the hub on the ALSA port layer instead and is
 * skipped where a sequencer exists.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/midi/midi_hub.hpp"
#include "midi_fixture.hpp"
#include "platform/testing/scripted_midi_ports.hpp"

namespace tolvane::engine::midi::test {
namespace {

using core::log::Level;
using platform::testing::ScriptedMidiPorts;

// ports is declared before hub because hub is constructed from it. Members are destroyed in
// reverse order, so the ports also outlive the hub.
class Hub : public MidiTest {
protected:
    // Folds the ok flag and the text into one string, so a single comparison covers both. A device
    // without an entry gives "(none)", which keeps it apart from a device with a problem.
    std::string status(const std::string& id) {
        const auto statuses = midi_statuses();
        const auto it = statuses.find(id);
        return it == statuses.end() ? "(none)" : (it->second.ok ? "ok: " : "problem: ") + it->second.text;
    }
    // Returns a count and not a yes or no, because the tests care how often a repeating failure is
    // logged.
    int warnings_about(const std::string& text) {
        int n = 0;
        for (const auto& l : log->lines())
            if (l.level == Level::Warn && l.text.find(text) != std::string::npos) ++n;
        return n;
    }
    // The table is shared by the whole process, so it is read under its own lock.
    bool output_open(const std::string& name) {
        auto& table = midi_output_table();
        const std::scoped_lock lock(table.lock);
        return table.ports.contains(name);
    }
    ScriptedMidiPorts ports;
    MidiHub hub{ports};
};

TEST_F(Hub, StatusTextsForEachCombination) {
    ports.set_ports({"Keys", "Busy In"}, {"Synth", "Busy Out"});
    ports.fail_input_open("Busy In", "could not create Windows MM MIDI input port (MMSYSERR_ALLOCATED)");
    ports.fail_output_open("Busy Out", "could not create Windows MM MIDI output port (MMSYSERR_ALLOCATED)");
    // One device per outcome. "missing twice" names the same absent port for both directions and
    // gets one text, while "mixed" has a different problem in each direction and gets both, input
    // first.
    replace_midi_devices({port_device("ok", "Keys", "Synth"), port_device("none", "", ""),
                          port_device("missing twice", "Gone", "Gone"), port_device("mixed", "Gone", "Busy Out"),
                          port_device("busy", "Busy In", ""), network_device("net")});
    hub.pass();
    EXPECT_EQ(status("ok"), "ok: Connected");
    EXPECT_EQ(status("none"), "problem: No port selected");
    EXPECT_EQ(status("missing twice"), "problem: Gone not available");
    EXPECT_EQ(status("mixed"), "problem: Gone not available, Busy Out could not be opened (in use?)");
    EXPECT_EQ(status("busy"), "problem: Busy In could not be opened (in use?)");
    // The pass writes no status for a network device, so the lookup finds no entry.
    EXPECT_EQ(status("net"), "(none)");
    EXPECT_EQ(midi_port_lists().inputs, (std::vector<std::string>{"Keys", "Busy In"}));
    EXPECT_EQ(midi_port_lists().outputs, (std::vector<std::string>{"Synth", "Busy Out"}));
    // "No port selected" is not a problem worth a notice; the others are.
    EXPECT_EQ(event_texts(), (std::vector<std::string>{
                                 "Notice 1 MIDI Device missing twice: Gone not available",
                                 "Notice 1 MIDI Device mixed: Gone not available, Busy Out could not be opened (in use?)",
                                 "Notice 1 MIDI Device busy: Busy In could not be opened (in use?)"}));
}

TEST_F(Hub, SharedInputStaysOpenUntilNobodyWantsIt) {
    ports.set_ports({"Keys"}, {});
    replace_midi_devices({port_device("a", "Keys"), port_device("b", "Keys")});
    hub.pass();
    EXPECT_EQ(ports.input_opens("Keys"), 1);
    replace_midi_devices({port_device("b", "Keys")});
    hub.pass();
    EXPECT_TRUE(ports.input_open("Keys"));
    replace_midi_devices({});
    hub.pass();
    EXPECT_FALSE(ports.input_open("Keys"));
    EXPECT_TRUE(log->contains(Level::Info, "midi: input closed"));
    // Still 1 after three passes: the port was opened for "a" and "b" together and was not closed
    // and reopened when "a" went away.
    EXPECT_EQ(ports.input_opens("Keys"), 1);
}

TEST_F(Hub, FailingPortIsWarnedOnceUntilItOpens) {
    ports.set_ports({}, {"Synth"});
    ports.fail_output_open("Synth", "could not create Windows MM MIDI output port");
    replace_midi_devices({port_device("a", "", "Synth")});
    for (int i = 0; i < 3; ++i) hub.pass();
    // Three failing passes log one warning. The open that succeeds further down shows that the hub
    // goes on trying while it stays quiet.
    EXPECT_EQ(warnings_about("midi: output open failed, retrying every second"), 1);
    ports.fail_output_open("Synth", "");
    hub.pass();
    EXPECT_TRUE(output_open("Synth"));
    EXPECT_TRUE(log->contains(Level::Info, "midi: output opened"));
    // Lost and failing again: warned again.
    ports.set_ports({}, {});
    hub.pass();
    EXPECT_FALSE(output_open("Synth"));
    EXPECT_EQ(ports.output_closes("Synth"), 1);
    ports.set_ports({}, {"Synth"});
    ports.fail_output_open("Synth", "could not create Windows MM MIDI output port");
    hub.pass();
    hub.pass();
    // Two in total: one from the first three passes and one from the last two. The port had opened
    // and vanished in between, so its next failure counts as new.
    EXPECT_EQ(warnings_about("midi: output open failed, retrying every second"), 2);
}

TEST_F(Hub, UnplugAndReplug) {
    ports.set_ports({"Keys"}, {"Keys"});
    replace_midi_devices({port_device("a", "Keys", "Keys")});
    hub.pass();
    EXPECT_EQ(status("a"), "ok: Connected");
    ports.set_ports({}, {});
    hub.pass();
    EXPECT_EQ(status("a"), "problem: Keys not available");  // one text for both directions
    EXPECT_FALSE(ports.input_open("Keys"));
    ports.set_ports({"Keys"}, {"Keys"});
    hub.pass();
    EXPECT_EQ(status("a"), "ok: Connected");
    EXPECT_EQ(ports.input_opens("Keys"), 2);
    // The first successful pass posts nothing. Connected is announced, at level 0, when it follows
    // a problem.
    EXPECT_EQ(event_texts(), (std::vector<std::string>{"Notice 1 MIDI Device a: Keys not available",
                                                       "Notice 0 MIDI Device a: Connected"}));
}

TEST_F(Hub, OpenedInputsReachTheDevicesWithoutActiveSensing) {
    ports.set_ports({"Keys"}, {});
    replace_midi_devices({port_device("a", "Keys")});
    hub.pass();
    // 0xFE is a real-time byte and may fall between the bytes of another message. Without it 90 3C
    // 7F remains, a note-on for note 0x3C = 60.
    ports.play("Keys", {0xFE, 0x90, 0xFE, 0x3C, 0x7F, 0xFE});
    EXPECT_EQ(event_texts(), std::vector<std::string>{"CueNote 60"});
}

}  // namespace
}  // namespace tolvane::engine::midi::test

namespace tolvane::engine::midi::test {
namespace {

// The real port layer on a machine without an ALSA sequencer: no ports, said once, and the
// devices show their ports as not available.
TEST_F(MidiTest, RealPortsWithoutASequencer) {
    if (std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has an ALSA sequencer";
    auto ports = platform::make_alsa_midi_ports();
    MidiHub hub(*ports);
    replace_midi_devices({port_device("a", "Keys", "Synth")});
    hub.pass();
    // The second pass would bring out a message that is logged on each pass.
    hub.pass();
    EXPECT_EQ(midi_statuses().at("a"), (MidiStatus{false, "Keys not available, Synth not available"}));
    int said = 0;
    for (const auto& l : log->lines())
        if (l.text.starts_with("midi: no ALSA sequencer")) ++said;
    EXPECT_LE(said, 1);  // once per process: none when an earlier test in this process said it
}

}  // namespace
}  // namespace tolvane::engine::midi::test
