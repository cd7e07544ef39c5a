/*
 * Feeds a table of strings to read_latency_choice and compares each answer with an optional
 * LatencyRequest, so a refused string has to come back as nullopt and not as a request for 0.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/components/outputs/link_latency.hpp"

namespace tolvane::ui::components::outputs {
namespace {

TEST(LatencyChoice, OnlyAutoOrAPlainUnsigned32BitCountIsARequest) {
    struct Case {
        std::string value;
        std::optional<LatencyRequest> request;
    };
    // The range ends between 4294967295, which is 2^32 - 1 and accepted, and 4294967296, which is
    // refused and not wrapped to 0. Length alone refuses nothing: 300 zeros and a 7 read as 7.
    const Case cases[] = {
        {"auto", LatencyRequest{0, true}},
        {"0", LatencyRequest{0, false}},
        {"+480", LatencyRequest{480, false}},
        {"000480", LatencyRequest{480, false}},
        {"4294967295", LatencyRequest{4294967295u, false}},
        {std::string(300, '0') + "7", LatencyRequest{7, false}},
        {"Auto", std::nullopt},
        {"AUTO", std::nullopt},
        {" auto", std::nullopt},
        {"auto ", std::nullopt},
        {"+auto", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"++480", std::nullopt},
        {"-480", std::nullopt},
        {"480 ", std::nullopt},
        {"4.5", std::nullopt},
        {"4294967296", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(read_latency_choice(c.value), c.request) << '"' << c.value << '"';
}

}  // namespace
}  // namespace tolvane::ui::components::outputs
