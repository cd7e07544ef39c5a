// Crossing threads: wakes from other threads, the blocking pool, the engine executor and the
// GLib binding. These run under ThreadSanitizer too (tsan preset).
#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <thread>
#include <vector>

#include "runtime/blocking_pool.hpp"
#include "runtime/engine.hpp"
#include "runtime/executor.hpp"
#include "runtime/glib_source.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/mutex.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/time.hpp"
#include "runtime/watch.hpp"

using namespace std::chrono_literals;
using runtime::Task;
using runtime::UiExecutor;

namespace {

TEST(ThreadsTest, ProducerThreadsWakeTheUiExecutor) {
    UiExecutor ex;
    auto [tx, rx] = runtime::mpsc::unbounded_channel<int>();
    long sum = 0;
    int count = 0;
    // The lambda captures nothing and takes references as parameters: a coroutine frame keeps its
    // parameters, whereas the closure is a temporary that is gone after this statement, before the
    // task has finished. The loop ends when recv() yields an empty optional, and the stop() after
    // it is what lets run() return.
    auto consumer = ex.spawn([](auto& r, long& s, int& c, UiExecutor& e) -> Task<void> {
        while (auto v = co_await r.recv()) {
            s += *v;
            ++c;
        }
        e.stop();
    }(rx, sum, count, ex));
    std::vector<std::thread> producers;
    // The threads get their own copies of tx. The original must also be destroyed before run(), or
    // one sender would stay alive on this thread and the consumer would wait for ever.
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([t = tx, p]() mutable {
            // Producer p sends p * 1000 + 1 to p * 1000 + 1000, so the four ranges join into 1 to
            // 4000 without overlap. The sum is then 4000 * 4001 / 2 = 8,002,000, and a lost or
            // doubled value shows in the count or the sum.
            for (int i = 1; i <= 1000; ++i) t.send(p * 1000 + i);
        });
    { auto last = std::move(tx); }
    ex.run();  // returns when the consumer has seen every sender go
    for (auto& t : producers) t.join();
    EXPECT_EQ(count, 4000);
    EXPECT_EQ(sum, 4000L * 4001 / 2);
}

TEST(ThreadsTest, TasksOnTwoExecutorsShareTheFairMutex) {
    runtime::Mutex mutex;
    // These three counters are plain ints on purpose of the test's claim: both threads change
    // them, and only the runtime mutex orders those accesses. finished_threads is atomic because
    // it is incremented outside the lock.
    int in_section = 0;
    int max_in_section = 0;
    int done = 0;
    std::atomic<int> finished_threads{0};
    auto worker = [&] {
        UiExecutor ex;
        auto body = [](runtime::Mutex& m, int& in, int& mx, int& d) -> Task<void> {
            for (int i = 0; i < 200; ++i) {
                auto guard = co_await m.lock();
                mx = std::max(mx, ++in);
                // The guard lives to the end of the loop body, so the lock stays held across this
                // suspension. That gives the other thread time to contend; if the lock let it in,
                // ++in would reach 2 and mx would record it.
                co_await runtime::yield_now{};
                --in;
                ++d;
            }
        };
        auto h = ex.spawn(body(mutex, in_section, max_in_section, done));
        // The wake for a waiting lock() comes from the other thread's unlock, so an empty
        // run_ready() does not mean the task is done. The loop polls until the handle reports the
        // end.
        while (!h.is_finished()) {
            ex.run_ready();
            std::this_thread::yield();
        }
        ++finished_threads;
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    EXPECT_EQ(finished_threads, 2);
    EXPECT_EQ(done, 400);
    EXPECT_EQ(max_in_section, 1);
}

TEST(ThreadsTest, BlockingJobResumesTheTaskOnItsOwnExecutor) {
    runtime::BlockingPool pool(4);
    UiExecutor ex;
    const auto ui_thread = std::this_thread::get_id();
    std::thread::id job_thread, resumed_thread;
    // The outer optional tells whether the co_await returned at all, the inner one whether the job
    // produced a value.
    std::optional<std::optional<int>> value;
    std::optional<std::optional<int>> failed;
    auto h = ex.spawn([](runtime::BlockingPool& p, auto& jt, auto& rt, auto& v, auto& f, UiExecutor& e) -> Task<void> {
        v = co_await runtime::run_blocking(p, [&jt] {
            jt = std::this_thread::get_id();
            return 42;
        });
        rt = std::this_thread::get_id();
        // The exception does not come out of the co_await: the task carries on to stop(), and the
        // failure arrives as an empty inner optional.
        f = co_await runtime::run_blocking(p, []() -> int { throw std::runtime_error("disk gone"); });
        e.stop();
    }(pool, job_thread, resumed_thread, value, failed, ex));
    ex.run();
    EXPECT_EQ(value, std::optional<int>(42));
    EXPECT_NE(job_thread, ui_thread);
    EXPECT_EQ(resumed_thread, ui_thread);
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->has_value());
}

TEST(ThreadsTest, BlockingJobOutlivesItsDroppedTask) {
    runtime::BlockingPool pool(1);
    UiExecutor ex;
    std::atomic<bool> release{false}, finished{false};
    // spawn_now runs the coroutine up to its first suspension within the call, so the job is
    // already with the pool when abort() follows. The job refers to the flags in the test body,
    // not to the coroutine frame, and can still use them after the frame is dropped.
    auto h = ex.spawn_now([](runtime::BlockingPool& p, auto& rel, auto& fin) -> Task<void> {
        (void)co_await runtime::run_blocking(p, [&rel, &fin] {
            while (!rel) std::this_thread::sleep_for(1ms);
            fin = true;
            return 1;
        });
    }(pool, release, finished));
    // The job is still spinning on release here, so the task is dropped before a result exists.
    // Setting release first could let the job finish while its task still waits.
    h.abort();
    release = true;
    while (!finished) std::this_thread::sleep_for(1ms);
    ex.run_ready();  // the dropped result's wake finds no task
    EXPECT_EQ(ex.task_count(), 0u);
}

TEST(ThreadsTest, UnstartedJobYieldsNoneWhenThePoolShutsDown) {
    UiExecutor ex;
    // Held by pointer so the pool can be destroyed in the middle of the test while the executor
    // lives on to deliver the results.
    auto pool = std::make_unique<runtime::BlockingPool>(1);
    std::atomic<bool> started{false}, release{false};
    std::optional<std::optional<int>> first, second;
    auto job = [](runtime::BlockingPool& p, auto work, auto& out) -> Task<void> {
        out = co_await runtime::run_blocking(p, std::move(work));
    };
    auto a = ex.spawn_now(job(*pool, [&] {
        started = true;
        while (!release) std::this_thread::sleep_for(1ms);
        return 1;
    }, first));
    while (!started) std::this_thread::sleep_for(1ms);
    auto b = ex.spawn_now(job(*pool, [] { return 2; }, second));  // queued: the only worker is busy
    // The release has to come from another thread, because pool.reset() blocks this one until the
    // running job returns. The 20 ms delay lets reset() begin first; releasing earlier could free
    // the worker to start the second job, which would then yield 2 instead of nothing.
    std::thread releaser([&] {
        std::this_thread::sleep_for(20ms);
        release = true;
    });
    pool.reset();  // drops the queued job, waits for the running one
    releaser.join();
    // The tasks resume only when their executor runs, so both outcomes are stored here and not
    // during reset().
    ex.run_ready();
    EXPECT_EQ(first, std::optional<int>(1));
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->has_value());
}

TEST(ThreadsTest, UiTaskAwaitsEngineWorkAndEngineAwaitsUiInput) {
    runtime::EngineExecutor engine(2);
    UiExecutor ex;
    auto [to_engine, engine_rx] = runtime::mpsc::unbounded_channel<int>();
    // The engine side: doubles each number it receives until the channel closes, then reports
    // the total after a short Asio timer.
    auto engine_work = [](runtime::mpsc::Receiver<int> rx) -> boost::asio::awaitable<int> {
        int total = 0;
        while (auto v = co_await runtime::engine_recv(rx)) total += 2 * *v;
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 5ms);
        co_await timer.async_wait(boost::asio::use_awaitable);
        co_return total;
    };
    std::optional<std::optional<int>> result;
    std::thread::id resumed_on;
    auto h = ex.spawn([](auto& eng, auto work, auto tx, auto& out, auto& on, UiExecutor& e) -> Task<void> {
        // The pending result is not awaited yet: the engine work ends only when the channel
        // closes, and this task holds the sender. Awaiting before sending and closing would leave
        // both sides waiting for each other.
        auto pending = runtime::run_on_engine(eng, std::move(work));
        for (int i = 1; i <= 10; ++i) tx.send(i);
        { auto close = std::move(tx); }
        out = co_await std::move(pending);
        on = std::this_thread::get_id();
        e.stop();
    }(engine, engine_work(std::move(engine_rx)), std::move(to_engine), result, resumed_on, ex));
    ex.run();
    // The numbers 1 to 10 add up to 55, and doubling them gives 110.
    EXPECT_EQ(result, std::optional<int>(110));
    EXPECT_EQ(resumed_on, std::this_thread::get_id());
}

TEST(ThreadsTest, EngineCoroutineEndsOnCancellation) {
    runtime::EngineExecutor engine(1);
    runtime::CancellationToken token;
    auto [tx, rx] = runtime::oneshot::channel<int>();
    runtime::spawn_on_strand(
        engine,
        [](runtime::CancellationToken t, runtime::oneshot::Sender<int> done) -> boost::asio::awaitable<void> {
            co_await runtime::engine_cancelled(t);
            done.send(1);
        }(token.child_token(), std::move(tx)),
        boost::asio::detached);
    // Gives the coroutine time to reach its wait, so that cancel() has a waiter to wake.
    std::this_thread::sleep_for(5ms);
    token.cancel();
    UiExecutor ex;
    std::optional<std::optional<int>> got;
    auto h = ex.spawn([](auto& r, auto& g, UiExecutor& e) -> Task<void> {
        g = co_await r;
        e.stop();
    }(rx, got, ex));
    ex.run();
    EXPECT_EQ(got, std::optional<int>(1));
}

TEST(ThreadsTest, GlibLoopRunsTimersAndWakesUpForOtherThreads) {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    UiExecutor ex;
    std::vector<std::string> log;
    {
        // The inner scope destroys the source before the context it is attached to is released.
        runtime::GlibExecutorSource source(ex, context);
        auto [tx, rx] = runtime::watch::channel<int>(0);
        auto h = ex.spawn([](auto r, auto& l, GMainLoop* lp) -> Task<void> {
            co_await runtime::sleep(5ms);
            l.push_back("timer");
            co_await r.changed();
            l.push_back("value " + std::to_string(r.borrow()));
            g_main_loop_quit(lp);
        }(rx, log, loop));
        std::thread poster([t = std::move(tx)]() mutable {
            // The pause outlasts the 5 ms sleep in the task, so by now the loop is normally idle
            // and send() has to wake it from this thread.
            std::this_thread::sleep_for(20ms);
            t.send(7);
        });
        g_main_loop_run(loop);
        poster.join();
    }
    g_main_loop_unref(loop);
    g_main_context_unref(context);
    EXPECT_EQ(log, (std::vector<std::string>{"timer", "value 7"}));
}

// A bounded channel between tasks on two executors' threads, at capacities where the sender parks
// on almost every value: every value arrives in order and neither side hangs. A watchdog stops
// both executors when they do.
TEST(ThreadsTest, BoundedChannelAcrossExecutorsNeverLosesAWakeUp) {
    constexpr int count = 100'000;
    for (std::size_t capacity : {std::size_t{1}, std::size_t{8}}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        auto [tx, rx] = runtime::mpsc::channel<int>(capacity);
        UiExecutor sending, receiving;
        std::atomic<int> received{0}, out_of_order{0}, finished{0};
        std::thread sender([&, tx = std::move(tx)]() mutable {
            // The executor was constructed on the test's thread but runs on this one, so it is
            // bound here before its first use.
            sending.bind_to_current_thread();
            auto h = sending.spawn([](runtime::mpsc::Sender<int> s, UiExecutor& e) -> Task<void> {
                for (int i = 0; i < count; ++i) co_await s.send(i);
                e.stop();
            }(std::move(tx), sending));
            sending.run();
            ++finished;
        });
        std::thread receiver([&, rx = std::move(rx)]() mutable {
            receiving.bind_to_current_thread();
            auto h = receiving.spawn([](runtime::mpsc::Receiver<int> r, auto& got, auto& bad, UiExecutor& e) -> Task<void> {
                while (auto v = co_await r.recv()) {
                    // got doubles as the next expected value, since the sender counts up from 0.
                    // If 5 were lost, 6 would be compared with 5, and the values after it would
                    // count as out of order too.
                    if (*v != got) ++bad;
                    ++got;
                }
                e.stop();
            }(std::move(rx), received, out_of_order, receiving));
            receiving.run();
            ++finished;
        });
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (finished < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        // Read before the stops below, which make a stuck run() return and would let finished
        // reach 2 after a hang.
        const bool hung = finished < 2;
        sending.stop();
        receiving.stop();
        sender.join();
        receiver.join();
        // Both threads have ended, and the executors are destroyed on this thread at the end of
        // the iteration, so they are bound back to it.
        sending.bind_to_current_thread();
        receiving.bind_to_current_thread();
        EXPECT_FALSE(hung) << "hung after " << received << " values";
        EXPECT_EQ(received, count);
        EXPECT_EQ(out_of_order, 0);
    }
}

// The engine goes away while one of its coroutines waits for UI input; a later send from the UI
// side must find nothing of the engine left in the channel.
TEST(ThreadsTest, UiSendAfterTheEngineIsGoneTouchesNothingOfIt) {
    // The channel is declared outside the engine's scope and the coroutine takes the receiver by
    // reference, so both ends survive the engine.
    auto [tx, rx] = runtime::mpsc::unbounded_channel<int>();
    {
        runtime::EngineExecutor engine(1);
        runtime::spawn_on_strand(
            engine,
            [](runtime::mpsc::Receiver<int>& r) -> boost::asio::awaitable<void> {
                (void)co_await runtime::engine_recv(r);
            }(rx),
            boost::asio::detached);
        // One engine thread: this runs once the coroutine above waits.
        std::atomic<bool> waiting{false};
        boost::asio::post(engine.executor(), [&waiting] { waiting = true; });
        while (!waiting) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(tx.send(1));
    // The abandoned receive must not have consumed the value: it is still in the queue for this
    // call.
    EXPECT_EQ(rx.try_recv(), std::optional<int>(1));
}

TEST(ThreadsTest, EngineShutdownGivesWaitingUiTasksTheirNone) {
    runtime::EngineExecutor engine(1);
    UiExecutor ex;
    auto forever = []() -> boost::asio::awaitable<int> {
        // An hour is far longer than the test, so only the shutdown can end this wait.
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 1h);
        co_await timer.async_wait(boost::asio::use_awaitable);
        co_return 1;
    };
    std::optional<std::optional<int>> got;
    auto h = ex.spawn_now([](auto& eng, auto work, auto& out) -> Task<void> {
        out = co_await runtime::run_on_engine(eng, std::move(work));
    }(engine, forever(), got));
    engine.shutdown();
    // The shutdown only makes the task ready; it stores its empty result when the executor runs on
    // this thread.
    ex.run_ready();
    ASSERT_TRUE(got.has_value()) << "still waiting after the engine shut down";
    EXPECT_FALSE(got->has_value());
}

// A task that keeps yielding shares the main loop: other sources still run between its slices.
TEST(ThreadsTest, YieldingTaskLeavesRoomForOtherGlibSources) {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    UiExecutor ex;
    // A plain int is enough: the timeout callback and the task both run on the thread that runs
    // the loop.
    int fired = 0;
    bool gave_up = false;
    {
        runtime::GlibExecutorSource source(ex, context);
        GSource* timer = g_timeout_source_new(5);
        g_source_set_callback(
            timer,
            [](gpointer f) -> gboolean {
                ++*static_cast<int*>(f);
                return G_SOURCE_CONTINUE;
            },
            &fired, nullptr);
        g_source_attach(timer, context);
        auto h = ex.spawn([](const int& f, bool& gave, GMainLoop* lp) -> Task<void> {
            const auto start = std::chrono::steady_clock::now();
            while (f < 3) {
                // Bounds the test when the timeout is starved: the task gives up after 2 s and
                // quits the loop, so the test fails instead of hanging.
                if (std::chrono::steady_clock::now() - start > 2s) {
                    gave = true;
                    break;
                }
                // Keeps the thread busy for 1 ms per slice, and the task is ready again right
                // after its yield. The 5 ms timeout falls due after about five slices and fires
                // only if the executor's source gives the loop a turn in between.
                const auto slice_end = std::chrono::steady_clock::now() + 1ms;
                while (std::chrono::steady_clock::now() < slice_end) {
                }
                co_await runtime::yield_now{};
            }
            g_main_loop_quit(lp);
        }(fired, gave_up, loop));
        g_main_loop_run(loop);
        g_source_destroy(timer);
        // Attaching gave the context its own reference, which g_source_destroy drops; this
        // releases the one from creating the timer.
        g_source_unref(timer);
    }
    g_main_loop_unref(loop);
    g_main_context_unref(context);
    EXPECT_FALSE(gave_up) << "the GLib timeout fired " << fired << " times in 2 s of yielding";
}

}  // namespace
