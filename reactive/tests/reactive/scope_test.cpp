/*
 * Checks how a Scope keeps hooks, contexts, effects and tasks for a component. The tests render
 * closures directly in scopes, without a virtual DOM, and then look at what was logged or marked
 * dirty. Time comes from a manual clock, so a sleeping task resumes only when a test advances that
 * clock. Effects wait for flush_effects(), which the tests call themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reactive/hooks.hpp"
#include "runtime/testing.hpp"
#include "runtime/time.hpp"

using namespace std::chrono_literals;
using reactive::Scope;

namespace {

// The member order matters: the executor is built on the clock and the root scope on the executor,
// and they are destroyed in reverse. The destructor body runs before any of them goes, so effects
// still queued are flushed while the scope and executor exist.
struct ScopeTest : ::testing::Test {
    runtime::ManualClock clock;
    runtime::UiExecutor ex{clock};
    Scope root{ex};
    ~ScopeTest() override { reactive::flush_effects(); }
};

TEST_F(ScopeTest, HooksKeepTheirValuesByCallOrder) {
    auto component = [] {
        // The initial 0 is used by the first render alone. That render raises it to 1, and the
        // second finds the 1 in the same slot and returns 2.
        int& renders = reactive::use_hook([] { return 0; });
        auto label = reactive::use_signal(std::string("idle"));
        ++renders;
        return std::make_pair(renders, label);
    };
    auto first = root.render(component);
    first.second.write("busy");
    auto second = root.render(component);
    EXPECT_EQ(second.first, 2);
    EXPECT_EQ(second.second, first.second) << "the same signal on every render";
    EXPECT_EQ(second.second.peek(), "busy");
    // The first slot already holds an int, so asking for a signal there breaks the call order and
    // throws.
    EXPECT_THROW(root.render([] { reactive::use_signal(1.5); }), std::logic_error);
}

TEST_F(ScopeTest, ReadsDuringRenderMarkTheScopeDirty) {
    std::vector<Scope*> dirtied;
    root.set_dirty_handler([&](Scope& s) { dirtied.push_back(&s); });
    reactive::Signal<int> shown(0), hidden(0);
    Scope& child = root.create_child();
    child.render([&] {
        (void)shown.read();
        (void)hidden.peek();
    });
    // hidden was only peeked at during the render, so writing it must not reach the child.
    hidden.write(1);
    EXPECT_FALSE(child.is_dirty());
    shown.write(1);
    shown.write(2);
    EXPECT_TRUE(child.is_dirty());
    EXPECT_EQ(dirtied, (std::vector<Scope*>{&child})) << "reported once until re-rendered";
    // A render clears the dirty flag and replaces the earlier subscriptions. This one reads
    // nothing, so the write of 3 below goes unreported.
    child.render([] {});
    EXPECT_FALSE(child.is_dirty());
    shown.write(3);
    EXPECT_EQ(dirtied.size(), 1u) << "the last render read nothing";
}

TEST_F(ScopeTest, EffectHookRunsAfterRenderWithTheNewestBody) {
    reactive::Signal<int> value(1);
    std::vector<std::string> log;
    auto component = [&](std::string prop) {
        // prop is captured by value, which makes each render's body tell its own letter, while the
        // copied signal handle still refers to the one signal.
        reactive::use_effect([&log, prop, value] { log.push_back(prop + std::to_string(value.read())); });
    };
    root.render([&] { component("a"); });
    EXPECT_TRUE(log.empty());
    reactive::flush_effects();
    // The second render swaps in the body with "b" but changes nothing the effect has read, so the
    // log stays at "a1". Only the write of 2 queues it, and then the newest body runs and gives
    // "b2".
    root.render([&] { component("b"); });
    reactive::flush_effects();
    EXPECT_EQ(log, (std::vector<std::string>{"a1"})) << "a render alone does not re-run it";
    value.write(2);
    reactive::flush_effects();
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b2"}));
}

TEST_F(ScopeTest, ContextsResolveThroughAncestorsAndProvidingReplaces) {
    struct Theme {
        std::string name;
    };
    Scope& middle = root.create_child();
    Scope& leaf = middle.create_child();
    root.render([] { reactive::provide_context(Theme{"dark"}); });
    EXPECT_EQ(leaf.render([] { return reactive::use_context<Theme>().name; }), "dark");
    // Both values are provided in the same scope, so the later one wins. The root keeps its own
    // "dark", as the lookup from the root further down shows.
    middle.render([] {
        reactive::provide_context(Theme{"light"});
        reactive::provide_context(Theme{"high contrast"});
    });
    Scope& other = middle.create_child();
    EXPECT_EQ(other.render([] { return reactive::use_context<Theme>().name; }), "high contrast");
    EXPECT_EQ(root.find_context<Theme>()->name, "dark");
    Scope& lonely = root.create_child();
    EXPECT_EQ(lonely.render([] { return reactive::try_use_context<int>(); }), nullptr);
    try {
        lonely.create_child().render([] { reactive::use_context<int>(); });
        FAIL() << "no int context anywhere";
    } catch (const std::logic_error& e) {
        // rfind with position 0 is a prefix test; the rest of the message is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Could not find context ", 0), 0u);
    }
}

TEST_F(ScopeTest, EndingAScopeEndsChildrenThenTasksThenHooksLastFirst) {
    std::vector<std::string> log;
    // Lives in the coroutine's frame, so its destructor logs the moment at which the suspended
    // task is destroyed.
    struct Noted {
        std::vector<std::string>* log;
        ~Noted() { log->push_back("task locals"); }
    };
    Scope& parent = root.create_child();
    Scope& child = parent.create_child();
    child.render([&] { reactive::use_drop([&] { log.push_back("child drop"); }); });
    parent.render([&] {
        reactive::use_drop([&] { log.push_back("first drop"); });
        reactive::use_drop([&] { log.push_back("second drop"); });
        // The log is passed as a parameter because parameters are copied into the coroutine's
        // frame. A capture would live in the temporary closure, which is gone by the time a
        // suspended task resumes.
        reactive::spawn([](std::vector<std::string>* l) -> runtime::Task<void> {
            Noted noted{l};
            co_await runtime::sleep(1h);
        }(&log));
    });
    EXPECT_EQ(parent.running_task_count(), 1u);
    root.remove_child(parent);
    // Children come first, then the scope's own task, then its drop hooks in reverse order of
    // their calls, so a hook's state outlives both the tasks and the children that may use it.
    EXPECT_EQ(log, (std::vector<std::string>{"child drop", "task locals", "second drop", "first drop"}));
    EXPECT_EQ(ex.task_count(), 0u);
}

TEST_F(ScopeTest, ScopeTaskRunsUntilItsFirstSuspensionInsideTheHandler) {
    // A hover handler: the task's first steps (counting the show) must be done when the handler
    // returns, so a leave that follows always sees the increment.
    reactive::Signal<int> generation(0);
    std::vector<std::string> log;
    root.enter([&] {
        reactive::spawn([](reactive::Signal<int> gen, std::vector<std::string>* l) -> runtime::Task<void> {
            gen.update([](int& g) { ++g; });
            l->push_back("shown");
            co_await runtime::sleep(600ms);
            l->push_back("tooltip");
        }(generation, &log));
        log.push_back("handler done");
    });
    EXPECT_EQ(generation.peek(), 1);
    // "shown" comes before "handler done", so spawn itself ran the task up to its sleep instead of
    // queuing it for later.
    EXPECT_EQ(log, (std::vector<std::string>{"shown", "handler done"}));
    runtime::testing::advance(ex, clock, 600ms);
    EXPECT_EQ(log.back(), "tooltip");
}

TEST_F(ScopeTest, ScopeTaskKeepsItsScopeAfterSuspendingAndItsChildrenEndWithIt) {
    struct Window {
        std::string title;
    };
    Scope& panel = root.create_child();
    panel.provide_context(Window{"main"});
    std::vector<std::string> log;
    panel.enter([&] {
        reactive::spawn([](std::vector<std::string>* l) -> runtime::Task<void> {
            co_await runtime::sleep(10ms);
            // The resumed task runs outside any enter() call, yet it must find the panel as its
            // current scope, in task mode, with the panel's contexts in reach.
            Scope* scope = Scope::current();
            l->push_back(scope && Scope::current_mode() == Scope::Mode::Task ? "in task" : "no scope");
            l->push_back(scope->find_context<Window>()->title);
            reactive::spawn([](std::vector<std::string>* l2) -> runtime::Task<void> {
                co_await runtime::sleep(1h);
                l2->push_back("never");
            }(l));
        }(&log));
    });
    EXPECT_EQ(Scope::current(), nullptr);
    runtime::testing::advance(ex, clock, 10ms);
    EXPECT_EQ(log, (std::vector<std::string>{"in task", "main"}));
    // The first task has finished by now, so the one still counted is the task it spawned. That
    // task belongs to the panel too, and removing the panel ends it long before its hour is over.
    EXPECT_EQ(panel.running_task_count(), 1u);
    root.remove_child(panel);
    EXPECT_EQ(ex.task_count(), 0u);
}

TEST_F(ScopeTest, ScopeTaskThatSpawnsInItsFirstStepKeepsRunning) {
    // A start-up task hands part of its work to a task of its own before its first wait; the
    // entry of the task still being started must not be taken for a finished one.
    std::vector<std::string> log;
    root.enter([&] {
        reactive::spawn([](std::vector<std::string>* l) -> runtime::Task<void> {
            // The helper starts and finishes inside the starter's first step, so the scope's task
            // list changes while the starter is still being entered.
            reactive::spawn([](std::vector<std::string>* l2) -> runtime::Task<void> {
                l2->push_back("helper");
                co_return;
            }(l));
            co_await runtime::sleep(10ms);
            l->push_back("starter");
        }(&log));
    });
    runtime::testing::advance(ex, clock, 10ms);
    EXPECT_EQ(log, (std::vector<std::string>{"helper", "starter"}));
}

TEST_F(ScopeTest, CancelledScopeTaskStopsAtItsSuspension) {
    bool finished = false;
    // enter() passes on what the closure returns, here the id needed for cancelling.
    auto id = root.enter([&] {
        return reactive::spawn([](bool* f) -> runtime::Task<void> {
            co_await runtime::sleep(1s);
            *f = true;
        }(&finished));
    });
    root.cancel_task(id);
    // Two seconds is well past the one-second sleep, so a task that was still alive would have set
    // the flag.
    runtime::testing::advance(ex, clock, 2s);
    EXPECT_FALSE(finished);
    EXPECT_EQ(root.running_task_count(), 0u);
}

}  // namespace
