/*
 * Checks that semaphore permits go out in arrival order and that an aborted task, waiting or
 * holding, loses none of them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fixture.hpp"
#include "runtime/semaphore.hpp"
#include "runtime/time.hpp"

using namespace std::chrono_literals;
using runtime::Task;

namespace {

using SemaphoreTest = runtime_test::ExecutorFixture;

TEST_F(SemaphoreTest, TwoPermitsServeWaitersInArrivalOrder) {
    // Declared before the task handles, so it is destroyed after them and no task is left waiting
    // on a dead semaphore.
    runtime::Semaphore permits(2);
    std::vector<int> order;
    int inside = 0, most = 0;
    std::vector<runtime::JoinHandle<void>> tasks;
    for (int i = 1; i <= 6; ++i)
        tasks.push_back(ex.spawn([](runtime::Semaphore& s, int id, std::vector<int>& o, int& in, int& m) -> Task<void> {
            auto permit = co_await s.acquire();
            o.push_back(id);
            // Records the highest number of tasks inside at once, which must equal the permit
            // count.
            m = std::max(m, ++in);
            co_await runtime::sleep(10ms);
            --in;
        }(permits, i, order, inside, most)));
    // Pairs enter at 0, 10 and 20 ms and the last leaves at 30 ms, well within this span.
    advance(100ms);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(most, 2);
    EXPECT_EQ(permits.available(), 2u);
}

TEST_F(SemaphoreTest, ADroppedWaiterGivesUpItsPlaceOrPassesThePermitOn) {
    runtime::Semaphore permits(1);
    std::vector<int> order;
    auto waiter = [](runtime::Semaphore& s, int id, std::vector<int>& o) -> Task<void> {
        auto permit = co_await s.acquire();
        o.push_back(id);
        co_await runtime::sleep(10ms);
    };
    auto first = ex.spawn(waiter(permits, 1, order));
    auto second = ex.spawn(waiter(permits, 2, order));
    auto third = ex.spawn(waiter(permits, 3, order));
    ex.run_ready();
    second.abort();  // waiting: leaves the queue
    // The first task would hold its permit until 10 ms, so at 5 ms the abort catches it asleep.
    // The third then enters and finishes at 15 ms.
    advance(5ms);
    first.abort();   // holding: its permit goes to the next in line
    advance(50ms);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    EXPECT_EQ(permits.available(), 1u);
}

}  // namespace
