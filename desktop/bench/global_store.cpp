// One cue-field write in a 5,000-cue show whose 5,000 rows each read their cue's name: the write,
// the change notification and the effect flush that re-runs the one row that read it (plus the
// readers of the list and the record, as a window has them).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "reactive/effect.hpp"

namespace bench_global_store {

namespace {

using namespace tolvane::engine;
using namespace tolvane::engine::state;

void CueFieldWriteWithRowReaders(benchmark::State& state) {
    GlobalStore initial;
    for (int i = 0; i < 5000; ++i) {
        Cue cue;
        cue.id = "cue-" + std::to_string(i);
        cue.name = "Cue " + std::to_string(i);
        initial.project.cues.push_back(std::move(cue));
    }
    AppStore store(std::move(initial), Services{});
    std::vector<reactive::Effect> rows;
    rows.reserve(5000);
    for (std::size_t i = 0; i < 5000; ++i) {
        rows.emplace_back([&store, i] { benchmark::DoNotOptimize(store.cue(i).field(&Cue::name, 1).read()); });
    }
    reactive::Effect list([&] { benchmark::DoNotOptimize(store.cues().with([](const auto& l) { return l.size(); })); });
    reactive::flush_effects();
    std::size_t i = 0;
    const std::string names[2] = {"Intro", "Outro"};
    bool flag = false;
    for (auto _ : state) {
        flag = !flag;
        store.cue(i).field(&Cue::name, 1).write(names[flag]);
        benchmark::DoNotOptimize(reactive::flush_effects());
        i = (i + 7919) % 5000;
    }
}
BENCHMARK(CueFieldWriteWithRowReaders);

}  // namespace

}  // namespace bench_global_store
