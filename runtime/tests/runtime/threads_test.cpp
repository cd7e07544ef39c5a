// Crossing threads: wakes from other threads, the blocking pool, the engine executor and the
// GLib binding. These run under ThreadSanitizer too (tsan preset).
#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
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
    auto consumer = ex.spawn([](auto& r, long& s, int& c, UiExecutor& e) -> Task<void> {
        while (auto v = co_await r.recv()) {
            s += *v;
            ++c;
        }
        e.stop();
    }(rx, sum, count, ex));
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([t = tx, p]() mutable {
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
                co_await runtime::yield_now{};
                --in;
                ++d;
            }
        };
        auto h = ex.spawn(body(mutex, in_section, max_in_section, done));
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
    std::optional<std::optional<int>> value;
    std::optional<std::optional<int>> failed;
    auto h = ex.spawn([](runtime::BlockingPool& p, auto& jt, auto& rt, auto& v, auto& f, UiExecutor& e) -> Task<void> {
        v = co_await runtime::run_blocking(p, [&jt] {
            jt = std::this_thread::get_id();
            return 42;
        });
        rt = std::this_thread::get_id();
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
    auto h = ex.spawn_now([](runtime::BlockingPool& p, auto& rel, auto& fin) -> Task<void> {
        (void)co_await runtime::run_blocking(p, [&rel, &fin] {
            while (!rel) std::this_thread::sleep_for(1ms);
            fin = true;
            return 1;
        });
    }(pool, release, finished));
    h.abort();
    release = true;
    while (!finished) std::this_thread::sleep_for(1ms);
    ex.run_ready();  // the dropped result's wake finds no task
    EXPECT_EQ(ex.task_count(), 0u);
}

TEST(ThreadsTest, UnstartedJobYieldsNoneWhenThePoolShutsDown) {
    UiExecutor ex;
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
    std::thread releaser([&] {
        std::this_thread::sleep_for(20ms);
        release = true;
    });
    pool.reset();  // drops the queued job, waits for the running one
    releaser.join();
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
        auto pending = runtime::run_on_engine(eng, std::move(work));
        for (int i = 1; i <= 10; ++i) tx.send(i);
        { auto close = std::move(tx); }
        out = co_await std::move(pending);
        on = std::this_thread::get_id();
        e.stop();
    }(engine, engine_work(std::move(engine_rx)), std::move(to_engine), result, resumed_on, ex));
    ex.run();
    EXPECT_EQ(result, std::optional<int>(110));
    EXPECT_EQ(resumed_on, std::this_thread::get_id());
}

TEST(ThreadsTest, EngineCoroutineEndsOnCancellation) {
    runtime::EngineExecutor engine(1);
    runtime::CancellationToken token;
    auto [tx, rx] = runtime::oneshot::channel<int>();
    boost::asio::co_spawn(
        engine.executor(),
        [](runtime::CancellationToken t, runtime::oneshot::Sender<int> done) -> boost::asio::awaitable<void> {
            co_await runtime::engine_cancelled(t);
            done.send(1);
        }(token.child_token(), std::move(tx)),
        boost::asio::detached);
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

}  // namespace
