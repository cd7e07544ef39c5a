/*
 * Checks delivery order, what happens when one end of a channel goes away, and what a cancelled
 * wait leaves behind, on a manual clock. Where tasks are involved, a test spawns them, runs the
 * executor until they park, acts on the other end and runs it again. An end is dropped by moving
 * it into a local of a small scope. Tasks report through references to locals of the test, which
 * are therefore read only after a run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.hpp"
#include "runtime/broadcast.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/select.hpp"
#include "runtime/watch.hpp"

using namespace std::chrono_literals;
using runtime::Task;

namespace {

using ChannelTest = runtime_test::ExecutorFixture;

TEST_F(ChannelTest, OneshotDeliversOrReportsTheDroppedSender) {
    auto [tx, rx] = runtime::oneshot::channel<std::string>();
    auto [tx2, rx2] = runtime::oneshot::channel<int>();
    std::optional<std::string> got;
    // The outer optional tells whether the task finished, the inner one is what the receiver gave.
    // A dropped sender thus shows as a set outer optional around an empty inner one.
    std::optional<std::optional<int>> got2;
    // The lambda captures nothing and takes its state as arguments: the closure is a temporary
    // that is gone before the coroutine resumes, while arguments live in the coroutine frame.
    auto h = ex.spawn([](auto& r, auto& out) -> Task<void> { out = co_await r; }(rx, got));
    auto h2 = ex.spawn([](auto& r, auto& out) -> Task<void> { out = co_await r; }(rx2, got2));
    ex.run_ready();
    EXPECT_FALSE(got);
    EXPECT_TRUE(tx.send("cue 7"));
    { auto gone = std::move(tx2); }
    ex.run_ready();
    EXPECT_EQ(got, "cue 7");
    ASSERT_TRUE(got2.has_value());
    EXPECT_FALSE(got2->has_value());
}

// With the receiver gone no value can ever be taken, so send reports failure instead of storing
// it.
TEST_F(ChannelTest, OneshotSendFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = runtime::oneshot::channel<int>();
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.is_closed());
    EXPECT_FALSE(tx.send(1));
}

TEST_F(ChannelTest, UnboundedKeepsOrderAndEndsWhenSendersAreGone) {
    auto [tx, rx] = runtime::mpsc::unbounded_channel<int>();
    std::vector<int> got;
    bool ended = false;
    auto h = ex.spawn([](auto& r, auto& out, bool& end) -> Task<void> {
        while (auto v = co_await r.recv()) out.push_back(*v);
        end = true;
    }(rx, got, ended));
    // The channel ends only when the last sender goes, so the copy alone must keep it open.
    auto tx2 = tx;
    tx.send(1);
    tx2.send(2);
    ex.run_ready();
    // This value is still queued when both senders go, so the last run has to deliver 3 before it
    // reports the end.
    tx.send(3);
    { auto a = std::move(tx); }
    EXPECT_FALSE(ended);
    { auto b = std::move(tx2); }
    ex.run_ready();
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(ended);
}

TEST_F(ChannelTest, AnEmptySenderCopiesAndSendsAsAClosedOne) {
    // A default-constructed sender belongs to no channel. Copying it must still work, and the copy
    // answers as if its channel were closed.
    runtime::mpsc::UnboundedSender<int> empty;
    runtime::mpsc::UnboundedSender<int> copy(empty);
    EXPECT_TRUE(copy.is_closed());
    EXPECT_FALSE(copy.send(1));
    runtime::mpsc::Sender<int> bounded;
    runtime::mpsc::Sender<int> bounded_copy(bounded);
    EXPECT_EQ(bounded_copy.try_send(1).error(), runtime::mpsc::TrySendError::Closed);
}

// Task 1 fills the only slot while tasks 2 and 3 park inside send, so their ids reach sent_order
// only as room appears.
TEST_F(ChannelTest, BoundedSendersWaitForRoomInArrivalOrder) {
    auto [tx, rx] = runtime::mpsc::channel<int>(1);
    std::vector<int> sent_order;
    std::vector<runtime::JoinHandle<void>> senders;
    for (int i = 1; i <= 3; ++i)
        senders.push_back(ex.spawn([](auto tx_, int v, auto& order) -> Task<void> {
            if (co_await tx_.send(v)) order.push_back(v);
        }(tx, i, sent_order)));
    ex.run_ready();
    EXPECT_EQ(sent_order, (std::vector<int>{1})) << "capacity 1: only the first fits";
    EXPECT_EQ(tx.try_send(9).error(), runtime::mpsc::TrySendError::Full) << "waiting senders come first";
    std::vector<int> got;
    for (int i = 0; i < 3; ++i) {
        // Each receive frees the slot and the run after it lets the next parked sender finish, so
        // there is a value to dereference in every round.
        got.push_back(*rx.try_recv());
        ex.run_ready();
    }
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(sent_order, (std::vector<int>{1, 2, 3}));
}

TEST_F(ChannelTest, BoundedSendWithdrawnWhenItsTaskIsCancelled) {
    auto [tx, rx] = runtime::mpsc::channel<int>(1);
    ASSERT_TRUE(tx.try_send(1));
    // The slot already holds 1, so this send parks; the task has its own copy of the sender.
    auto waiting = ex.spawn([](auto t) -> Task<void> { co_await t.send(2); }(tx));
    ex.run_ready();
    waiting.abort();
    // Taking 1 makes room, the moment at which a send left in the queue would deliver its 2.
    EXPECT_EQ(rx.try_recv(), 1);
    ex.run_ready();
    EXPECT_EQ(rx.try_recv(), std::nullopt);
}

// At 0 ms the task sees 1 and sleeps. Values 2, 3 and 4 arrive meanwhile and each replaces the
// last, so at 100 ms it sees 4 only.
TEST_F(ChannelTest, WatchSlowReceiverSeesOnlyTheLatestValue) {
    // The initial 0 counts as already seen: the first changed() waits for a send, and 0 never
    // appears in the results.
    auto [tx, rx] = runtime::watch::channel<int>(0);
    std::vector<int> seen;
    auto h = ex.spawn([](auto r, auto& out) -> Task<void> {
        while (co_await r.changed()) {
            out.push_back(r.borrow());
            co_await runtime::sleep(100ms);  // slow consumer
        }
        out.push_back(-1);
    }(rx, seen));
    ex.run_ready();
    tx.send(1);
    ex.run_ready();
    tx.send(2);
    tx.send(3);
    tx.send(4);
    advance(100ms);
    EXPECT_EQ(seen, (std::vector<int>{1, 4}));
    // The channel already holds 4, so nothing is published and the wake-up at 200 ms finds no
    // change to report.
    EXPECT_FALSE(tx.send_if_different(4));
    advance(100ms);
    EXPECT_EQ(seen, (std::vector<int>{1, 4}));
    { auto gone = std::move(tx); }
    // The task is parked in changed(), which gives false once the sender is gone, and the loop
    // ends with the -1 marker.
    advance(100ms);
    EXPECT_EQ(seen, (std::vector<int>{1, 4, -1}));
}

// The channel keeps two values. After five sends the slow receiver has lost 1, 2 and 3, is told so
// once with the count 3, and then goes on with 4 and 5.
TEST_F(ChannelTest, BroadcastSlowReceiverLagsFastOneSeesAll) {
    auto [tx, fast] = runtime::broadcast::channel<int>(2);
    auto slow = tx.subscribe();
    std::vector<int> fast_got;
    auto h = ex.spawn([](auto r, auto& out) -> Task<void> {
        for (;;) {
            auto v = co_await r.recv();
            if (!v) co_return;
            out.push_back(*v);
        }
    }(std::move(fast), fast_got));
    ex.run_ready();
    for (int i = 1; i <= 5; ++i) {
        // The result counts the receivers, fast and slow. Running after each send keeps the fast
        // one from falling behind the capacity of 2.
        EXPECT_EQ(tx.send(i), 2u);
        ex.run_ready();
    }
    EXPECT_EQ(fast_got, (std::vector<int>{1, 2, 3, 4, 5}));
    using K = runtime::broadcast::RecvError::Kind;
    auto first = slow.try_recv();
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error(), (runtime::broadcast::RecvError{K::Lagged, 3}));
    EXPECT_EQ(slow.try_recv().value(), 4);
    EXPECT_EQ(slow.try_recv().value(), 5);
    // try_recv fails both on an empty channel and on a closed one; the flag is true only while a
    // value may still come.
    bool pending = false;
    EXPECT_FALSE(slow.try_recv(&pending).has_value());
    EXPECT_TRUE(pending);
    { auto gone = std::move(tx); }
    ex.run_ready();
    EXPECT_TRUE(h.is_finished());
    EXPECT_EQ(slow.try_recv(&pending).error().kind, K::Closed);
    EXPECT_FALSE(pending);
}

TEST_F(ChannelTest, SelectTakesTheFirstAndLeavesTheLoserMessageQueued) {
    auto [tx, rx] = runtime::mpsc::unbounded_channel<int>();
    std::vector<std::size_t> winners;
    auto h = ex.spawn([](auto& r, auto& out) -> Task<void> {
        for (int i = 0; i < 2; ++i) {
            // The index names the winning branch: 0 for the receive, 1 for the sleep.
            auto w = co_await runtime::select(r.recv(), runtime::sleep(50ms));
            out.push_back(w.index());
        }
    }(rx, winners));
    // Round one ends here by its sleep, and round two is already parked with a deadline at 100 ms.
    // A receive left over from round one could take the 5 sent next.
    advance(50ms);
    EXPECT_EQ(winners, (std::vector<std::size_t>{1}));
    tx.send(5);
    ex.run_ready();
    EXPECT_EQ(winners, (std::vector<std::size_t>{1, 0}));
    EXPECT_FALSE(ex.next_deadline().has_value()) << "the losing sleep must be gone";
}

// An aborted select takes its branches with it: no orphan branch may take a value meant for the
// next receive, nor touch the aborted task's locals.
TEST_F(ChannelTest, AbortedTimeoutLeavesNoBranchBehind) {
    auto [tx, rx] = runtime::mpsc::unbounded_channel<int>();
    // The receiver is passed by reference so that it outlives the aborted task and the test can
    // still look into the queue.
    auto h = ex.spawn([](auto& r) -> Task<void> { (void)co_await runtime::timeout(10s, r.recv()); }(rx));
    ex.run_ready();
    h.abort();
    EXPECT_EQ(ex.task_count(), 0u);
    EXPECT_FALSE(ex.next_deadline().has_value()) << "the sleep branch is still armed";
    tx.send(42);
    ex.run_ready();
    EXPECT_EQ(rx.try_recv(), std::optional<int>(42)) << "an orphan receive took the value";
}

TEST_F(ChannelTest, AbortedSelectNeverResumesAWokenBranch) {
    auto [tx, rx] = runtime::mpsc::unbounded_channel<int>();
    // The receiver moves into the task's frame, so aborting the task destroys it and the later
    // send fails.
    auto h = ex.spawn([](runtime::mpsc::Receiver<int> r) -> Task<void> {
        (void)co_await runtime::select(r.recv(), runtime::sleep(10s));
    }(std::move(rx)));
    ex.run_ready();
    tx.send(42);  // the receive branch's resumption is queued ...
    h.abort();    // ... and the receiver goes with the task before it runs
    ex.run_ready();
    EXPECT_EQ(ex.task_count(), 0u);
    EXPECT_FALSE(tx.send(43));
}

TEST_F(ChannelTest, TimeoutGivesTheValueOrTimedOut) {
    auto [tx, rx] = runtime::oneshot::channel<int>();
    std::vector<std::string> out;
    auto h = ex.spawn([](auto& r, auto& o) -> Task<void> {
        auto first = co_await runtime::timeout(10ms, runtime::sleep(20ms));
        o.push_back(first ? "slept" : "timed out");
        auto second = co_await runtime::timeout(10ms, r.recv());
        // Two failures are kept apart: an empty outer result is the timeout, an empty inner one is
        // a dropped sender, shown as -1.
        o.push_back(second ? std::to_string(second->value_or(-1)) : "timed out");
    }(rx, out));
    // Stops at 10 ms, when the first timeout has expired and the second, due at 20 ms, is waiting;
    // the send then beats it.
    advance(10ms);
    tx.send(3);
    ex.run_ready();
    EXPECT_EQ(out, (std::vector<std::string>{"timed out", "3"}));
}

}  // namespace
