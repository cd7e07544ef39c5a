// Re-rendering a 1,000-row keyed list: one row changed, and every row moved.
//
// The process pins itself to one CPU (reported as the "cpu" counter): on a shared machine a diff
// that moves between cores midway starts over with cold caches, which says more about the
// scheduler than about the diff.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "reactive/element.hpp"
#include "reactive/virtual_dom.hpp"

namespace bench_keyed_list {

using namespace reactive;

namespace {

constexpr int rows = 1000;

// Pins the process to the CPU it runs on now (one the scheduler found free) and returns it, or -1.
int pin_to_one_cpu() {
    int cpu = ::sched_getcpu();
    if (cpu < 0) return -1;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return ::sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
}

VNode table(const std::vector<int>& order, int changed_row, int generation) {
    ElementBuilder list = el("div").cls("cue-list");
    for (int id : order) {
        std::string label = id == changed_row ? "cue " + std::to_string(id) + " (" + std::to_string(generation) + ")"
                                              : "cue " + std::to_string(id);
        list.child(el("div")
                       .key(std::to_string(id))
                       .cls(id == changed_row && generation % 2 ? "row selected" : "row")
                       .on("click", [](Event&) {})
                       .child(el("span").cls("number").text(std::to_string(id)))
                       .child(el("span").cls("name").text(std::move(label))));
    }
    return list.build();
}

void run(benchmark::State& state, auto next_tree) {
    static const int cpu = pin_to_one_cpu();
    std::vector<int> order(rows);
    std::iota(order.begin(), order.end(), 0);
    runtime::UiExecutor executor;
    VirtualDom dom(executor, table(order, -1, 0));
    EditBatchWriter first;
    dom.rebuild_into_root(first);
    std::size_t bytes = 0;
    std::size_t ops = 0;
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dom.set_root(next_tree(order, ++generation));
        EditBatchWriter writer;
        state.ResumeTiming();
        dom.render_immediate(writer);
        bytes = writer.bytes().size();
        ops = writer.op_count();
        benchmark::DoNotOptimize(writer.bytes().data());
    }
    state.counters["batch_bytes"] = static_cast<double>(bytes);
    state.counters["edit_ops"] = static_cast<double>(ops);
    state.counters["cpu"] = cpu;
}

void BM_OneRowChanged(benchmark::State& state) {
    run(state, [](std::vector<int>& order, int generation) { return table(order, 500, generation); });
}

void BM_FullReorder(benchmark::State& state) {
    std::mt19937 random(7);
    run(state, [&](std::vector<int>& order, int generation) {
        std::shuffle(order.begin(), order.end(), random);
        return table(order, -1, generation);
    });
}

void BM_Reverse(benchmark::State& state) {
    run(state, [](std::vector<int>& order, int generation) {
        std::reverse(order.begin(), order.end());
        return table(order, -1, generation);
    });
}

}  // namespace

BENCHMARK(BM_OneRowChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullReorder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reverse)->Unit(benchmark::kMicrosecond);

}  // namespace bench_keyed_list
