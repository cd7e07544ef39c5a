/*
 * Pins how an OSC address and its optional number become a playback action, and how that number is
 * written as text. Each table row goes through mapped(), which turns the action, or its absence,
 * into one string, so accepted and ignored inputs share a single comparison. No socket or queue
 * takes part.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/osc_input/osc_commands.hpp"

namespace tolvane::engine::osc_input {
namespace {

// A missing action becomes the word "ignored", which lets a row expect rejection the same way as
// it expects an action.
std::string mapped(const std::string& address, std::optional<double> value = std::nullopt) {
    const auto action = osc_playback_action(osc::OscMessage{address, value});
    return action ? playback_action_debug(*action) : "ignored";
}

TEST(OscCommands, AddressesAndArguments) {
    struct Row {
        std::string address;
        std::optional<double> value;
        std::string expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A number in the address wins over the argument: /go/5 with 7.0 gives cue 5. An argument
    // names a cue only if it is whole, above 1 and at most 4294967295; 1.0, 2.5, NaN or 4294967296
    // leave a plain Go(None), while zero of either sign cancels the command. A bad number in the
    // address is stricter and drops the message, yet /go/0 does mean cue 0.
    const std::vector<Row> rows{
        {"/go", std::nullopt, "Go(None)"},
        {"/GO/12", std::nullopt, "Go(Some(12))"},
        {"//go/12//", std::nullopt, "Go(Some(12))"},
        {"/go//12", std::nullopt, "ignored"},
        {"/go", 5.0, "Go(Some(5))"},
        {"/go", 1.0, "Go(None)"},
        {"/go", 1.5, "Go(None)"},
        {"/go", 2.5, "Go(None)"},
        {"/go", -3.0, "Go(None)"},
        {"/go", nan, "Go(None)"},
        {"/go", inf, "Go(None)"},
        {"/go", 4294967295.0, "Go(Some(4294967295))"},
        {"/go", 4294967296.0, "Go(None)"},
        {"/go/5", 7.0, "Go(Some(5))"},
        {"/go/0", std::nullopt, "Go(Some(0))"},
        {"/go/+7", std::nullopt, "Go(Some(7))"},
        {"/go/4294967296", std::nullopt, "ignored"},
        {"/go/x", std::nullopt, "ignored"},
        {"/go/-1", std::nullopt, "ignored"},
        {"/go/+", std::nullopt, "ignored"},
        {"/go", 0.0, "ignored"},
        {"/go", -0.0, "ignored"},
        {"/stop", std::nullopt, "Stop(None)"},
        {"/Stop/3", std::nullopt, "Stop(Some(3))"},
        {"/stop", 3.0, "Stop(Some(3))"},
        {"/next", 5.0, "Next"},
        {"/next/5", std::nullopt, "ignored"},
        {"/previous", std::nullopt, "Previous"},
        {"/stop_all", 3.0, "StopAll"},
        {"/stop_all/3", std::nullopt, "ignored"},
        {"/FORCE_STOP_ALL", std::nullopt, "ForceStopAll"},
        {"/cue/1/go", std::nullopt, "ignored"},
        {"/", std::nullopt, "ignored"},
        {"//", std::nullopt, "ignored"},
        {"/play", std::nullopt, "ignored"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(mapped(row.address, row.value), row.expected)
            << row.address << " " << osc_value_debug(row.value);
}

TEST(OscCommands, ValueDebugForms) {
    EXPECT_EQ(osc_value_debug(std::nullopt), "None");
    // Whole values keep their ".0", unlike the cue numbers in an action's text, such as
    // Go(Some(5)).
    EXPECT_EQ(osc_value_debug(0.0), "Some(0.0)");
    EXPECT_EQ(osc_value_debug(5.0), "Some(5.0)");
    EXPECT_EQ(osc_value_debug(1.5), "Some(1.5)");
}

}  // namespace
}  // namespace tolvane::engine::osc_input
