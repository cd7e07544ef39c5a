// Notify: a stored permit, one waiter woken from another thread, a lost wait leaves no waiter.
#include <thread>

#include "fixture.hpp"
#include "runtime/notify.hpp"
#include "runtime/select.hpp"
#include "runtime/time.hpp"

namespace runtime_test {
namespace {

using namespace std::chrono_literals;

// The Notify outlives the executor: a select's losing branch may still wait on it until then.
struct NotifyTest : ::testing::Test {
    runtime::Notify notify;
    runtime::ManualClock clock;
    runtime::UiExecutor ex{clock};
    void advance(runtime::Duration d) { runtime::testing::advance(ex, clock, d); }
};

TEST_F(NotifyTest, PermitsGivenBeforeTheWaitCountAsOne) {
    notify.notify();
    notify.notify();
    int woken = 0;
    auto task = ex.spawn([](runtime::Notify& n, int& w) -> runtime::Task<void> {
        co_await n.wait();
        ++w;
        co_await n.wait();
        ++w;
    }(notify, woken));
    ex.run_ready();
    EXPECT_EQ(woken, 1);
    std::thread([&] { notify.notify(); }).join();
    ex.run_ready();
    EXPECT_EQ(woken, 2);
}

TEST_F(NotifyTest, AWaitThatLostToATimerLeavesThePermitForTheNext) {
    int rounds = 0, notified = 0;
    auto task = ex.spawn([](runtime::Notify& n, int& r, int& k) -> runtime::Task<void> {
        for (;;) {
            auto outcome = co_await runtime::select(n.wait(), runtime::sleep(3s));
            ++r;
            k += outcome.index() == 0;
        }
    }(notify, rounds, notified));
    ex.run_ready();
    advance(3s);
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(notified, 0);
    notify.notify();
    ex.run_ready();
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(notified, 1);
    advance(1s);
    EXPECT_EQ(rounds, 2);
}

}  // namespace
}  // namespace runtime_test
