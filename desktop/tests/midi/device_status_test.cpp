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

// A peer that joins and leaves over and over (IN, IN, BY) changes the session's status each time:
// the bell gets one notice at once and then one each gap with the status at its end, never one
// per change, and a drop within the gap is still told.
TEST_F(DeviceStatus, AFlappingNetworkSessionIsNotifiedOnceAGapWithItsLastState) {
    using std::chrono::milliseconds;
    const auto t0 = std::chrono::steady_clock::now();
    const std::string waiting = "Waiting for invitation on port 5008";
    report_network_midi_status("n", false, waiting, t0);
    for (int i = 0; i < 60; ++i) {
        const bool up = i % 2 == 0;
        report_network_midi_status("n", up, up ? "Connected to Peer" : waiting, t0 + milliseconds(i));
    }
    EXPECT_EQ(event_texts(), std::vector<std::string>{"Notice 0 MIDI Net n: Connected to Peer"});
    flush_midi_status_notices(t0 + network_status_notice_gap - milliseconds(1));
    EXPECT_EQ(event_texts(), std::vector<std::string>{});
    flush_midi_status_notices(t0 + network_status_notice_gap);
    EXPECT_EQ(event_texts(), std::vector<std::string>{"Notice 1 MIDI Net n: " + waiting +
                                                      " (59 changes since the last notice)"});
    // Up and down again within the next gap: back where it was told, but the drop is told too.
    report_network_midi_status("n", true, "Connected to Peer", t0 + network_status_notice_gap + milliseconds(5));
    report_network_midi_status("n", false, waiting, t0 + network_status_notice_gap + milliseconds(6));
    flush_midi_status_notices(t0 + 2 * network_status_notice_gap);
    EXPECT_EQ(event_texts(),
              std::vector<std::string>{"Notice 1 MIDI Net n: " + waiting + " (2 changes since the last notice)"});
    flush_midi_status_notices(t0 + 4 * network_status_notice_gap);
    EXPECT_EQ(event_texts(), std::vector<std::string>{}) << "nothing held, nothing told";
    // After a quiet gap a change is told at once.
    report_network_midi_status("n", true, "Connected to Peer", t0 + 4 * network_status_notice_gap);
    EXPECT_EQ(event_texts(), std::vector<std::string>{"Notice 0 MIDI Net n: Connected to Peer"});
}

// A stranger that takes a quiet session over is told at once, even within the notice gap and
// after the holder was reported silent; its connection then gets its own "Connected to" line,
// and the status the MIDI panel shows names who holds the session at each step.
TEST_F(DeviceStatus, ATakeoverIsToldAtOnceAndTheNewPeerIsLogged) {
    using std::chrono::milliseconds;
    const auto t0 = std::chrono::steady_clock::now();
    report_network_midi_status("n", false, "Waiting for invitation on port 5008", t0);
    report_network_midi_status("n", true, "Connected to Desk (10.0.0.1)", t0);
    report_network_midi_status("n", false, "Desk silent", t0 + milliseconds(10));  // held by the gap
    (void)event_texts();
    report_network_midi_takeover("n", "Desk (10.0.0.9)", "Desk (10.0.0.1)", t0 + milliseconds(20));
    EXPECT_EQ(midi_status("n"), (MidiStatus{false, "Desk (10.0.0.9) took over the session from Desk (10.0.0.1)"}));
    EXPECT_EQ(event_texts(), std::vector<std::string>{
                                 "Notice 1 MIDI Net n: Desk (10.0.0.9) took over the session from Desk (10.0.0.1)"});
    report_network_midi_status("n", true, "Connected to Desk (10.0.0.9)", t0 + milliseconds(30));
    EXPECT_EQ(midi_status("n"), (MidiStatus{true, "Connected to Desk (10.0.0.9)"}));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "WARN midi: Waiting for invitation on port 5008", "INFO midi: Connected to Desk (10.0.0.1)",
                           "WARN midi: Desk silent", "WARN midi: Desk (10.0.0.9) took over the session from Desk (10.0.0.1)",
                           "INFO midi: Connected to Desk (10.0.0.9)"}));
    flush_midi_status_notices(t0 + network_status_notice_gap);
    EXPECT_EQ(event_texts(), std::vector<std::string>{
                                 "Notice 0 MIDI Net n: Connected to Desk (10.0.0.9) (2 changes since the last notice)"});
}

// A peer's session name reaches the status text: it must not end the log line and forge another.
TEST_F(DeviceStatus, APeerNameCannotStartALogLine) {
    report_network_midi_status("n", false, "Waiting for invitation on port 5008");
    report_network_midi_status("n", true, "Connected to x\n2026-12-28T08:00:00Z ERROR forged");
    const auto logged = lines();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1], R"(INFO midi: Connected to x\n2026-12-28T08:00:00Z ERROR forged)");
}

}  // namespace
}  // namespace tolvane::engine::midi::test
