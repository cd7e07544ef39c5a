// Background priority: the fallback and its two warnings.
#include <gtest/gtest.h>

#include "engine/analytics/background_priority.hpp"
#include "platform/testing/scripted_thread_priority.hpp"
#include "support/recording_sink.hpp"

using tolvane::engine::analytics::set_background_priority;

// Each row scripts which steps fail, then checks both the calls made and the warnings logged. In
// the first row the background step succeeds, so the lowest-priority step must not be tried at
// all. In the third both steps fail, and the two warnings must come in the order of the steps.
TEST(BackgroundPriority, FallsBackAndWarnsOncePerFailedStep) {
    struct Case {
        bool mode_fails;
        bool lowest_fails;
        int lowest_calls;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {false, false, 0, {}},
        {true, false, 1, {"background mode not set: Operation not permitted"}},
        {true, true, 1, {"background mode not set: Operation not permitted", "background priority not set: Permission denied"}},
    };
    for (const auto& c : cases) {
        platform::testing::ScriptedThreadPriority priority;
        if (c.mode_fails) priority.background_error = std::make_error_code(std::errc::operation_not_permitted);
        if (c.lowest_fails) priority.lowest_error = std::make_error_code(std::errc::permission_denied);
        // Created inside the loop and before the call, so it catches this row's warnings and none
        // from the row before.
        test_support::RecordedLog log;
        set_background_priority(priority);
        EXPECT_EQ(priority.background_calls, 1);
        EXPECT_EQ(priority.lowest_calls, c.lowest_calls);
        std::vector<std::string> warnings;
        for (const auto& line : log->lines()) {
            // Filtering by level and target keeps unrelated log lines out of the exact comparison
            // below.
            if (line.level == core::log::Level::Warn && line.target == "Tolvane::engine::analytics") warnings.push_back(line.text);
        }
        EXPECT_EQ(warnings, c.warnings);
    }
}
