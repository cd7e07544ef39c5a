// Signal write -> effect run: the cost of one change reaching one effect (queue and flush), and
// of a change fanning out to many effects, and of a memo that cuts the change off.
#include <benchmark/benchmark.h>

#include <vector>

#include "reactive/effect.hpp"
#include "reactive/memo.hpp"
#include "reactive/signal.hpp"
#include "reactive/store.hpp"

namespace bench_signal_effect {

namespace {

void BM_SignalWriteToEffectRun(benchmark::State& state) {
    reactive::Signal<int> s(0);
    long seen = 0;
    reactive::Effect effect([&] { seen += s.read(); });
    // Flushed before the loop so that nothing queued by the setup is left for the first timed
    // iteration.
    reactive::flush_effects();
    int i = 0;
    for (auto _ : state) {
        // Pre-increment makes the first write 1, so each write differs from the value before it,
        // the initial 0 included.
        s.write(++i);
        reactive::flush_effects();
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_SignalWriteToEffectRun);

void BM_SignalWriteFanOut(benchmark::State& state) {
    reactive::Signal<int> s(0);
    long seen = 0;
    // Declared after `s` and `seen`, which the effects capture by reference, so the effects are
    // destroyed first.
    std::vector<reactive::Effect> effects;
    for (int e = 0; e < state.range(0); ++e) effects.emplace_back([&] { seen += s.read(); });
    reactive::flush_effects();
    int i = 0;
    for (auto _ : state) {
        s.write(++i);
        reactive::flush_effects();
    }
    // One item is one effect's share of a write: with Arg(100), an iteration counts as 100 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_SignalWriteFanOut)->Arg(100);

void BM_MemoCutOff(benchmark::State& state) {
    reactive::Signal<int> s(0);
    // The loop writes 1, 2, 3 and so on, so this stays true while its input changes each time.
    reactive::Memo<bool> positive([&] { return s.read() >= 0; });
    long runs = 0;
    reactive::Effect effect([&] { runs += positive.read(); });
    reactive::flush_effects();
    int i = 0;
    for (auto _ : state) {
        s.write(++i);
        reactive::flush_effects();
    }
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_MemoCutOff);

struct Row {
    int value = 0;
};

// Each effect reads one row through its own lens, and the loop writes a single row: with Arg(1000)
// that is row 500, which one effect out of 1000 reads.
void BM_StoreRowWriteWithManyRowReaders(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    reactive::Store<std::vector<Row>> store{std::vector<Row>(rows)};
    long seen = 0;
    std::vector<reactive::Effect> effects;
    for (std::size_t r = 0; r < rows; ++r) {
        auto lens = store.lens().at(r).field(&Row::value, 0);
        // The lens is captured by value because the loop's variable ends with its iteration, while
        // the effect runs again later.
        effects.emplace_back([&seen, lens] { seen += lens.read(); });
    }
    reactive::flush_effects();
    auto target = store.lens().at(rows / 2).field(&Row::value, 0);
    int i = 0;
    for (auto _ : state) {
        target.write(++i);
        reactive::flush_effects();
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_StoreRowWriteWithManyRowReaders)->Arg(1000);

}  // namespace

}  // namespace bench_signal_effect
