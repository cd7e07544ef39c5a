// The cue list without a page (the VirtualDom alone, as reactive/bench/keyed_list.cpp renders
// 1,000 unwindowed rows), over the row fixture's records. What each case does and what it must
// stay under on a desktop machine:
//   BM_FirstRender/N            the first render into one batch, unmeasured list    < 5 ms
//   BM_OneRowChange/N           one shown record renamed (1,000 and 10,000 records) < 0.2 ms,
//                               no slower with 10,000 records than with 1,000
//   BM_OneRowChangeWithKeptRows the same on 10,000 records after a scroll a window away
//                               and back, with the rows the list keeps out of the page
//                               (which follow their records too)                    < 0.2 ms
//   BM_ChangeOutsideWindow      a record below the window renamed: no row, no edit
//   BM_WindowStep               a scroll that moves the window by its 10-row step   < 1 ms
//   BM_FarScrollAndBack         a scroll a whole window away and the next one back:
//                               the rows come back from those the list kept, none
//                               renders and no element is made                      < 1 ms
//   BM_MemoRecompute            new hidden flags that hide the same (none): the ids,
//                               hidden and shown memos recompute, no row renders    < 1 ms
// Counters, per iteration: `rows_rendered` (row renders; on the first render it includes the
// header row), `edit_ops`, `elements_made` and `batch_bytes` (edits written, the elements among
// them, and their size), `goal_ms` (the bound above; the outside change's goal is its zero
// counters) and, for the first render, `window_rows` (the rows the
// window holds: a first render must build no more than these and the header).
//
// The steady-state cases start from a measured list (a 700 px viewport, 50 px rows: pitch 53,
// 14 visible rows, 16 rows overscan on each side and 10 of slack: 56 rows rendered).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cue_list_host.hpp"
#include "reactive/edits.hpp"
#include "reactive/event.hpp"
#include "reactive/event_data.hpp"
#include "reactive/virtual_dom.hpp"

namespace bench_cue_list {

using namespace list_bench;
using shared_ui::components::render_window;
using shared_ui::components::row_pitch;

namespace {

constexpr double viewport_height = 700;
constexpr double row_height = 50;

// One window with its list: the records, the runtime and its first render.
struct Window {
    explicit Window(std::size_t records) : host(records) {}
    ListHost host;
    runtime::UiExecutor executor;
    reactive::VirtualDom dom{executor, reactive::component(list_window, HostProps{&host})};

    // Runs what is ready and renders what is dirty into a batch, as the shell does after an event.
    std::size_t render(reactive::EditBatchWriter& writer) {
        dom.run_ready_work();
        dom.render_immediate(writer);
        return writer.op_count();
    }

    std::uint32_t element(std::string_view class_prefix) const {
        const reactive::MountedNode* found = dom.root() ? find_by_class(*dom.root(), class_prefix) : nullptr;
        if (!found) throw std::runtime_error("the list has no element of class " + std::string(class_prefix));
        return found->id;
    }
    void dispatch(std::uint32_t id, const char* name, std::any data) {
        reactive::Event event(name, std::move(data), false);
        dom.handle_event(name, event, id);
    }
    // A scroll event of the list's scroll element at `top`.
    void scroll_to(double top) {
        reactive::ScrollData scroll;
        scroll.scroll_top = top;
        scroll.client_height = viewport_height;
        scroll.client_width = 800;
        scroll.scroll_height = 1e7;
        dispatch(element("cue-list "), "scroll", scroll);
    }
};

// A window whose list has rendered once and measured its probe row and viewport.
std::unique_ptr<Window> measured_window(std::size_t records) {
    auto window = std::make_unique<Window>(records);
    reactive::EditBatchWriter first;
    window->dom.rebuild_into_root(first);
    reactive::ResizeData probe;
    probe.border_box_size = std::pair{760.0, row_height};
    probe.content_box_size = std::pair{760.0, row_height};
    probe.content_rect = {0, 0, 760, row_height};
    window->dispatch(window->element("cue-list-probe"), "resize", probe);
    window->scroll_to(0);
    reactive::EditBatchWriter settle;
    window->render(settle);
    return window;
}

// Window start `start` (a multiple of 10) from a scroll offset: the first visible row sits the
// overscan below it.
double offset_for_start(std::size_t start) {
    const double pitch = row_pitch(row_height);
    const auto overscan = shared_ui::components::overscan_rows(pitch);
    return static_cast<double>(start + overscan) * pitch + 1;
}

// Scrolls the list to each window start in turn, rendering after each (untimed).
void settle_at(Window& window, std::initializer_list<std::size_t> starts) {
    for (std::size_t start : starts) {
        window.scroll_to(offset_for_start(start));
        reactive::EditBatchWriter settle;
        window.render(settle);
    }
}

// Runs `change` and the render that follows it each iteration (both timed); reports the rows
// rendered and edits written per iteration.
template <class Change>
void measure(benchmark::State& state, Window& window, double goal_ms, Change change) {
    std::size_t rows = 0;
    std::size_t ops = 0;
    std::size_t bytes = 0;
    std::size_t elements = 0;
    std::int64_t i = 0;
    for (auto _ : state) {
        const std::size_t before = CountedRows::renders;
        change(i++);
        reactive::EditBatchWriter writer;
        ops += window.render(writer);
        rows += CountedRows::renders - before;
        bytes += writer.bytes().size();
        benchmark::DoNotOptimize(writer.bytes().data());
        state.PauseTiming();
        if (auto edits = reactive::decode_edit_batch(writer.bytes()))
            elements += static_cast<std::size_t>(std::count_if(edits->begin(), edits->end(), [](const reactive::Edit& e) {
                return e.op == reactive::EditOp::create_element;
            }));
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(std::max<std::int64_t>(i, 1));
    state.counters["rows_rendered"] = static_cast<double>(rows) / n;
    state.counters["edit_ops"] = static_cast<double>(ops) / n;
    state.counters["batch_bytes"] = static_cast<double>(bytes) / n;
    state.counters["elements_made"] = static_cast<double>(elements) / n;
    if (goal_ms > 0) state.counters["goal_ms"] = goal_ms;
}

void BM_FirstRender(benchmark::State& state) {
    const auto records = static_cast<std::size_t>(state.range(0));
    std::size_t rows = 0;
    std::size_t ops = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>(records);
        const std::size_t before = CountedRows::renders;
        state.ResumeTiming();
        reactive::EditBatchWriter writer;
        window->dom.rebuild_into_root(writer);
        window->dom.run_ready_work();
        benchmark::DoNotOptimize(writer.bytes().data());
        state.PauseTiming();
        rows = CountedRows::renders - before;
        ops = writer.op_count();
        bytes = writer.bytes().size();
        window.reset();
        state.ResumeTiming();
    }
    const auto window = render_window(0, records, 0, 0);
    state.counters["window_rows"] = static_cast<double>(window.end - window.start);
    state.counters["rows_rendered"] = static_cast<double>(rows);
    state.counters["edit_ops"] = static_cast<double>(ops);
    state.counters["batch_bytes"] = static_cast<double>(bytes);
    state.counters["goal_ms"] = 5;
}
BENCHMARK(BM_FirstRender)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OneRowChange(benchmark::State& state) {
    auto window = measured_window(static_cast<std::size_t>(state.range(0)));
    // Records 0..55 are rendered; change one of the visible ones.
    measure(state, *window, 0.2, [&](std::int64_t) { window->host.rename(5); });
}
BENCHMARK(BM_OneRowChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_OneRowChangeWithKeptRows(benchmark::State& state) {
    auto window = measured_window(10000);
    settle_at(*window, {200, 0});
    measure(state, *window, 0.2, [&](std::int64_t) { window->host.rename(5); });
}
BENCHMARK(BM_OneRowChangeWithKeptRows)->Unit(benchmark::kMicrosecond);

void BM_ChangeOutsideWindow(benchmark::State& state) {
    auto window = measured_window(10000);
    measure(state, *window, 0, [&](std::int64_t) { window->host.rename(9000); });
}
BENCHMARK(BM_ChangeOutsideWindow)->Unit(benchmark::kMicrosecond);

void BM_WindowStep(benchmark::State& state) {
    auto window = measured_window(10000);
    settle_at(*window, {1000});
    // Down one step, up one step: every scroll moves the window by 10 rows.
    measure(state, *window, 1, [&](std::int64_t i) { window->scroll_to(offset_for_start(i % 2 == 0 ? 1010 : 1000)); });
}
BENCHMARK(BM_WindowStep)->Unit(benchmark::kMicrosecond);

void BM_FarScrollAndBack(benchmark::State& state) {
    auto window = measured_window(10000);
    settle_at(*window, {1000, 1200, 1000});
    // The windows share no row: each scroll takes every row out and brings the other window's in.
    measure(state, *window, 1, [&](std::int64_t i) { window->scroll_to(offset_for_start(i % 2 == 0 ? 1200 : 1000)); });
}
BENCHMARK(BM_FarScrollAndBack)->Unit(benchmark::kMicrosecond);

void BM_MemoRecompute(benchmark::State& state) {
    auto window = measured_window(10000);
    const std::vector<std::uint8_t> none(10000, 0);
    // An empty list and 10,000 zeros hide the same records: the memos recompute to what they were.
    measure(state, *window, 1, [&](std::int64_t i) {
        window->host.hidden.write(i % 2 == 0 ? none : std::vector<std::uint8_t>{});
    });
}
BENCHMARK(BM_MemoRecompute)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_cue_list
