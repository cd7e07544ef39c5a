// The Clock, Cue Text and Meters windows, warm (each page joins the desk's web process, whose cache
// holds the style sheets and font after the first opens), through their openers over a small show
// (three timecode sources, a formatted cue text, two metered devices): from the open request to the
// first animation frame of the shown, styled page. Goal (counter `goal_ms`): under 150 ms. Run
// under xvfb-run -a with the release preset and WEBKIT_DISABLE_COMPOSITING_MODE=1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/time.hpp"
#include "startup.hpp"
#include "ui/windows/clock/clock_window.hpp"
#include "ui/windows/cue_text_viewer/cue_text_viewer_window.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/main/window_openers.hpp"
#include "ui/windows/meters/meters_window.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"

#include "../window-tests/support/hidden_desk.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace {

namespace state = tolvane::engine::state;
namespace engine = tolvane::engine;
namespace frame = tolvane::ui::windows::frame;
namespace main_window = tolvane::ui::windows::main;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

state::GlobalStore show() {
    state::GlobalStore g;
    g.project.timecodes = {engine::TimecodeSource{.id = "t1", .name = "LTC to FOH"},
                           engine::TimecodeSource{.id = "t2", .name = "MTC from band"},
                           engine::TimecodeSource{.id = "t3", .name = "Show clock"}};
    engine::Cue cue;
    cue.id = "c1";
    cue.text = "<div>Blackout, then <b>Act 1</b></div><div>Stand by sound</div>";
    g.project.cues = {cue};
    using engine::playback::ChannelMeter;
    g.meter_views = {{"wasapi:desk", "Desk speakers", {ChannelMeter{0.6f, 0.8f, false, -9.5f}, ChannelMeter{}}},
                     {"wasapi:foyer", "Foyer", {ChannelMeter{0.2f, 0.3f, false, -38.0f}}}};
    return g;
}

// Opens the window and answers the handle its opener recorded.
using Opener = std::function<runtime::Task<state::WindowHandle>(state::AppStore&, main_window::Windows)>;

runtime::Task<void> measure(webview_shell::Shell& shell, state::AppStore& store, Opener open, int count,
                            std::vector<double>& seconds) {
    (void)co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; });
    auto windows = frame::shell_window_system(shell.context(1));
    constexpr int warm_up = 3;
    for (int i = 0; i < warm_up + count; ++i) {
        const auto start = Clock::now();
        const state::WindowHandle handle = co_await open(store, windows);
        auto* opened = dynamic_cast<frame::SecondaryWindowShell*>(handle.lock().get());
        if (opened == nullptr) break;
        const webview_shell::WindowId id = opened->window_id();
        auto window = shell.context(id);
        while (window && !hidden_desk::native_visible(*window)) co_await runtime::sleep(1ms);
        (void)co_await window->eval("return await new Promise(r => requestAnimationFrame(() => r(true)))")->join();
        if (i >= warm_up) seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        window->post_window_close(id);
        window.reset();
        (void)co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; });
    }
    (void)shell.shared()->host->post(webview_shell::ShellLoopEvent{webview_shell::ShellLoopEvent::Shutdown{}});
}

void run_opens(benchmark::State& st, const Opener& open) {
    const int count = static_cast<int>(st.max_iterations);
    std::vector<double> seconds;
    state::AppStore store{show(), state::Services{}};
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    runtime::UiExecutor executor;
    runtime::JoinHandle<void> driver;
    (void)hidden_desk::run(executor, "tolvane-display-open-bench", std::nullopt, [&](webview_shell::Shell& shell) {
        driver = executor.spawn(measure(shell, store, open, count, seconds));
    });
    if (seconds.size() < static_cast<std::size_t>(count)) {
        st.SkipWithError("a window did not open");
        return;
    }
    std::size_t i = 0;
    for (auto _ : st) st.SetIterationTime(seconds[i++]);
    st.counters["goal_ms"] = 150;
}

Opener menu_window(main_window::SecondaryWindow kind, main_window::StoreWindowRoot root,
                   state::WindowHandle state::GlobalStore::*handle) {
    return [kind, root, handle](state::AppStore& store, main_window::Windows windows) -> runtime::Task<state::WindowHandle> {
        co_await main_window::open_menu_window(kind, &store, std::move(windows), root);
        co_return store.peek().*handle;
    };
}

void BM_ClockWindowOpenToFirstFrame(benchmark::State& st) {
    run_opens(st, menu_window(main_window::SecondaryWindow::clock, tolvane::ui::windows::clock::clock_window,
                              &state::GlobalStore::clock_window));
}

void BM_CueTextWindowOpenToFirstFrame(benchmark::State& st) {
    run_opens(st, menu_window(main_window::SecondaryWindow::cue_text,
                              tolvane::ui::windows::cue_text_viewer::cue_text_viewer_window,
                              &state::GlobalStore::cue_text_window));
}

void BM_MetersWindowOpenToFirstFrame(benchmark::State& st) {
    run_opens(st, [](state::AppStore& store, main_window::Windows windows) -> runtime::Task<state::WindowHandle> {
        co_await tolvane::ui::windows::meters::open_meters_window(&store, std::move(windows));
        co_return store.peek().meters_window;
    });
}

BENCHMARK(BM_ClockWindowOpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CueTextWindowOpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MetersWindowOpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
