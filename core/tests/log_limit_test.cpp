/*
 * Drives LineLimit with a clock the tests move by hand and compares what reached a collecting
 * sink. Each offered line first asks admit() and is logged only if admitted; the limit itself logs
 * the line that counts the refused ones. Taking the lines empties the sink, so a check sees just
 * those since the one before. The last test uses the macros and the real clock instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/log_limit.hpp"

namespace {

using core::log::Level;
using namespace std::chrono_literals;

class Lines : public core::log::Sink {
public:
    void write(const core::log::Record& r) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(r.message);
    }
    // The lines so far, then forgotten.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        // exchange leaves a known empty list behind, and the old lines are moved out while the
        // lock is still held.
        return std::exchange(lines_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class LineLimitTest : public testing::Test {
protected:
    void SetUp() override {
        core::log::remove_all_sinks();
        core::log::add_sink(sink, core::log::Filter(Level::Info));
    }
    void TearDown() override { core::log::remove_all_sinks(); }

    // Offers `count` lines numbered from `first`, writing those the limit admits.
    void offer(core::log::LineLimit& limit, int first, int count) {
        for (int i = first; i < first + count; ++i) {
            if (limit.admit()) TLOG_INFO("t", "line {}", i);
        }
    }

    std::shared_ptr<Lines> sink = std::make_shared<Lines>();
    // Read by the clock lambdas through this, so a change takes effect at the next admit().
    std::chrono::steady_clock::time_point now{1h};
};

TEST_F(LineLimitTest, WritesABurstPerIntervalAndCountsTheRest) {
    core::log::LineLimit limit(Level::Info, "t", "line {}", 3, 10s, [this] { return now; });
    offer(limit, 1, 5);
    EXPECT_EQ(sink->take(), (std::vector<std::string>{"line 1", "line 2", "line 3"}));
    now += 9999ms;
    offer(limit, 6, 1);
    EXPECT_EQ(sink->take(), std::vector<std::string>{}) << "still the first interval";
    now += 1ms;
    offer(limit, 7, 4);
    EXPECT_EQ(sink->take(), (std::vector<std::string>{R"(3 more "line {}" lines suppressed)", "line 7", "line 8",
                                                      "line 9"}));
    // A quiet interval writes no count; the next line starts a fresh one.
    now += 1h;
    offer(limit, 11, 2);
    EXPECT_EQ(sink->take(), (std::vector<std::string>{R"(1 more "line {}" lines suppressed)", "line 11", "line 12"}));
    offer(limit, 13, 2);
    limit.flush();
    EXPECT_EQ(sink->take(), (std::vector<std::string>{"line 13", R"(1 more "line {}" lines suppressed)"}));
    limit.flush();
    offer(limit, 15, 1);
    EXPECT_EQ(sink->take(), std::vector<std::string>{"line 15"}) << "a flush starts a new interval";
}

TEST_F(LineLimitTest, ARestartStartsEveryLimitAfreshWithoutItsCount) {
    core::log::LineLimit limit(Level::Info, "t", "line {}", 2, 10s, [this] { return now; });
    offer(limit, 1, 4);
    EXPECT_EQ(sink->take(), (std::vector<std::string>{"line 1", "line 2"}));
    core::log::restart_line_limits();
    offer(limit, 5, 3);
    EXPECT_EQ(sink->take(), (std::vector<std::string>{"line 5", "line 6"}))
        << "a fresh burst in the same interval, and the two lines counted before it are not written";
    now += 10s;
    offer(limit, 8, 1);
    EXPECT_EQ(sink->take(), (std::vector<std::string>{R"(1 more "line {}" lines suppressed)", "line 8"}))
        << "what was counted after the restart is written as before";
}

TEST_F(LineLimitTest, EachCallSiteHasItsOwnLimit) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
        TLOG_INFO_LIMITED("t", "flood {}", i);
        if (i % 100 == 0) TLOG_INFO_LIMITED("t", "rare {}", i);
        TLOG_DEBUG_LIMITED("t", "filtered {}", i);
    }
    // Whole intervals passed, plus the one begun: a slow run may start another burst, so the upper
    // bound grows with the time taken.
    const auto intervals = (std::chrono::steady_clock::now() - start) / core::log::LineLimit::default_interval + 1;
    const auto lines = sink->take();
    const auto count = [&](std::string_view prefix) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
    };
    EXPECT_GE(count("flood "), 50);
    EXPECT_LE(count("flood "), 50 * intervals);
    // Ten lines, at i = 0, 100 and so on up to 900, pass although the flood beside them has used
    // up its own burst.
    EXPECT_EQ(count("rare "), 10);
    EXPECT_EQ(count("filtered "), 0);
}

}  // namespace
