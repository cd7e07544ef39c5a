/*
 * Checks the mutex's first-come hand-over and the spread of cancellation through a tree of tokens.
 * Tasks park on a lock or a token, the test releases, aborts or cancels, and the next executor run
 * shows who went on. Aborts come between runs on purpose, to catch a waiter before or after it was
 * granted the lock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/mutex.hpp"
#include "runtime/time.hpp"

using namespace std::chrono_literals;
using runtime::Task;

namespace {

using SyncTest = runtime_test::ExecutorFixture;

TEST_F(SyncTest, MutexGrantsTheLockInArrivalOrder) {
    runtime::Mutex mutex;
    std::vector<int> order;
    auto holder = mutex.try_lock();
    ASSERT_TRUE(holder.owns_lock());
    // The handles must be kept, since dropping one cancels its task.
    std::vector<runtime::JoinHandle<void>> tasks;
    for (int i = 1; i <= 4; ++i)
        tasks.push_back(ex.spawn([](runtime::Mutex& m, int id, auto& o) -> Task<void> {
            auto guard = co_await m.lock();
            o.push_back(id);
            co_await runtime::sleep(10ms);
        }(mutex, i, order)));
    ex.run_ready();
    EXPECT_TRUE(order.empty());
    // release() marks the first waiter as granted and leaves locked_ set, so the mutex is never
    // free between two owners and try_lock has no gap to slip into.
    holder.unlock();
    EXPECT_FALSE(mutex.try_lock().owns_lock()) << "handed to the first waiter, no overtaking";
    // Each owner keeps the lock for 10 ms, so the four are done after 40 ms.
    advance(100ms);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(mutex.try_lock().owns_lock());
}

// Covers both ways through Mutex::withdraw: a waiter without a grant is erased from the queue, one
// with a grant calls release() again.
TEST_F(SyncTest, CancelledWaiterGivesUpItsPlaceOrPassesTheLockOn) {
    runtime::Mutex mutex;
    std::vector<int> order;
    auto holder = mutex.try_lock();
    auto waiter = [](runtime::Mutex& m, int id, auto& o) -> Task<void> {
        auto guard = co_await m.lock();
        o.push_back(id);
    };
    auto a = ex.spawn(waiter(mutex, 1, order));
    auto b = ex.spawn(waiter(mutex, 2, order));
    auto c = ex.spawn(waiter(mutex, 3, order));
    ex.run_ready();
    b.abort();      // still waiting: leaves the queue
    holder.unlock();  // handed to a, whose resumption is queued
    a.abort();      // handed the lock but never resumed: passes it to c
    // Only c is left to run. Its guard unlocks when the task ends, which is why the final try_lock
    // succeeds.
    ex.run_ready();
    EXPECT_EQ(order, (std::vector<int>{3}));
    EXPECT_TRUE(mutex.try_lock().owns_lock());
}

TEST_F(SyncTest, CancellingAParentCancelsItsChildrenNotTheOtherWay) {
    runtime::CancellationToken root;
    auto child = root.child_token();
    auto grandchild = child.child_token();
    auto sibling = root.child_token();
    // Cancelling goes down the tree only, so neither the root nor the other branch may notice
    // this.
    sibling.cancel();
    EXPECT_FALSE(root.is_cancelled());
    bool woke = false;
    auto h = ex.spawn([](runtime::CancellationToken t, bool& w) -> Task<void> {
        co_await t.cancelled();
        w = true;
    }(grandchild, woke));
    // Parks the task on the grandchild first, so that the cancel has to wake a waiter and not just
    // set a state.
    ex.run_ready();
    EXPECT_FALSE(woke);
    {
        // Leaving the scope destroys the guard, and that cancels root and everything below it.
        auto guard = root.drop_guard();
    }
    ex.run_ready();
    EXPECT_TRUE(child.is_cancelled());
    EXPECT_TRUE(woke);
    EXPECT_TRUE(root.child_token().is_cancelled()) << "a child of a cancelled token starts cancelled";
}

// A cancel reaches every descendant, whichever tokens in between were dropped. The tree is
// r > a > b > c and r > s; each row drops some tokens, cancels one of the kept ones and lists the
// kept tokens that end up cancelled. A task awaits c whenever c is kept.
TEST_F(SyncTest, CancelReachesDescendantsThroughDroppedTokens) {
    struct Row {
        std::string dropped;
        char cancelled;
        std::string expect;
    };
    // Row {"b", 'a', "ac"}: b is dropped and a cancelled, so c must be reached through the missing
    // b, while r and s stay as they are.
    const Row rows[] = {
        {"", 'r', "rabcs"}, {"a", 'r', "rbcs"}, {"ab", 'r', "rcs"}, {"b", 'r', "racs"},
        {"b", 'a', "ac"},   {"as", 'r', "rbc"}, {"ab", 'c', "c"},   {"abs", 'r', "rc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("dropped \"" + row.dropped + "\", cancelled " + row.cancelled);
        // An optional per name lets a token be dropped while its key stays in the map.
        std::map<char, std::optional<runtime::CancellationToken>> t;
        t['r'].emplace();
        t['a'] = t['r']->child_token();
        t['b'] = t['a']->child_token();
        t['c'] = t['b']->child_token();
        t['s'] = t['r']->child_token();
        // Dropped only after the whole tree is built, because each token is made from its parent.
        for (char d : row.dropped) t[d].reset();
        // Declared before the handle, so the task that writes to it is gone first.
        bool woke = false;
        runtime::JoinHandle<void> waiter;
        if (t['c'])
            waiter = ex.spawn([](runtime::CancellationToken c, bool& w) -> Task<void> {
                co_await c.cancelled();
                w = true;
            }(*t['c'], woke));
        ex.run_ready();
        t[row.cancelled]->cancel();
        ex.run_ready();
        std::string cancelled;
        for (const auto& [name, token] : t)
            if (token && token->is_cancelled()) cancelled += name;
        // The map yields names in key order while the rows list them in tree order, so "rabcs" has
        // to become "abcrs" before comparing.
        std::string expect = row.expect;
        std::sort(expect.begin(), expect.end());
        EXPECT_EQ(cancelled, expect);
        // The awaiting task must wake exactly when c is among the cancelled tokens.
        EXPECT_EQ(woke, expect.find('c') != std::string::npos);
    }
}

}  // namespace
