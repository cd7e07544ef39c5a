// The MIDI device form's rules on their own: the port choices, the port that follows the peer,
// the stepper's range and the loopback warning.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ui/components/midi_devices/midi_device_rules.hpp"

namespace {

using namespace tolvane::ui::components::midi_devices;
using tolvane::engine::MidiDevice;
using tolvane::engine::MidiDeviceKind;

// Flattens the choices into one "value=label" string, so a single comparison checks the stored
// value, the shown label and the order together.
std::string options(std::string_view saved, const std::vector<std::string>& present) {
    std::vector<std::string> out;
    for (const auto& o : midi_device_options(saved, present)) out.push_back(o.value + "=" + o.label);
    return fmt::format("{}", fmt::join(out, ", "));
}

TEST(MidiDeviceRules, PortChoicesKeepASavedPortThatIsAbsent) {
    EXPECT_EQ(options("", {"A", "B"}), "=None, A=A, B=B");
    EXPECT_EQ(options("B", {"A", "B"}), "=None, A=A, B=B");
    // Only the label gets the suffix. The value stays the bare name "Desk", so choosing the entry
    // again stores the same port name, and the absent port sits between None and the present ones.
    EXPECT_EQ(options("Desk", {"A"}), "=None, Desk=Desk (not connected), A=A");
    EXPECT_EQ(options("a", {"A"}), "=None, a=a (not connected), A=A") << "names compare byte for byte";
    EXPECT_EQ(options("Desk", {}), "=None, Desk=Desk (not connected)");
}

TEST(MidiDeviceRules, ThePortFollowsThePeerOnlyWhileItIsTheDefault) {
    struct Case {
        const char* old_host;
        std::uint16_t old_port;
        const char* host;
        std::uint16_t port;
    };
    // The default is 5008 for a blank peer and 5004 for a filled one, and the port moves only if
    // it equals the default of the old host. From blank at 5008 to "1" it becomes 5004, while 6000
    // is nobody's default and survives both directions.
    for (const Case& c : {Case{"", 5008, "1", 5004}, Case{"10.0.0.2", 5004, "", 5008},
                          Case{"10.0.0.2", 5004, " \u00a0", 5008},  // Unicode white space is blank
                          Case{"", 6000, "10.0.0.2", 6000}, Case{"10.0.0.2", 6000, "", 6000},
                          Case{"", 5004, "x", 5004}, Case{"x", 5004, "xy", 5004}}) {
        MidiDevice d;
        d.host = c.old_host;
        d.port = c.old_port;
        set_peer(d, c.host);
        EXPECT_EQ(d.port, c.port) << c.old_host << " " << c.old_port << " -> " << c.host;
        EXPECT_EQ(d.host, c.host) << "stored as typed";
    }
}

TEST(MidiDeviceRules, TheStepperIsClampedTruncatedAndANaNChangesNothing) {
    struct Case {
        double value;
        std::optional<std::uint16_t> port;
    };
    // Fractions are cut, not rounded (5004.9 gives 5004), and everything outside 1 to 65534 lands
    // on the nearer end, infinity included. NaN has no nearer end, so the result is empty and the
    // caller has no port to store.
    for (const Case& c : {Case{0, 1}, Case{-3, 1}, Case{70000, 65534}, Case{65535, 65534}, Case{5004.9, 5004},
                          Case{std::numeric_limits<double>::infinity(), 65534},
                          Case{std::numeric_limits<double>::quiet_NaN(), std::nullopt}}) {
        EXPECT_EQ(rtp_port_from_stepper(c.value), c.port) << c.value;
    }
}

TEST(MidiDeviceRules, LoopbackWarningAndConnectionValues) {
    MidiDevice d;
    d.input = d.output = "IAC Bus 1";
    d.listen = true;
    EXPECT_TRUE(shows_loopback_warning(d));
    MidiDevice quiet = d;
    quiet.listen = false;
    MidiDevice network = d;
    network.kind = MidiDeviceKind::Network;
    MidiDevice two = d;
    two.output = "IAC Bus 2";
    MidiDevice none = d;
    none.input = none.output = "";
    // Each copy breaks one condition of the warning: listening is on, the kind is Port, and input
    // and output name the same port, which must not be empty.
    for (const MidiDevice& other : {quiet, network, two, none}) EXPECT_FALSE(shows_loopback_warning(other));

    for (MidiDeviceKind k : {MidiDeviceKind::Port, MidiDeviceKind::Network}) EXPECT_EQ(kind_from_value(kind_value(k)), k);
    // The match is case-sensitive, and a value it does not know falls back to Port.
    EXPECT_EQ(kind_from_value("network"), MidiDeviceKind::Port);
    EXPECT_EQ(starting_text, "Starting\u2026");
    // "Starting" takes 8 bytes and the single ellipsis character 3 more in UTF-8, so three plain
    // dots would show the same length but fail the comparison above.
    EXPECT_EQ(starting_text.size(), 11u);
}

}  // namespace
