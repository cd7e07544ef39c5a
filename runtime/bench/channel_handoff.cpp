// Hand-off between threads: a producer thread streaming into a UI task, and a ping-pong between
// tasks on two executors (each hop is a cross-thread wake-up).
#include <benchmark/benchmark.h>

#include <thread>

#include "runtime/executor.hpp"
#include "runtime/mpsc.hpp"

namespace {

void BM_UnboundedStreamToUiTask(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    for (auto _ : state) {
        runtime::UiExecutor ex;
        auto [tx, rx] = runtime::mpsc::unbounded_channel<int>();
        long sum = 0;
        auto consumer = ex.spawn([](auto& r, long& s, runtime::UiExecutor& e) -> runtime::Task<void> {
            while (auto v = co_await r.recv()) s += *v;
            e.stop();
        }(rx, sum, ex));
        std::thread producer([t = std::move(tx), items]() mutable {
            for (int i = 0; i < items; ++i) t.send(i);
        });
        ex.run();
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_UnboundedStreamToUiTask)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PingPongBetweenExecutors(benchmark::State& state) {
    const int rounds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto [ping_tx, ping_rx] = runtime::mpsc::unbounded_channel<int>();
        auto [pong_tx, pong_rx] = runtime::mpsc::unbounded_channel<int>();
        std::thread echo([rx = std::move(ping_rx), tx = std::move(pong_tx)]() mutable {
            runtime::UiExecutor ex;
            auto h = ex.spawn([](auto& r, auto& t, runtime::UiExecutor& e) -> runtime::Task<void> {
                while (auto v = co_await r.recv()) t.send(*v + 1);
                e.stop();
            }(rx, tx, ex));
            ex.run();
        });
        runtime::UiExecutor ex;
        auto h = ex.spawn([](auto tx, auto& r, int n, runtime::UiExecutor& e) -> runtime::Task<void> {
            int v = 0;
            for (int i = 0; i < n; ++i) {
                tx.send(v);
                v = *co_await r.recv();
            }
            e.stop();
        }(std::move(ping_tx), pong_rx, rounds, ex));
        ex.run();
        echo.join();
    }
    state.SetItemsProcessed(state.iterations() * rounds);
}
BENCHMARK(BM_PingPongBetweenExecutors)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
