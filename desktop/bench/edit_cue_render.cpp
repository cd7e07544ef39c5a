// The Edit Cue window's UI-thread work per change, over a real store of 10,000 cues whose first
// cue has 200 tracks; the window shows that cue. Each pass is timed from the change to the end of
// the renders it causes, and the counters give the 50th and 99th percentile in ms (`p50_ms`,
// `p99_ms`) and the edit ops of the Edit Cue window's batch per pass (`edit_ops`).
//   BM_EditCueNameKeystroke  one keystroke in the cue name field: an "input" event dispatched to
//                            the field, then the ready work and renders of both windows, each on
//                            its own VirtualDom: the main window's cue list and the Edit Cue
//                            window (goal: p99 under 2 ms, only the changed nodes written;
//                            `main_edit_ops` is the list's batch)
//   BM_EditCueSelectTrack    another of the 200 tracks selected, then the window's render (goal:
//                            p99 under 4 ms)
// EDIT_CUE_OPS=1 prints the ops of each benchmark's last pass.
#include <benchmark/benchmark.h>

#include <any>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "components/cue_list/cue_list.hpp"
#include "components/tooltip/tooltip.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/row_playback.hpp"
#include "reactive/component.hpp"
#include "reactive/edits.hpp"
#include "reactive/event.hpp"
#include "reactive/event_data.hpp"
#include "reactive/event_kind.hpp"
#include "reactive/hooks.hpp"
#include "reactive/virtual_dom.hpp"
#include "runtime/clock.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/windows/edit_cue/edit_cue_state.hpp"
#include "ui/windows/edit_cue/edit_cue_window.hpp"

#include "../../shared-ui/tests/support/fed_page.hpp"
#include "../tests/support/fake_shell.hpp"
#include "support/main_list_mount.hpp"
#include "../../core/bench/percentiles.hpp"
#include "support/numbered_cue.hpp"

namespace bench_edit_cue_render {

namespace {

namespace state = tolvane::engine::state;
namespace edit_cue = tolvane::ui::windows::edit_cue;
using tolvane::engine::Cue;
using tolvane::engine::Track;
using tolvane::ui::components::rows::CueRows;
using Clock = std::chrono::steady_clock;
using tolvane::bench::percentile;

constexpr int cues = 10000;
constexpr int tracks = 200;

state::GlobalStore show() {
    state::GlobalStore initial;
    for (int c = 0; c < cues; ++c) {
        Cue cue = bench_desk::numbered_cue(c);
        if (c == 0) {
            for (int t = 0; t < tracks; ++t) {
                Track track;
                track.id = cue.id + "-t" + std::to_string(t);
                track.name = "Track " + std::to_string(t);
                track.kind = tolvane::engine::ControlTrack{};
                cue.tracks.push_back(std::move(track));
            }
        }
        initial.project.cues.push_back(std::move(cue));
    }
    return initial;
}


// The Edit Cue window of the first cue on its own VirtualDom, with the shell and page doubles a
// window's root finds as its root contexts.
struct EditCueWindow {
    test_support::FakeLoop loop;
    std::shared_ptr<webview_shell::DesktopService> desktop = test_support::fake_desktop(loop);
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    reactive::VirtualDom dom;

    EditCueWindow(runtime::UiExecutor& executor, state::AppStore& store)
        : dom(executor, reactive::component(edit_cue::edit_cue_window_root,
                                            tolvane::ui::windows::CueWindowProps{"cue-0", &store, nullptr})) {
        dom.provide_root_context<webview_shell::DesktopHandle>(desktop);
        dom.provide_root_context<reactive::DocumentHandle>(page);
        reactive::EditBatchWriter first;
        dom.rebuild_into_root(first);
        settle(dom);
    }

    const edit_cue::EditCueState* window_state() {
        const auto& scopes = dom.root_scope().children();
        if (scopes.empty()) return nullptr;
        const auto* parts = scopes.front()->find_context<edit_cue::EditCueProps>();
        return parts ? &parts->state : nullptr;
    }

    static void settle(reactive::VirtualDom& dom) {
        for (int i = 0; i < 3; ++i) {
            dom.run_ready_work();
            reactive::EditBatchWriter writer;
            dom.render_immediate(writer);
        }
    }
};

bool has_class(const reactive::MountedNode& node, std::string_view cls) {
    for (const auto& attribute : node.attributes) {
        if (attribute.name != "class") continue;
        const auto value = attribute.page_value();
        return value && value->find(cls) != std::string::npos;
    }
    return false;
}

// The first element under `node`, in document order, with `tag` (and `cls`, when given).
const reactive::MountedNode* find_element(const reactive::MountedNode& node, std::string_view tag,
                                          std::string_view cls = {}) {
    if (node.kind == reactive::MountedNode::Kind::element && node.tag == tag && (cls.empty() || has_class(node, cls)))
        return &node;
    for (const auto& child : node.children) {
        if (const auto* found = find_element(*child, tag, cls)) return found;
    }
    return nullptr;
}

void report(benchmark::State& bench, const std::vector<double>& ms, std::size_t edit_ops) {
    bench.counters["p50_ms"] = percentile(ms, 50);
    bench.counters["p99_ms"] = percentile(ms, 99);
    bench.counters["edit_ops"] = ms.empty() ? 0.0 : static_cast<double>(edit_ops) / static_cast<double>(ms.size());
}

void print_ops(const char* what, const std::vector<std::uint8_t>& batch) {
    if (std::getenv("EDIT_CUE_OPS") == nullptr) return;
    const auto edits = reactive::decode_edit_batch(batch);
    if (!edits) return;
    std::fprintf(stderr, "%s:\n", what);
    for (const auto& edit : *edits) std::fprintf(stderr, "  %s\n", reactive::describe(edit).c_str());
}

// The show on a clock of the benchmark's own, with the UI executor that clock drives.
struct ShowOnManualClock {
    static state::Services on(runtime::Clock& clock) {
        state::Services services;
        services.clock = &clock;
        return services;
    }
    runtime::ManualClock clock;
    runtime::UiExecutor executor{clock};
    state::AppStore store{show(), on(clock)};
};

double elapsed_ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_EditCueNameKeystroke(benchmark::State& bench) {
    ShowOnManualClock desk;
    runtime::UiExecutor& executor = desk.executor;
    state::AppStore& store = desk.store;
    reactive::VirtualDom list(executor, reactive::component(bench_desk::main_list<CueRows>, bench_desk::MainListProps{&store}));
    reactive::EditBatchWriter first;
    list.rebuild_into_root(first);
    EditCueWindow window(executor, store);
    EditCueWindow::settle(list);

    const auto* label = window.dom.root() ? find_element(*window.dom.root(), "div", "inset-label") : nullptr;
    const auto* field = label ? find_element(*label, "input") : nullptr;
    if (field == nullptr) {
        bench.SkipWithError("the window shows no cue name field");
        return;
    }
    const std::uint32_t field_id = field->id;

    std::vector<double> ms;
    std::size_t ops = 0;
    std::size_t main_ops = 0;
    std::string name = "Cue 0";
    std::vector<std::uint8_t> last_edit_batch;
    std::vector<std::uint8_t> last_list_batch;
    for (auto _ : bench) {
        // Another letter typed, kept short so every pass costs the same.
        name.back() = static_cast<char>('a' + ms.size() % 26);
        const auto start = Clock::now();
        reactive::Event input("input", std::any(reactive::FormData{name, {}, std::nullopt}),
                              reactive::event_bubbles("input"));
        window.dom.handle_event("input", input, field_id);
        window.dom.run_ready_work();
        list.run_ready_work();
        reactive::EditBatchWriter edit_batch;
        window.dom.render_immediate(edit_batch);
        reactive::EditBatchWriter list_batch;
        list.render_immediate(list_batch);
        ms.push_back(elapsed_ms(start));
        ops += edit_batch.op_count();
        main_ops += list_batch.op_count();
        last_edit_batch = edit_batch.take();
        last_list_batch = list_batch.take();
    }
    print_ops("keystroke, Edit Cue window", last_edit_batch);
    print_ops("keystroke, main list", last_list_batch);
    if (store.peek().project.cues.front().name != name) {
        bench.SkipWithError("the keystroke did not reach the cue's name");
        return;
    }
    report(bench, ms, ops);
    bench.counters["main_edit_ops"] = ms.empty() ? 0.0 : static_cast<double>(main_ops) / static_cast<double>(ms.size());
}
BENCHMARK(BM_EditCueNameKeystroke)->Unit(benchmark::kMicrosecond);

void BM_EditCueSelectTrack(benchmark::State& bench) {
    ShowOnManualClock desk;
    runtime::UiExecutor& executor = desk.executor;
    state::AppStore& store = desk.store;
    EditCueWindow window(executor, store);
    const auto* signals = window.window_state();
    if (signals == nullptr) {
        bench.SkipWithError("the window offers no state");
        return;
    }
    std::vector<double> ms;
    std::size_t ops = 0;
    std::uint64_t selected = 0;
    std::vector<std::uint8_t> last_batch;
    for (auto _ : bench) {
        selected = (selected + 1) % tracks;
        const auto start = Clock::now();
        signals->selected_track.write(selected);
        window.dom.run_ready_work();
        reactive::EditBatchWriter batch;
        window.dom.render_immediate(batch);
        ms.push_back(elapsed_ms(start));
        ops += batch.op_count();
        last_batch = batch.take();
    }
    print_ops("track selection, Edit Cue window", last_batch);
    report(bench, ms, ops);
}
BENCHMARK(BM_EditCueSelectTrack)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_edit_cue_render
