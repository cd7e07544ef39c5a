/*
 * Checks the life of a task on the executor: start, suspension, joining, cancelling and failure,
 * and the interval's handling of missed ticks. Coroutines set flags, counters or logs in the
 * test's locals, and the test reads them between executor runs or clock advances. Destruction is
 * observed through a local in the coroutine frame that sets a flag when it dies. Time moves only
 * when a test advances the manual clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/executor.hpp"
#include "runtime/testing.hpp"
#include "runtime/time.hpp"

using namespace std::chrono_literals;
using runtime::JoinError;
using runtime::Task;
using runtime::UiExecutor;

namespace {

struct Fixture : ::testing::Test {
    // Must come before the executor, which refers to it: members are built in this order and
    // destroyed in reverse.
    runtime::ManualClock clock;
    UiExecutor ex{clock};
    void advance(runtime::Duration d) { runtime::testing::advance(ex, clock, d); }
};

// Sets a flag when destroyed: shows that a task's locals are gone.
struct DropFlag {
    bool* flag;
    ~DropFlag() { *flag = true; }
};

// Suspends before giving its result, so a caller is shown to wait across a real suspension.
Task<int> add_later(int a, int b) {
    co_await runtime::sleep(10ms);
    co_return a + b;
}

Task<int> nested() {
    int x = co_await add_later(1, 2);
    int y = co_await add_later(x, 4);
    co_return y;
}

using TaskTest = Fixture;

// The second sleep starts only when the first sum is known: 1 + 2 = 3 at 10 ms, then 3 + 4 = 7 at
// 20 ms. One advance of 10 ms must therefore leave the task unfinished.
TEST_F(TaskTest, NestedTasksRunOnTheExecutorAndJoinWithTheirValue) {
    auto handle = ex.spawn(nested());
    // Empty until the joiner has resumed; then it holds either the task's value or the reason
    // there is none.
    std::optional<core::expected<int, JoinError>> joined;
    auto joiner = ex.spawn([](runtime::JoinHandle<int>& h, auto& out) -> Task<void> {
        out = co_await h;
    }(handle, joined));
    ex.run_ready();
    EXPECT_FALSE(handle.is_finished());
    advance(10ms);
    EXPECT_FALSE(handle.is_finished());
    advance(10ms);
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(joined->value(), 7);
}

Task<void> inner_sleeper(bool* dropped) {
    DropFlag flag{dropped};
    co_await runtime::sleep(1s);
}

TEST_F(TaskTest, DroppingTheHandleCancelsAtTheSuspensionPoint) {
    bool dropped = false;
    bool inner_dropped = false;
    bool resumed = false;
    {
        auto handle = ex.spawn([](bool* d, bool* inner, bool* r) -> Task<void> {
            DropFlag flag{d};
            co_await inner_sleeper(inner);
            *r = true;
        }(&dropped, &inner_dropped, &resumed));
        // The task has to start and reach the sleep first, or there would be no locals to destroy.
        ex.run_ready();
        EXPECT_FALSE(dropped);
    }
    // No run comes between the end of the scope and this check: dropping the handle destroys the
    // frames at once.
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(inner_dropped) << "the awaited task's frame goes with its caller's";
    EXPECT_EQ(ex.task_count(), 0u);
    // Goes past the 1 s sleep, so a timer that still pointed at the destroyed task would fire
    // here.
    advance(2s);
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(ex.next_deadline().has_value()) << "the cancelled sleep left its timer behind";
}

TEST_F(TaskTest, DetachedTaskRunsToItsEnd) {
    int result = 0;
    // Without detach() the temporary handle would die at the end of this statement and cancel the
    // task.
    ex.spawn([](int* out) -> Task<void> { *out = co_await add_later(20, 22); }(&result)).detach();
    advance(10ms);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ex.task_count(), 0u);
}

TEST_F(TaskTest, AbortFromInsideTheTaskTakesEffectAtItsNextSuspension) {
    bool dropped = false;
    int steps = 0;
    // Declared ahead of the spawn so the task can be given its address; the task reads it during
    // run_ready, after the assignment.
    runtime::JoinHandle<void> handle;
    handle = ex.spawn([](runtime::JoinHandle<void>* self, bool* d, int* s) -> Task<void> {
        DropFlag flag{d};
        ++*s;
        self->abort();
        ++*s;  // still running: the abort waits for the suspension
        co_await runtime::yield_now{};
        ++*s;
    }(&handle, &dropped, &steps));
    ex.run_ready();
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(dropped);
}

TEST_F(TaskTest, ExceptionEndsTheTaskAsFailed) {
    auto handle = ex.spawn([]() -> Task<int> {
        // Suspends first, so the exception is thrown in a resumed task. The co_await also makes
        // this lambda a coroutine, as it has no co_return.
        co_await runtime::yield_now{};
        throw std::runtime_error("boom");
    }());
    std::optional<core::expected<int, JoinError>> joined;
    auto joiner = ex.spawn([](runtime::JoinHandle<int>& h, auto& out) -> Task<void> {
        out = co_await h;
    }(handle, joined));
    ex.run_ready();
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(joined->error(), JoinError::Failed);
}

// The first two steps are logged inside the spawn_now call itself, before the caller's next line;
// the third needs an executor run.
TEST_F(TaskTest, SpawnNowRunsUntilTheFirstSuspension) {
    std::vector<std::string> log;
    auto handle = ex.spawn_now([](std::vector<std::string>* l) -> Task<void> {
        l->push_back("step 1");
        l->push_back("step 2");
        co_await runtime::yield_now{};
        l->push_back("step 3");
    }(&log));
    log.push_back("handler returns");
    ex.run_ready();
    EXPECT_EQ(log, (std::vector<std::string>{"step 1", "step 2", "handler returns", "step 3"}));
}

TEST_F(TaskTest, DestroyingTheExecutorCancelsItsTasks) {
    bool dropped = false;
    // A second executor on the same clock, so the test can destroy it while the fixture's own
    // stays alive.
    auto other = std::make_unique<UiExecutor>(clock);
    // Detached, so that no handle can be what cancels the task.
    other->spawn([](bool* d) -> Task<void> {
        DropFlag flag{d};
        co_await runtime::sleep(1h);
    }(&dropped)).detach();
    other->run_ready();
    EXPECT_FALSE(dropped);
    other.reset();
    EXPECT_TRUE(dropped);
}

// After the tick at 100 ms the task sleeps until 350 ms. The overdue tick for 200 returns at once
// with its scheduled time, 300 is skipped, and the next falls on 400, back on the original grid.
TEST_F(TaskTest, IntervalSkipsMissedTicks) {
    std::vector<long> ticks;
    auto start = clock.now();
    auto handle = ex.spawn([](std::vector<long>* out, runtime::TimePoint t0) -> Task<void> {
        runtime::Interval interval(100ms);
        for (int i = 0; i < 4; ++i) {
            auto at = co_await interval.tick();
            out->push_back(std::chrono::duration_cast<std::chrono::milliseconds>(at - t0).count());
            if (i == 1) co_await runtime::sleep(250ms);  // busy past two ticks
        }
    }(&ticks, start));
    advance(1s);
    EXPECT_EQ(ticks, (std::vector<long>{0, 100, 200, 400}));
}

}  // namespace
