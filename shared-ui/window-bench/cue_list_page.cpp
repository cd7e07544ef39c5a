// The main cue list with 10,000 records in a real WebKitGTK page with the shared style sheets, run
// in the release build under xvfb-run -a, measured as
// bench_webview_shell_edit_roundtrip measures edit batches:
//   BM_OneRowChange                 a shown record renamed, until the window has rendered it and
//                                   the page acknowledged the batch; back to back, so each change
//                                   also waits for the page to paint the one before
//   BM_OneRowChangeOnSettledPage    the same from a page that has painted the previous change (the
//                                   wait for that paint is not timed): the latency of one change
//   BM_PageScroll                   the list scrolled by its own height from a page script, until
//                                   the list has re-rendered its window into the page and a frame
//                                   has been painted (timed in the page, from the scrollTop write;
//                                   `event_p50_ms` and `applied_p50_ms` say when the page's scroll
//                                   event came and when the new window was in the page;
//                                   `first_frame_*` when the frame that shows the scroll itself was
//                                   painted, drawn from the rows the window already held, and
//                                   `uncovered` how many of those frames lacked rows in view: the
//                                   jumps back to a tenth of the list, one in about 250 scrolls)
// Goal for each: one 16 ms frame at p99 (`goal_p99_ms`). Counters: `p50_ms`, `p99_ms` and
// `cue_rows`, the page's number of `.cue-row` elements after the case (the window's rows and the
// header row).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cue_list_host.hpp"
#include "page_bench.hpp"
#include "runtime/executor.hpp"

using namespace page_bench;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t records = 10000;

list_bench::ListHost* host = nullptr;

double cue_rows() { return page_count(".cue-row"); }

void report(benchmark::State& st, std::vector<double>& ms) {
    st.counters["cue_rows"] = cue_rows();
    report_percentiles(st, ms);
}

void one_row_change(benchmark::State& st, bool settled) {
    std::size_t i = 0;
    // Records 0..9 are on screen at the top of the list.
    std::vector<double> ms = time_steps(st, settled, [&] { host->rename(i++ % 10); }).ms;
    report(st, ms);
}

void BM_OneRowChange(benchmark::State& st) { one_row_change(st, false); }
void BM_OneRowChangeOnSettledPage(benchmark::State& st) { one_row_change(st, true); }
BENCHMARK(BM_OneRowChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneRowChangeOnSettledPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scrolls the list down by its visible height (to a tenth of its length from its first twentieth
// or past four fifths: near the top a page's scroll does not move the window, which starts 800 px
// above the first visible row), waits until the rows above the window (the top spacer's
// "--rows") changed, then for the next painted frame. Answers "event applied painted frame
// covered": the milliseconds from the scrollTop write to the page's scroll event, to the changed
// window in the page, to the frame painted after it and to the first frame painted after the
// write (the scroll itself, before the new window came), and 1 when the rows of the old window
// reached over the whole scrolled-to view (else 0); -1 when the window did not move within a second.
constexpr const char* page_scroll = R"(
const list = document.getElementById('cue-list-scroll');
const spacer = () => list.querySelector('.cue-list-spacer:not(.bottom)');
const before = spacer().getAttribute('style');
let top = list.scrollTop + list.clientHeight;
if (list.scrollTop < list.scrollHeight * 0.05 || top > list.scrollHeight * 0.8) top = list.scrollHeight * 0.1;
let event = -1;
const heard = () => { if (event < 0) event = performance.now() - start; };
list.addEventListener('scroll', heard, { passive: true });
const bottom = list.querySelector('.cue-list-spacer.bottom');
const covered = spacer().offsetTop + spacer().offsetHeight <= top && bottom.offsetTop >= top + list.clientHeight;
let frame = -1;
const start = performance.now();
list.scrollTop = top;
requestAnimationFrame(() => setTimeout(() => { frame = performance.now() - start; }, 0));
const moved = await new Promise((done) => {
  const observer = new MutationObserver(() => {
    if (spacer().getAttribute('style') !== before) { observer.disconnect(); done(true); }
  });
  observer.observe(list, { attributes: true, childList: true, subtree: true });
  setTimeout(() => { observer.disconnect(); done(false); }, 1000);
});
list.removeEventListener('scroll', heard);
if (!moved) return "-1";
const applied = performance.now() - start;
await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
return `${event} ${applied} ${performance.now() - start} ${frame} ${covered ? 1 : 0}`;
)";

struct ScrollTimes {
    double event = -1;
    double applied = -1;
    double painted = -1;
    double first_frame = -1;
    bool covered = false;
};

std::optional<ScrollTimes> scroll_one_page() {
    auto answer = ask(page_scroll);
    if (!answer) return std::nullopt;
    ScrollTimes t;
    // The answer is a JSON string: the five numbers inside its quotes.
    int covered = 0;
    if (std::sscanf(answer->c_str(), "\"%lf %lf %lf %lf %d\"", &t.event, &t.applied, &t.painted, &t.first_frame,
                    &covered) != 5)
        return std::nullopt;
    t.covered = covered == 1;
    return t;
}

void BM_PageScroll(benchmark::State& st) {
    // Into the list first, untimed.
    if (!scroll_one_page()) {
        st.SkipWithError("the list did not follow the scroll");
        return;
    }
    std::vector<double> ms;
    std::vector<double> event_ms;
    std::vector<double> applied_ms;
    std::vector<double> first_frame_ms;
    int uncovered = 0;
    for (auto _ : st) {
        if (!wait_for_paint() || !wait_for_ack(Clock::now() + 10s)) {
            st.SkipWithError("the page stopped answering");
            break;
        }
        auto times = scroll_one_page();
        if (!times) {
            st.SkipWithError("the list did not follow the scroll");
            break;
        }
        st.SetIterationTime(times->painted / 1000);
        ms.push_back(times->painted);
        event_ms.push_back(times->event);
        applied_ms.push_back(times->applied);
        first_frame_ms.push_back(times->first_frame);
        if (!times->covered) ++uncovered;
    }
    (void)wait_for_ack(Clock::now() + 10s);
    // Where the time goes: the page's own scroll event, then the window's batch in the page.
    st.counters["event_p50_ms"] = percentile(event_ms, 50);
    st.counters["applied_p50_ms"] = percentile(applied_ms, 50);
    // The scroll's own frame, painted from the rows the window already held (its overscan reaches
    // past a page); the frame that shows the moved window comes after it, about one refresh later.
    tolvane::bench::count_percentiles(st, first_frame_ms, "first_frame_");
    st.counters["uncovered"] = uncovered;
    report(st, ms);
}
BENCHMARK(BM_PageScroll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);

// Waits until the list has measured itself and shows its window: the page's row count stays the
// same across two painted frames and the batches are acknowledged.
bool list_settled() {
    const auto deadline = Clock::now() + 30s;
    double last = -1;
    while (Clock::now() < deadline) {
        if (!wait_for_ack(deadline) || !wait_for_paint()) return false;
        const double rows = cue_rows();
        if (rows > 1 && rows == last) return true;
        last = rows;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    runtime::UiExecutor executor;
    list_bench::ListHost list_host(records);
    host = &list_host;
    const int code =
        run_page_benchmarks(executor, reactive::component(list_bench::list_window, list_bench::HostProps{&list_host}),
                            PageOptions{"cue list", {800, 700}, "tolvane-list-bench"}, list_settled);
    benchmark::Shutdown();
    return code;
}
