// Edit batches through the whole path: a component changes, the shell renders and queues the
// batch, the edit socket sends it, a real WebKitGTK page applies it and acknowledges. Run in the
// release build under xvfb-run -a. Latency is from the state
// change to the acknowledgement; p50 and p99 are reported as counters (milliseconds).
//
// The page acknowledges a batch once it has applied it; laying out and painting the changed rows
// come after. Back to back, each change therefore also waits for the page to finish painting the
// one before (the page cannot read the next batch while it paints): those cases measure the
// sustained rate. The "OnSettledPage" case times each change from a page that has painted the
// previous one (the wait for that paint is not timed): the latency of one change.
#include <benchmark/benchmark.h>

#include <glib.h>
#include <unistd.h>

#include <filesystem>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "reactive/hooks.hpp"
#include "runtime/executor.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/page_pump.hpp"
#include "../../core/bench/percentiles.hpp"

using namespace webview_shell;

namespace {

constexpr int rows = 1000;

struct ListState {
    reactive::Signal<int> changed_row{-1};
    reactive::Signal<int> generation{0};
    reactive::Signal<bool> every_row{false};
};

struct ListProps {
    ListState* state;
    bool operator==(const ListProps&) const = default;
};

// One row is a component of its own, as a desk's list rows are: a row whose props did not change
// is not rendered again, so a one-row change costs one row's diff.
struct RowProps {
    int id;
    std::string label;
    bool operator==(const RowProps&) const = default;
};

reactive::Element row(const RowProps& props) {
    return reactive::el("div")
        .cls("row")
        .child(reactive::el("span").cls("number").text(std::to_string(props.id)))
        .child(reactive::el("span").cls("name").text(props.label))
        .build();
}

reactive::Element list(const ListProps& props) {
    const int changed = props.state->changed_row.read();
    const int generation = props.state->generation.read();
    const bool every = props.state->every_row.read();
    reactive::ElementBuilder ul = reactive::el("div").cls("cue-list");
    for (int id = 0; id < rows; ++id) {
        std::string label = "cue " + std::to_string(id);
        if (every || id == changed) label += " (" + std::to_string(generation) + ")";
        ul.child(reactive::component(row, RowProps{id, std::move(label)}, std::to_string(id)));
    }
    return ul.build();
}

Shell* shell = nullptr;
ListState* state = nullptr;
runtime::UiExecutor* ui = nullptr;
constexpr WindowId window = 1;

bool wait_for_ack(std::chrono::steady_clock::time_point deadline) {
    return testing::pump_until_applied(*shell, window, deadline);
}

void report(benchmark::State& st, const std::vector<double>& ms) {
    if (ms.empty()) return;
    tolvane::bench::count_percentiles(st, ms);
    st.counters["batches_per_s"] = benchmark::Counter(static_cast<double>(ms.size()), benchmark::Counter::kIsRate);
}

void measure(benchmark::State& st, bool every_row, bool settled = false) {
    std::vector<double> ms;
    int i = 0;
    for (auto _ : st) {
        if (settled) {
            st.PauseTiming();
            const bool painted = testing::pump_until_painted(*shell, *ui, window);
            st.ResumeTiming();
            if (!painted) {
                st.SkipWithError("the page stopped answering");
                break;
            }
        }
        auto start = std::chrono::steady_clock::now();
        state->every_row.write(every_row);
        state->changed_row.write(i++ % rows);
        state->generation.write(i);
        if (!wait_for_ack(start + std::chrono::seconds(10))) {
            st.SkipWithError("the page stopped acknowledging");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    report(st, ms);
}

void BM_OneRowBatchAcknowledged(benchmark::State& st) { measure(st, false); }
void BM_EveryRowOf1000Acknowledged(benchmark::State& st) { measure(st, true); }
void BM_EveryRowOf1000AcknowledgedOnSettledPage(benchmark::State& st) { measure(st, true, true); }
BENCHMARK(BM_OneRowBatchAcknowledged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EveryRowOf1000Acknowledged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EveryRowOf1000AcknowledgedOnSettledPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    runtime::UiExecutor executor;
    ui = &executor;
    ListState list_state;
    state = &list_state;
    ShellConfig config;
    config.data_directory = std::filesystem::temp_directory_path() / ("tolvane-webview-" + std::to_string(getpid()));
    config.window_attributes.title = "edit round trip";
    int code = run_shell(executor, reactive::component(list, ListProps{&list_state}), config,
                         [&](Shell& s, GtkWindowingHost& host) {
                             shell = &s;
                             testing::run_pumped_then_quit(host, [] {
                                 // The first full render must be on the page before timing starts.
                                 if (testing::pump_until_first_render(
                                         *shell, window, std::chrono::steady_clock::now() + std::chrono::seconds(30)))
                                     benchmark::RunSpecifiedBenchmarks();
                                 else
                                     std::fprintf(stderr, "the page never rendered\n");
                             });
                         });
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(*config.data_directory, ignored);
    return code;
}
