/*
 * Checks signals, memos and effects on their own, without a scope. A write queues the effects that
 * read the signal and flush_effects() runs them, whereas a memo recomputes at the write and passes
 * on only a changed value. The effect queue is not tied to any one object, so the fixture flushes
 * it after each test to keep leftovers out of the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reactive/effect.hpp"
#include "reactive/memo.hpp"
#include "reactive/signal.hpp"

using reactive::Effect;
using reactive::Memo;
using reactive::Signal;

namespace {

struct ReactiveTest : ::testing::Test {
    ~ReactiveTest() override { reactive::flush_effects(); }
};

TEST_F(ReactiveTest, EffectRunsAfterFlushAndReRunsOncePerBatchOfChanges) {
    Signal<int> a(1), b(10);
    std::vector<int> seen;
    Effect effect([&] { seen.push_back(a.read() + b.read()); });
    EXPECT_TRUE(seen.empty()) << "an effect never runs inside its creation";
    reactive::flush_effects();
    EXPECT_EQ(seen, (std::vector<int>{11}));
    a.write(2);
    b.write(20);
    EXPECT_EQ(seen.size(), 1u) << "writes only queue the effect";
    reactive::flush_effects();
    EXPECT_EQ(seen, (std::vector<int>{11, 22}));
    // flush_effects() returns how many effects it ran; with no write since the last flush that is
    // none.
    EXPECT_EQ(reactive::flush_effects(), 0u);
}

TEST_F(ReactiveTest, EffectDependsOnWhatItReadLastTime) {
    Signal<bool> use_a(true);
    Signal<int> a(1), b(2);
    int runs = 0;
    Effect effect([&] {
        ++runs;
        (void)(use_a.read() ? a.read() : b.read());
    });
    reactive::flush_effects();
    b.write(3);
    EXPECT_FALSE(effect.is_queued()) << "b was not read";
    // The re-run reads use_a and b, and those replace the old subscriptions, so a drops out. The
    // three runs are the first one, this one and the one after b becomes 4.
    use_a.write(false);
    reactive::flush_effects();
    a.write(5);
    EXPECT_FALSE(effect.is_queued()) << "a is no longer read";
    b.write(4);
    EXPECT_TRUE(effect.is_queued());
    reactive::flush_effects();
    EXPECT_EQ(runs, 3);
}

TEST_F(ReactiveTest, PeekDoesNotSubscribeAndSetIfDifferentSkipsEqualValues) {
    Signal<std::string> text("a");
    Signal<int> other(0);
    int runs = 0;
    Effect effect([&] {
        ++runs;
        (void)text.peek();
        (void)other.read();
    });
    reactive::flush_effects();
    text.write("b");
    EXPECT_FALSE(effect.is_queued());
    EXPECT_FALSE(other.set_if_different(0));
    EXPECT_FALSE(effect.is_queued());
    EXPECT_TRUE(other.set_if_different(1));
    EXPECT_TRUE(effect.is_queued());
    other.write(1);  // a plain write notifies even when equal
    reactive::flush_effects();
    // One run comes from the first flush and one from the second, although both
    // set_if_different(1) and the plain write notified in between.
    EXPECT_EQ(runs, 2);
}

TEST_F(ReactiveTest, MemoNotifiesOnlyWhenItsValueChanges) {
    Signal<int> count(1);
    int computed = 0;
    Memo is_even([&] {
        ++computed;
        return count.read() % 2 == 0;
    });
    int runs = 0;
    Effect effect([&] {
        ++runs;
        (void)is_even.read();
    });
    reactive::flush_effects();
    count.write(3);  // odd -> odd: recomputed, same value
    // The second computation happened at the write itself, before any flush or read.
    EXPECT_EQ(computed, 2);
    EXPECT_FALSE(effect.is_queued());
    count.write(4);
    // Going from 3 to 4 turns the value from false to true, so this time the effect is queued.
    EXPECT_TRUE(is_even.peek());
    reactive::flush_effects();
    EXPECT_EQ(runs, 2);
}

TEST_F(ReactiveTest, MemoHandlesCopyAndShareTheMemo) {
    Signal<int> count(1);
    // The closure holds a copy of the signal handle, so the write of 4 still reaches it, and every
    // handle to the memo gives 8.
    Memo<int> doubled([count] { return 2 * count.read(); });
    Memo<int> copy(doubled);
    auto read_later = [doubled] { return doubled.read(); };
    count.write(4);
    EXPECT_TRUE(copy == doubled);
    EXPECT_EQ(copy.peek(), 8);
    EXPECT_EQ(read_later(), 8);
}

TEST_F(ReactiveTest, ReadOnlyViewSharesTheSignal) {
    Signal<int> s(1);
    reactive::ReadSignal<int> view = s;
    int runs = 0;
    Effect effect([&] {
        ++runs;
        (void)view.read();
    });
    reactive::flush_effects();
    s.write(2);
    reactive::flush_effects();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(view.peek(), 2);
    EXPECT_EQ(view, s.read_only());
    EXPECT_FALSE(s == Signal<int>(2)) << "handles compare by identity";
}

TEST_F(ReactiveTest, DestroyedEffectNeverRuns) {
    Signal<int> s(0);
    int runs = 0;
    {
        // Creation queues the effect, and the closing brace destroys it before the first flush, so
        // not even its first run may happen.
        Effect effect([&] {
            ++runs;
            (void)s.read();
        });
    }
    s.write(1);
    reactive::flush_effects();
    EXPECT_EQ(runs, 0);
}

}  // namespace
