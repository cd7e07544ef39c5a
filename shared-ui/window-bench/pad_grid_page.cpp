// The pad grid in a real WebKitGTK page with the shared style sheets: 64 pages of 4 x 4 pads of
// the row fixture's records (with group badges and waveforms), run in the release build under
// xvfb-run -a:
//   BM_PageChange                  the next page asked for, until the window has rendered it and
//                                  the page acknowledged the batch; back to back
//   BM_PageChangeOnSettledPage     the same from a page that has painted the previous change (the
//                                  wait for that paint is not timed): the latency of one change
//     goal: one 16 ms frame at p99 (`goal_p99_ms`); counters `p50_ms`, `p99_ms`,
//     `renders_per_change` (pads rendered per change) and `pads` (the page's pads afterwards)
//   BM_PadsPlaying/16              the 16 pads of the first page play for 10 s; /0 is the same
//                                  10 s with nothing playing, the window's floor
//     counters: `renders_while_playing`, pad renders in the 10 s beyond the start and the stop
//     (goal 0: the fill advances in the page, not by renders); `ui_busy_percent`, the UI thread's
//     CPU time over the 10 s (goal under 2); `start_renders` and `stop_renders`; `page_fill`, the
//     smallest fill the page's animation gave a playing pad at the end (about 10 s of 120 s: the
//     fill did advance)
// Without compositing (as the desk draws without a GPU) the UI process itself takes in and draws
// every repaint of the page, so `ui_busy_percent` is mostly WebKit's cost per repaint: a playing
// pad repaints each time the page's animation moves its fill by a step, not when it renders. With
// compositing forced on (WEBKIT_FORCE_COMPOSITING_MODE=1) the UI thread draws far less, and the
// web process composites every frame through software GL.
#include <benchmark/benchmark.h>

#include <glib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/pad_grid/pad_grid.hpp"
#include "components/tooltip/tooltip.hpp"
#include "page_bench.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "reactive/hooks.hpp"
#include "reactive/store.hpp"
#include "row_playback/row_playback.hpp"
#include "runtime/executor.hpp"
#include "support/row_fixture.hpp"

using namespace page_bench;
using namespace std::chrono_literals;

namespace {

namespace ui = shared_ui::components;
using shared_ui::testing::FixtureRecord;

constexpr std::size_t columns = 4;
constexpr std::size_t rows = 4;
constexpr std::size_t per_page = columns * rows;
constexpr std::size_t pages = 64;
constexpr auto play_time = 10s;
constexpr std::uint64_t cue_seconds = 120;

// The fixture's pads; a pad reads its row's name once per render, which is what is counted.
struct CountedPads : shared_ui::testing::FixturePads {
    static inline std::size_t renders = 0;
    static std::string_view name(const Record& r) {
        ++renders;
        return r.name;
    }
};
static_assert(ui::PadTraits<CountedPads>);

struct PadHost {
    explicit PadHost(std::size_t count) : records(make_records(count)) {
        for (std::size_t i = 0; i < count; ++i) indices.push_back(i);
        for (std::uint64_t c = 0; c < 8; ++c) groups.push_back({"group-" + std::to_string(c), "Group", c});
    }

    reactive::Store<std::vector<FixtureRecord>> records;
    std::vector<std::size_t> indices;
    std::vector<ui::GroupEntry> groups;
    reactive::Signal<std::size_t> page{std::size_t{0}};
    std::shared_ptr<shared_ui::testing::FixturePlayback> playback =
        std::make_shared<shared_ui::testing::FixturePlayback>();

    // Records [first, first + count) start playing now, as the desk's playback answers a GO.
    void play(std::size_t first, std::size_t count) {
        const auto now_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        const core::Duration length = core::Duration::from_secs(cue_seconds);
        playback->state.update([&](shared_ui::testing::FixturePlaybackState& s) {
            for (std::size_t i = first; i < first + count; ++i) {
                shared_ui::testing::FixturePlay play;
                play.fill = {static_cast<std::uint64_t>(now_ms), length.as_millis()};
                play.remaining = length;
                play.length = length;
                s.playing["cue-" + std::to_string(i)] = play;
            }
        });
    }
    void stop_all() {
        playback->state.update([](shared_ui::testing::FixturePlaybackState& s) { s.playing.clear(); });
    }

private:
    // The fixture's records with a group each and a 256-point waveform.
    static std::vector<FixtureRecord> make_records(std::size_t count) {
        std::vector<FixtureRecord> out = shared_ui::testing::fixture_records(count);
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i].group = "group-" + std::to_string(i % 9);  // every ninth matches no group
            out[i].peaks.reserve(256);
            for (int p = 0; p < 256; ++p)
                out[i].peaks.push_back(static_cast<float>(0.5 + 0.45 * std::sin((p + static_cast<int>(i)) * 0.1)));
        }
        return out;
    }
};

struct HostProps {
    PadHost* host;
    bool operator==(const HostProps&) const = default;
};

// The pad grid as the desk's pad view mounts it: paged, 4 x 4, filling the window.
reactive::Element pad_window(const HostProps& props) {
    PadHost& host = *props.host;
    reactive::use_hook([&] {
        reactive::provide_context(shared_ui::RowPlaybackHandle(host.playback));
        reactive::provide_context(ui::TooltipStore());
        return 0;
    });
    // No handlers: the empty ones are the same on every render, as an owner's are.
    ui::PadGridProps<CountedPads> grid{.items = host.records.lens()};
    grid.indices = host.indices;
    grid.groups = host.groups;
    grid.page = host.page.read();
    grid.columns = columns;
    grid.rows = rows;
    return reactive::el("div")
        .attr("style", "display:flex;flex-direction:column;height:100vh;box-sizing:border-box")
        .child(reactive::component(ui::pad_grid<CountedPads>, std::move(grid)))
        .build();
}

PadHost* host = nullptr;

double pads_in_page() { return page_count(".pad:not(.empty)"); }

// The page at rest: rendered, acknowledged and painted, twice over (the pads' measurements
// answer after the first paint).
bool settle() {
    const auto deadline = Clock::now() + 10s;
    for (int i = 0; i < 2; ++i)
        if (!wait_for_ack(deadline) || !wait_for_paint()) return false;
    return wait_for_ack(deadline);
}

void page_change(benchmark::State& st, bool settled) {
    host->page.set_if_different(0);
    if (!settle()) {
        st.SkipWithError("the page stopped answering");
        return;
    }
    std::size_t next = 0;
    const std::size_t renders_before = CountedPads::renders;
    std::vector<double> ms = time_steps(st, settled, [&] {
        next = (next + 1) % pages;
        host->page.write(next);
    }).ms;
    st.counters["renders_per_change"] =
        ms.empty() ? 0 : static_cast<double>(CountedPads::renders - renders_before) / static_cast<double>(ms.size());
    st.counters["pads"] = pads_in_page();
    report_percentiles(st, ms);
}

void BM_PageChange(benchmark::State& st) { page_change(st, false); }
void BM_PageChangeOnSettledPage(benchmark::State& st) { page_change(st, true); }
BENCHMARK(BM_PageChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageChangeOnSettledPage)->Unit(benchmark::kMillisecond)->UseRealTime();

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Pumps the main loop for `span`, as the shell's own loop would run it.
void run_loop_for(Clock::duration span) {
    const auto end = Clock::now() + span;
    // A wake-up every second, so the loop notices the end even when nothing else happens.
    const guint tick = g_timeout_add(
        1000, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (Clock::now() < end) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
}

// The smallest fill the page's animation gave a playing pad (its "--fill", or where the clip path
// of the edge beside its waveform's clip cuts it); -1 when one has none.
double smallest_page_fill() {
    auto answer = ask(R"(
let least = -1;
for (const pad of document.querySelectorAll('.pad.playing')) {
  const edge = pad.querySelector(':scope > .row-wave-edge');
  const cut = edge && /inset\(\S+ ([\d.]+)px/.exec(edge.style.clipPath);
  const fill = edge ? (parseFloat(edge.style.left) + parseFloat(edge.style.width) - (cut ? parseFloat(cut[1]) : 0)) / pad.clientWidth
                    : parseFloat(pad.style.getPropertyValue('--fill'));
  if (!Number.isFinite(fill)) return -1;
  least = least < 0 ? fill : Math.min(least, fill);
}
return least;)");
    return answer ? std::atof(answer->c_str()) : -1;
}

void BM_PadsPlaying(benchmark::State& st) {
    const auto playing = static_cast<std::size_t>(st.range(0));
    host->stop_all();
    host->page.set_if_different(0);
    if (!settle()) {
        st.SkipWithError("the page stopped answering");
        return;
    }
    for (auto _ : st) {
        std::size_t mark = CountedPads::renders;
        host->play(0, playing);
        if (!settle()) {
            st.SkipWithError("the page stopped answering");
            break;
        }
        const std::size_t start_renders = CountedPads::renders - mark;

        mark = CountedPads::renders;
        const double cpu_before = thread_cpu_seconds();
        const auto began = Clock::now();
        run_loop_for(play_time);
        const double wall = std::chrono::duration<double>(Clock::now() - began).count();
        const double cpu = thread_cpu_seconds() - cpu_before;
        const std::size_t renders_while_playing = CountedPads::renders - mark;
        st.SetIterationTime(wall);

        st.counters["page_fill"] = playing > 0 ? smallest_page_fill() : 0;
        mark = CountedPads::renders;
        host->stop_all();
        if (!settle()) {
            st.SkipWithError("the page stopped answering");
            break;
        }
        st.counters["start_renders"] = static_cast<double>(start_renders);
        st.counters["stop_renders"] = static_cast<double>(CountedPads::renders - mark);
        st.counters["renders_while_playing"] = static_cast<double>(renders_while_playing);
        st.counters["ui_busy_percent"] = 100 * cpu / wall;
        st.counters["goal_busy_percent"] = 2;
    }
}
BENCHMARK(BM_PadsPlaying)->Arg(per_page)->Arg(0)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    runtime::UiExecutor executor;
    PadHost pad_host(pages * per_page);
    host = &pad_host;
    const int code = run_page_benchmarks(executor, reactive::component(pad_window, HostProps{&pad_host}),
                                         PageOptions{"pad grid", {800, 700}, "tolvane-pad-bench"}, settle);
    benchmark::Shutdown();
    return code;
}
