// The main cue list with 10,000 records in a real WebKitGTK page with the shared style sheets, run
// in the release build under xvfb-run -a (WEBKIT_DISABLE_COMPOSITING_MODE=1), measured as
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
//                                   event came and when the new window was in the page)
// Goal for each: one 16 ms frame at p99 (`goal_p99_ms`). Counters: `p50_ms`, `p99_ms` and
// `cue_rows`, the page's number of `.cue-row` elements after the case (the window's rows and the
// header row).
#include <benchmark/benchmark.h>

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"
#include "cue_list_host.hpp"
#include "reactive/component.hpp"
#include "runtime/executor.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/page_pump.hpp"

using namespace webview_shell;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t records = 10000;
constexpr WindowId window = 1;

Shell* shell = nullptr;
list_bench::ListHost* host = nullptr;
runtime::UiExecutor* ui = nullptr;

bool wait_for_ack(Clock::time_point deadline) { return testing::pump_until_applied(*shell, window, deadline); }

std::optional<std::string> ask(const std::string& script) { return testing::pump_ask(*shell, *ui, window, script); }

bool wait_for_paint() { return testing::pump_until_painted(*shell, *ui, window); }

double cue_rows() {
    auto n = ask("return document.querySelectorAll('.cue-row').length;");
    return n ? std::atof(n->c_str()) : -1;
}

void report(benchmark::State& st, std::vector<double>& ms) {
    st.counters["cue_rows"] = cue_rows();
    st.counters["goal_p99_ms"] = 16;
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    st.counters["p50_ms"] = ms[ms.size() / 2];
    st.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void one_row_change(benchmark::State& st, bool settled) {
    std::vector<double> ms;
    std::size_t i = 0;
    for (auto _ : st) {
        if (settled) {
            st.PauseTiming();
            const bool painted = wait_for_paint();
            st.ResumeTiming();
            if (!painted) {
                st.SkipWithError("the page stopped answering");
                break;
            }
        }
        const auto start = Clock::now();
        // Records 0..9 are on screen at the top of the list.
        host->rename(i++ % 10);
        if (!wait_for_ack(start + 10s)) {
            st.SkipWithError("the page stopped acknowledging");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    report(st, ms);
}

void BM_OneRowChange(benchmark::State& st) { one_row_change(st, false); }
void BM_OneRowChangeOnSettledPage(benchmark::State& st) { one_row_change(st, true); }
BENCHMARK(BM_OneRowChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneRowChangeOnSettledPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scrolls the list down by its visible height (to a tenth of its length from its first twentieth
// or past four fifths: near the top a page's scroll does not move the window, which starts 800 px
// above the first visible row), waits until the rows above the window (the top spacer's
// "--rows") changed, then for the next painted frame. Answers "event applied painted": the
// milliseconds from the scrollTop write to the page's scroll event, to the changed window in the
// page and to the frame painted after it; -1 when the window did not move within a second.
constexpr const char* page_scroll = R"(
const list = document.getElementById('cue-list-scroll');
const spacer = () => list.querySelector('.cue-list-spacer:not(.bottom)');
const before = spacer().getAttribute('style');
let top = list.scrollTop + list.clientHeight;
if (list.scrollTop < list.scrollHeight * 0.05 || top > list.scrollHeight * 0.8) top = list.scrollHeight * 0.1;
let event = -1;
const heard = () => { if (event < 0) event = performance.now() - start; };
list.addEventListener('scroll', heard, { passive: true });
const start = performance.now();
list.scrollTop = top;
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
return `${event} ${applied} ${performance.now() - start}`;
)";

struct ScrollTimes {
    double event = -1;
    double applied = -1;
    double painted = -1;
};

std::optional<ScrollTimes> scroll_one_page() {
    auto answer = ask(page_scroll);
    if (!answer) return std::nullopt;
    ScrollTimes t;
    // The answer is a JSON string: the three numbers inside its quotes.
    if (std::sscanf(answer->c_str(), "\"%lf %lf %lf\"", &t.event, &t.applied, &t.painted) != 3) return std::nullopt;
    return t;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    }
    (void)wait_for_ack(Clock::now() + 10s);
    // Where the time goes: the page's own scroll event, then the window's batch in the page.
    st.counters["event_p50_ms"] = median(event_ms);
    st.counters["applied_p50_ms"] = median(applied_ms);
    report(st, ms);
}
BENCHMARK(BM_PageScroll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    webview_shell::AssetTable& table = webview_shell::embedded_assets();
    for (const shared_ui::Asset& asset : shared_ui::embedded_asset_list())
        table.add(std::string(asset.served_name), asset.bytes);
    runtime::UiExecutor executor;
    ui = &executor;
    list_bench::ListHost list_host(records);
    host = &list_host;
    ShellConfig config;
    config.data_directory = std::filesystem::temp_directory_path() / ("tolvane-list-bench-" + std::to_string(getpid()));
    config.window_attributes.title = "cue list";
    config.window_attributes.inner_size = std::pair{800, 700};
    config.menu_setting = MenuSetting::given(nullptr);
    config.custom_head = shared_ui::app_head_html();
    int code = run_shell(executor, reactive::component(list_bench::list_window, list_bench::HostProps{&list_host}),
                         config, [&](Shell& s, GtkWindowingHost& windowing) {
                             shell = &s;
                             testing::run_pumped_then_quit(windowing, [] {
                                 // The list must have measured itself and show its window before
                                 // timing starts.
                                 const auto deadline = Clock::now() + 30s;
                                 if (testing::pump_until_first_render(*shell, window, deadline) &&
                                     ask("document.body.className = 'light'; return null;") &&
                                     testing::pump_until_count_settled(*shell, *ui, window, ".cue-row", deadline))
                                     benchmark::RunSpecifiedBenchmarks();
                                 else
                                     std::fprintf(stderr, "the list never settled in the page\n");
                             });
                         });
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(*config.data_directory, ignored);
    return code;
}
