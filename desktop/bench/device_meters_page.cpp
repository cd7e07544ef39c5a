// The device meters (`device_meters` with faders and meters, as the top bar's output-volume popup
// shows them) over a real store of 8 devices of 16 channels and 16 outputs, in a real WebKitGTK
// page with the shared style sheets. Run it in the release build under xvfb-run -a
// (WEBKIT_DISABLE_COMPOSITING_MODE=1):
//   BM_MeterListToPage               a new meter list with every channel's values changed, written
//                                    into the store as the level meters write it at their tick,
//                                    until the window has rendered it and the page acknowledged the
//                                    batch; back to back, so each may also wait for the page to
//                                    paint the one before
//   BM_MeterListToPageOnSettledPage  the same from a page that has painted the previous list (that
//                                    wait is not timed): the latency of one tick
// Goals: one 16 ms frame at p99 (`goal_p99_ms`), and under 5 % of the UI thread at the 20 Hz tick
// (`ui_share_20hz_pct`: the mean render share, until the batch was handed to the edit socket,
// times 20 a second). Counters: `p50_ms`, `p99_ms`, `render_p50_ms`, `render_p99_ms`,
// `meter_channels` (the page's `.meter-channel` elements after the case).
#include <benchmark/benchmark.h>

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "process/startup.hpp"
#include "reactive/component.hpp"
#include "runtime/executor.hpp"
#include "ui/components/device_meters/device_meters.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/page_pump.hpp"

#include "support/meter_show.hpp"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

namespace state = tolvane::engine::state;
namespace dm = tolvane::ui::components::device_meters;

constexpr webview_shell::WindowId window = 1;
using bench_meters::meter_views;

webview_shell::Shell* shell = nullptr;
runtime::UiExecutor* ui = nullptr;
state::AppStore* store = nullptr;

std::optional<std::string> ask(const std::string& script) {
    return webview_shell::testing::pump_ask(*shell, *ui, window, script);
}

void meter_list_to_page(benchmark::State& st, bool settled) {
    std::vector<double> ms;
    std::vector<double> render_ms;
    std::size_t step = 0;
    const auto views = store->field(&state::GlobalStore::meter_views, state::StoreField::meter_views);
    for (auto _ : st) {
        if (settled) {
            st.PauseTiming();
            const bool painted = webview_shell::testing::pump_until_painted(*shell, *ui, window);
            st.ResumeTiming();
            if (!painted) {
                st.SkipWithError("the page stopped answering");
                break;
            }
        }
        auto next = meter_views(0.2f + 0.6f * static_cast<float>(step++ % 50) / 50.0f);
        const auto start = Clock::now();
        views.write(std::move(next));
        while (shell->dom(window)->has_dirty() && Clock::now() < start + 10s) g_main_context_iteration(nullptr, TRUE);
        const auto rendered = Clock::now();
        if (!webview_shell::testing::pump_until_applied(*shell, window, start + 10s)) {
            st.SkipWithError("the page stopped acknowledging");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        render_ms.push_back(std::chrono::duration<double, std::milli>(rendered - start).count());
    }
    const auto count = ask("return document.querySelectorAll('.meter-channel').length;");
    st.counters["meter_channels"] = count ? std::atof(count->c_str()) : -1;
    st.counters["goal_p99_ms"] = 16;
    st.counters["goal_ui_share_20hz_pct"] = 5;
    if (ms.empty()) return;
    double render_total = 0;
    for (double r : render_ms) render_total += r;
    st.counters["ui_share_20hz_pct"] = render_total / static_cast<double>(render_ms.size()) * 20.0 / 1000.0 * 100.0;
    const auto percentile = [](std::vector<double>& v, std::size_t p) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, v.size() * p / 100)];
    };
    st.counters["p50_ms"] = percentile(ms, 50);
    st.counters["p99_ms"] = percentile(ms, 99);
    st.counters["render_p50_ms"] = percentile(render_ms, 50);
    st.counters["render_p99_ms"] = percentile(render_ms, 99);
}

void BM_MeterListToPage(benchmark::State& st) { meter_list_to_page(st, false); }
void BM_MeterListToPageOnSettledPage(benchmark::State& st) { meter_list_to_page(st, true); }
BENCHMARK(BM_MeterListToPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
BENCHMARK(BM_MeterListToPageOnSettledPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    runtime::UiExecutor executor;
    ui = &executor;
    state::AppStore app_store(bench_meters::meter_show(), state::Services{});
    store = &app_store;
    auto config = tolvane::startup::main_window_config(false, "bench");
    config.data_directory =
        std::filesystem::temp_directory_path() / ("tolvane-device-meters-bench-" + std::to_string(getpid()));
    auto attributes = config.window_attributes;
    attributes.visible = true;
    config.set_window_attributes(std::move(attributes));
    const int code = webview_shell::run_shell(
        executor, reactive::component(dm::device_meters, dm::DeviceMetersProps{&app_store, true, true, {}}), config,
        [&](webview_shell::Shell& s, webview_shell::GtkWindowingHost& host) {
            shell = &s;
            webview_shell::testing::run_pumped_then_quit(host, [] {
                const auto deadline = Clock::now() + 30s;
                if (webview_shell::testing::pump_until_first_render(*shell, window, deadline) &&
                    ask("document.body.className = 'dark'; return null;") &&
                    webview_shell::testing::pump_until_count_settled(*shell, *ui, window, ".meter-channel", deadline))
                    benchmark::RunSpecifiedBenchmarks();
                else
                    std::fprintf(stderr, "the meters never settled in the page\n");
            });
        });
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(*config.data_directory, ignored);
    return code;
}
