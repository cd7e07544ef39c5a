// Plain threads waiting on the task runtime's channels, and the worker threads that do so. These
// run under ThreadSanitizer too (tsan preset).
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "runtime/executor.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/thread_recv.hpp"
#include "runtime/worker_thread.hpp"

using namespace std::chrono_literals;
using runtime::RecvError;
using runtime::Task;
using runtime::UiExecutor;

namespace {

std::chrono::steady_clock::time_point soon(std::chrono::milliseconds d) { return std::chrono::steady_clock::now() + d; }

TEST(ThreadRecvTest, ThreadReceivesEveryValueThenTheClose) {
    auto [tx, rx] = runtime::mpsc::unbounded_channel<int>();
    long sum = 0;
    int count = 0;
    runtime::WorkerThread consumer("recv-test", [&sum, &count, rx = std::move(rx)]() mutable {
        while (auto v = runtime::recv_blocking(rx)) {
            sum += *v;
            ++count;
        }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([t = tx, p]() mutable {
            for (int i = 1; i <= 1000; ++i) t.send(p * 1000 + i);
        });
    for (auto& t : producers) t.join();
    { auto last = std::move(tx); }
    consumer.join();  // returns only because the close reached the thread
    EXPECT_EQ(count, 4000);
    EXPECT_EQ(sum, 4000L * 4001 / 2);
}

TEST(ThreadRecvTest, DeadlineGivesTimedOutAndLeavesLaterValuesQueued) {
    auto [tx, rx] = runtime::mpsc::unbounded_channel<std::string>();
    auto waited = runtime::recv_until(rx, soon(5ms));
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(), RecvError::TimedOut);
    tx.send("late");
    auto got = runtime::recv_until(rx, soon(5ms));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "late");
    { auto gone = std::move(tx); }
    auto closed = runtime::recv_until(rx, soon(1h));  // no wait: nobody can send any more
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), RecvError::Closed);
}

TEST(ThreadRecvTest, ThreadDrainingABoundedChannelWakesTheWaitingTask) {
    UiExecutor ex;
    auto [tx, rx] = runtime::mpsc::channel<int>(2);
    bool sent_all = false;
    auto producer = ex.spawn([](auto sender, bool& done, UiExecutor& e) -> Task<void> {
        for (int i = 0; i < 3; ++i) co_await sender.send(i);  // the third waits for room
        done = true;
        e.stop();
    }(std::move(tx), sent_all, ex));
    ex.run_ready();
    ASSERT_FALSE(sent_all);  // parked on the full channel before the thread takes anything
    std::vector<int> seen;
    runtime::WorkerThread consumer("bounded-test", [&seen, rx = std::move(rx)]() mutable {
        while (auto v = runtime::recv_blocking(rx)) seen.push_back(*v);
    });
    ex.run();  // returns once the thread's first receive made room and the task went on
    EXPECT_TRUE(sent_all);
    producer = {};  // the task and its sender are gone: the thread sees the close
    ex.run_ready();
    consumer.join();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST(ThreadRecvTest, WorkerThreadIsNamedWithinLinuxLimitAndJoinedByItsOwner) {
    std::string name;
    std::atomic<bool> ended{false};
    {
        runtime::WorkerThread worker("a-name-longer-than-fifteen", [&] {
            char buffer[32] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            name = buffer;
            std::this_thread::sleep_for(10ms);
            ended = true;
        });
    }
    EXPECT_TRUE(ended);  // the destructor waited for the body
    EXPECT_EQ(name, "a-name-longer-t");
}

}  // namespace
