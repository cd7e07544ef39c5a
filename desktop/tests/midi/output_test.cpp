/*
 * Checks outgoing MIDI from the byte string handed to send_midi_message to what reaches a port or
 * a network session. The first test covers the conversion to a command list on its own. The
 * MidiOutput tests need an opened output, so the fixture runs one hub pass before they start. Port
 * devices then send message by message, while a network device queues one command list for its
 * session. Refused sends are checked by their false result and by the warnings they do or do not
 * log.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/midi/midi_hub.hpp"
#include "midi_fixture.hpp"
#include "platform/testing/scripted_midi_ports.hpp"
#include "rtpmidi/endpoint.hpp"

namespace tolvane::engine::midi::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using core::log::Level;

std::string hex(std::span<const std::uint8_t> b) { return fmt::format("{:02X}", fmt::join(b, " ")); }

TEST(CommandLists, OneCommandPerMessage) {
    struct Row {
        Bytes input;
        std::string list;
    };
    // A sysex of exactly 2000 bytes: the start byte, 1998 data bytes and the end byte.
    Bytes sysex_2000(2000, 0x11);
    sysex_2000.front() = 0xF0;
    sysex_2000.back() = 0xF7;
    // Messages are separated by a 00 delta time, with none before the first. Running status is
    // written out again, a real-time byte inside a sysex moves in front of it, and data without a
    // status or a message cut short is dropped.
    const std::vector<Row> rows{
        {{0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}, "90 3C 64 00 80 3C 00"},
        {{0x90, 0x3C, 0x7F, 0x3E, 0x7F}, "90 3C 7F 00 90 3E 7F"},
        {{0xF0, 0x01, 0xF8, 0x02, 0xF7}, "F8 00 F0 01 02 F7"},
        {{0x3C, 0x7F}, ""},
        {{}, ""},
        {{0x90, 0x3C}, ""},
        {{0xF0, 0x01, 0x90, 0x3C, 0x7F}, "90 3C 7F"},
        {{0xF6, 0xF1, 0x05}, "F6 00 F1 05"},
    };
    for (const auto& row : rows) EXPECT_EQ(hex(midi_to_command_list(row.input)), row.list) << hex(row.input);
    EXPECT_EQ(midi_to_command_list(sysex_2000).size(), 2000u);
    Bytes programs{0xC0};
    programs.resize(2000, 0x05);
    // One status byte and 1999 data bytes are 1999 program changes. With the status restored they
    // take 3998 bytes, and the 1998 separators bring that to 5996.
    EXPECT_EQ(midi_to_command_list(programs).size(), 5996u);
}

class MidiOutput : public MidiTest {
protected:
    // Sending relies on an output that is already open, so the pass has to come last. It opens
    // Synth for "p"; "Nowhere" does not exist, which leaves "closed" without a connection.
    void SetUp() override {
        MidiTest::SetUp();
        ports.set_ports({}, {"Synth"});
        replace_midi_devices({port_device("p", "", "Synth"), port_device("closed", "", "Nowhere"),
                              port_device("no output", "In", ""), network_device("n")});
        hub.pass();
    }
    void TearDown() override {
        auto& sessions = rtpmidi::network_midi_sessions();
        {
            // The sessions are process-wide and not part of the base reset. The inner block
            // releases their lock before the base TearDown takes others.
            const std::scoped_lock lock(sessions.lock);
            sessions.entries.clear();
        }
        MidiTest::TearDown();
    }
    // The scripted port records a reset as an empty message, shown here as "(reset)" so that it
    // stands out from sent bytes.
    std::vector<std::string> sent(const std::string& port) {
        std::vector<std::string> out;
        for (const auto& m : ports.sent(port)) out.push_back(m.empty() ? "(reset)" : hex(m));
        return out;
    }
    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        // The hub's status lines (target engine::midi) are not what these tests look at.
        for (const auto& l : log->lines())
            if (l.level == Level::Warn && l.target != log_target) out.push_back(l.target + " " + l.text);
        return out;
    }
    // Registers a session for device "n" and returns the receiving end of its command lists.
    runtime::mpsc::Receiver<Bytes> add_session(bool connected) {
        // The entry is complete, connected flag included, before it goes into the table under the
        // lock. insert_or_assign replaces an earlier session for "n", so a test may call this
        // twice.
        auto [tx, rx] = runtime::mpsc::unbounded_channel<Bytes>();
        rtpmidi::NetworkSessionEntry entry;
        entry.handle.sender = std::move(tx);
        entry.handle.connected->store(connected);
        auto& sessions = rtpmidi::network_midi_sessions();
        const std::scoped_lock lock(sessions.lock);
        sessions.entries.insert_or_assign("n", std::move(entry));
        // rx is a structured binding, which a return statement does not move by itself; without
        // std::move it would ask for a copy.
        return std::move(rx);
    }

    platform::testing::ScriptedMidiPorts ports;
    MidiHub hub{ports};
};

TEST_F(MidiOutput, PortDeviceSendsEachMessageOnItsOwn) {
    EXPECT_TRUE(send_midi_message("p", Bytes{0x90, 0x3C, 0x7F}));
    EXPECT_TRUE(send_midi_message("p", Bytes{0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}));
    // Several messages in one string go out one by one instead of failing the port.
    EXPECT_TRUE(send_midi_message("p", Bytes{0x90, 0x3C, 0x7F, 0x80, 0x3C, 0x00}));
    EXPECT_EQ(sent("Synth"), (std::vector<std::string>{"90 3C 7F", "F0 7F 7F 06 02 F7", "90 3C 7F", "80 3C 00"}));
    EXPECT_TRUE(warnings().empty());
}

TEST_F(MidiOutput, PortFailureTable) {
    // An unknown device, one without an output and one whose port is not open are refused without
    // a warning.
    EXPECT_FALSE(send_midi_message("unknown", Bytes{0xF8}));
    EXPECT_FALSE(send_midi_message("no output", Bytes{0xF8}));
    EXPECT_FALSE(send_midi_message("closed", Bytes{0xF8}));
    EXPECT_TRUE(warnings().empty());

    // Bytes without a complete message are the caller's mistake: the port stays open.
    EXPECT_FALSE(send_midi_message("p", Bytes{0x3C, 0x7F}));
    EXPECT_FALSE(midi_rescan_requested().load());
    EXPECT_TRUE(send_midi_message("p", Bytes{0xF8}));
    EXPECT_EQ(ports.output_closes("Synth"), 0);

    // A real send failure drops the connection (resetting the port) and asks for a rescan.
    ports.fail_send("Synth", "sending non-sysex message failed");
    EXPECT_FALSE(send_midi_message("p", Bytes{0x90, 0x3C, 0x7F}));
    EXPECT_TRUE(midi_rescan_requested().load());
    EXPECT_EQ(ports.output_closes("Synth"), 1);
    // The reset is the last thing recorded: the message that failed is not listed after it.
    EXPECT_EQ(sent("Synth").back(), "(reset)");
    EXPECT_FALSE(send_midi_message("p", Bytes{0xF8}));  // out of the table until the hub reopens it
    EXPECT_EQ(warnings(), (std::vector<std::string>{
                              "Tolvane::engine::midi::hub midi: no complete MIDI message in [3C, 7F]",
                              "Tolvane::engine::midi::hub midi: send failed, reopening: sending non-sysex message failed"}));
    ports.fail_send("Synth", "");
    hub.pass();
    // The first open was the pass in SetUp, the second is the pass just above.
    EXPECT_EQ(ports.output_opens("Synth"), 2);
    EXPECT_TRUE(send_midi_message("p", Bytes{0xF8}));
}

TEST_F(MidiOutput, NetworkDeviceQueuesOneCommandList) {
    EXPECT_FALSE(send_midi_message("n", Bytes{0x90, 0x3C, 0x7F}));  // no session
    auto waiting = add_session(false);
    EXPECT_FALSE(send_midi_message("n", Bytes{0x90, 0x3C, 0x7F}));  // waiting for a peer: silent
    EXPECT_TRUE(warnings().empty());

    // Replaces the waiting session, so from here on the lists arrive at this receiver.
    auto lists = add_session(true);
    EXPECT_TRUE(send_midi_message("n", Bytes{0x90, 0x3C, 0x7F, 0x80, 0x3C, 0x00}));
    Bytes sysex(2000, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    EXPECT_TRUE(send_midi_message("n", sysex));
    auto first = lists.try_recv();
    ASSERT_TRUE(first);
    EXPECT_EQ(hex(*first), "90 3C 7F 00 80 3C 00");
    // A single sysex needs no separator, so its list is as long as the message.
    EXPECT_EQ(lists.try_recv()->size(), 2000u);

    Bytes programs{0xC0};
    programs.resize(2000, 0x05);
    Bytes triples;
    // 1400 note-ons of three bytes make 4200 bytes.
    for (int i = 0; i < 1400; ++i) triples.insert(triples.end(), {0x90, 0x3C, 0x7F});
    EXPECT_FALSE(send_midi_message("n", Bytes{}));
    EXPECT_FALSE(send_midi_message("n", Bytes{0x3C, 0x7F}));
    EXPECT_FALSE(send_midi_message("n", Bytes(2001, 0xF8)));
    EXPECT_FALSE(send_midi_message("n", triples));
    // 2000 bytes pass the length check, as the sysex above did. This one fails at the next step,
    // where the expanded list is measured.
    EXPECT_FALSE(send_midi_message("n", programs));
    EXPECT_EQ(warnings(), (std::vector<std::string>{
                              "rtpmidi midi: no complete MIDI message in []",
                              "rtpmidi midi: no complete MIDI message in [3C, 7F]",
                              "rtpmidi midi: 2001 byte message too long for RTP-MIDI, not sent",
                              "rtpmidi midi: 4200 byte message too long for RTP-MIDI, not sent",
                              "rtpmidi midi: 2000 byte message needs a 5996 byte command list, over RTP-MIDI's 4095, not sent"}));
    // None of the five refused messages left anything in the queue, not even a part.
    EXPECT_FALSE(lists.try_recv());
    // A session whose task is gone.
    { auto gone = std::move(lists); }
    // The entry is still registered and marked connected, but its receiver was destroyed with the
    // block above, so the send reports failure.
    EXPECT_FALSE(send_midi_message("n", Bytes{0xF8}));
}

}  // namespace
}  // namespace tolvane::engine::midi::test
