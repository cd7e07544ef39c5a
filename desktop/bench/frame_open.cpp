// A framed secondary window, warm (its page joins the desk's web process, whose cache holds the
// style sheets and font after the first opens), from the open request to its first styled frame on
// the screen: the shell creates the window hidden, the page loads and reports "initialize", the
// frame renders, the page reports its theme class and style sheets, the window is shown, and one
// animation frame of the shown page has run. Goal: under 150 ms. FRAME_OPEN_PHASES=1 prints each
// open's phases. Run under xvfb-run with the release preset.
//   BM_FrameOpenToFirstStyledFrame  a framed window with a plain body of 40 rows
//   BM_EditCueOpenToFirstFrame      the Edit Cue window of a cue with 200 tracks, opened through the
//                                   main window's opener (what Ctrl+E calls): the span starts at the
//                                   opener's call, since the desk here is a stand-in without the
//                                   main window's keys
//   BM_EqWindowOpenToFirstFrame     the EQ window of a cue's audio track, opened through its opener
//   BM_SettingsOpenToFirstFrame     the Settings window on its Outputs tab, over a show of 8 outputs
//                                   (the list and the form of the first one), through its opener
//   BM_EqSpectrumUiBusy/1           the EQ window open for 5 s while a stand-in audio thread feeds
//                                   its tap at 48 kHz: `ui_busy_percent`, the UI thread's CPU time
//                                   over the 5 s (the spectrum's goal: under 6); /0 is the same
//                                   with no samples arriving, the window's floor
// Run it as the window tests run, with WEBKIT_DISABLE_COMPOSITING_MODE=1: without a GPU, Xvfb's
// compositing mode rasterises through software GL (llvmpipe), and the Edit Cue page's first frame
// then waits several hundred ms on the web process's shader compiles, not on the desk.
#include <benchmark/benchmark.h>

#include <glib.h>
#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/playback/playback_manager.hpp"
#include "engine/track_edit.hpp"
#include "reactive/component.hpp"
#include "runtime/time.hpp"
#include "startup.hpp"
#include "ui/windows/edit_cue/edit_cue_window.hpp"
#include "ui/windows/eq/eq_window.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/frame/window_frame.hpp"
#include "ui/windows/main/window_openers.hpp"
#include "ui/windows/settings/settings_window.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"

#include "../window-tests/support/hidden_desk.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace {

namespace state = tolvane::engine::state;
namespace frame = tolvane::ui::windows::frame;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct BodyWindowProps {
    state::AppStore* store;
    bool operator==(const BodyWindowProps&) const = default;
};
reactive::Element body_window(const BodyWindowProps& props) {
    frame::WindowFrameProps framed;
    framed.store = props.store;
    auto rows = reactive::el("div").cls("bench-body");
    for (int i = 0; i < 40; ++i) rows.child(reactive::el("div").cls("cue-row horizontal").text("row " + std::to_string(i)));
    framed.body = rows.build();
    return reactive::component(frame::window_frame, framed);
}

// Opens the measured window and answers its id (none when it did not open).
using Opener =
    std::function<runtime::Task<std::optional<webview_shell::WindowId>>(const std::shared_ptr<frame::WindowSystem>&)>;

runtime::Task<void> measure(webview_shell::Shell& shell, Opener open, int warm_up, int count,
                            std::vector<double>& seconds) {
    (void)co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; });
    auto windows = frame::shell_window_system(shell.context(1));
    for (int i = 0; i < warm_up + count; ++i) {
        const auto start = Clock::now();
        const auto opened = co_await open(windows);
        if (!opened) break;
        auto window = shell.context(*opened);
        const auto created = Clock::now();
        // The page has loaded and reported "initialize" once the window's tree is rendered.
        std::optional<Clock::time_point> rendered;
        while (window && !hidden_desk::native_visible(*window)) {
            if (!rendered && shell.dom(*opened) != nullptr && shell.dom(*opened)->root() != nullptr)
                rendered = Clock::now();
            co_await runtime::sleep(1ms);
        }
        const auto shown = Clock::now();
        if (!rendered) rendered = shown;
        // The first frame of the shown page, awaited directly: a polling wait would add its step.
        (void)co_await window->eval("return await new Promise(r => requestAnimationFrame(() => r(true)))")->join();
        if (i >= warm_up) seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (std::getenv("FRAME_OPEN_PHASES") != nullptr) {
            const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
            std::fprintf(stderr, "created %.1f ms, page loaded and rendered %.1f ms, styled and shown %.1f ms, "
                         "painted %.1f ms\n", ms(created - start), ms(*rendered - created), ms(shown - *rendered),
                         ms(Clock::now() - shown));
        }
        window->post_window_close(*opened);
        window.reset();
        (void)co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; });
    }
    (void)shell.shared()->host->post(webview_shell::ShellLoopEvent{webview_shell::ShellLoopEvent::Shutdown{}});
}

// Runs the desk's shell with a hidden stand-in main window and times `count` opens of `open`.
void run_opens(benchmark::State& state, const Opener& open) {
    constexpr int warm_up = 3;
    const int count = static_cast<int>(state.max_iterations);
    std::vector<double> seconds;
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    runtime::UiExecutor executor;
    runtime::JoinHandle<void> driver;
    (void)hidden_desk::run(executor, "tolvane-frame-bench", std::nullopt, [&](webview_shell::Shell& shell) {
        driver = executor.spawn(measure(shell, open, warm_up, count, seconds));
    });
    if (seconds.size() < static_cast<std::size_t>(count)) {
        state.SkipWithError("a window did not open");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) state.SetIterationTime(seconds[i++]);
}

void BM_FrameOpenToFirstStyledFrame(benchmark::State& state) {
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    run_opens(state, [&store](const std::shared_ptr<frame::WindowSystem>& windows)
                  -> runtime::Task<std::optional<webview_shell::WindowId>> {
        frame::WindowRequest request;
        request.title = "Bench";
        request.size = {900, 600};
        request.min_size = {900, 600};
        request.root = reactive::component(body_window, BodyWindowProps{&store});
        auto opened = co_await windows->open(std::move(request), frame::ReferenceWindow::main);
        if (!opened) co_return std::nullopt;
        co_return opened->id;
    });
}

tolvane::engine::Cue cue_of_tracks(int count) {
    tolvane::engine::Cue cue;
    cue.id = "c1";
    cue.name = "Cue 1";
    cue.number = 1;
    for (int i = 0; i < count; ++i) {
        tolvane::engine::Track track;
        track.id = "c1-t" + std::to_string(i);
        track.name = "Track " + std::to_string(i);
        track.kind = tolvane::engine::ControlTrack{};
        cue.tracks.push_back(std::move(track));
    }
    return cue;
}

void BM_EditCueOpenToFirstFrame(benchmark::State& state) {
    state::GlobalStore initial;
    initial.project.cues.push_back(cue_of_tracks(200));
    state::AppStore store{std::move(initial), state::Services{}};
    run_opens(state, [&store](const std::shared_ptr<frame::WindowSystem>& windows)
                  -> runtime::Task<std::optional<webview_shell::WindowId>> {
        co_await tolvane::ui::windows::main::open_edit_cue_window(
            &store, windows, tolvane::ui::windows::edit_cue::edit_cue_window_root, 0);
        const auto handle = store.peek().edit_cue_window.lock();
        const auto* opened = dynamic_cast<const frame::SecondaryWindowShell*>(handle.get());
        if (opened == nullptr) co_return std::nullopt;
        co_return opened->window_id();
    });
}

// An output and a cue with one audio track on it, the EQ window's target.
state::GlobalStore eq_desk() {
    state::GlobalStore initial;
    tolvane::engine::Output out;
    out.id = "o1";
    out.name = "Output 1";
    initial.project.outputs.push_back(out);
    tolvane::engine::Cue cue;
    cue.id = "c1";
    cue.name = "Cue 1";
    tolvane::engine::Track track = tolvane::engine::new_audio_track("o1");
    track.id = "c1-t0";
    track.name = "Music";
    cue.tracks.push_back(std::move(track));
    initial.project.cues.push_back(std::move(cue));
    return initial;
}

runtime::Task<std::optional<webview_shell::WindowId>> open_eq(state::AppStore& store,
                                                              std::shared_ptr<frame::WindowSystem> windows) {
    namespace eq = tolvane::ui::windows::eq;
    co_await eq::open_eq_window(&store, std::move(windows), eq::EqTarget::track("c1", "c1-t0"));
    const auto handle = store.peek().eq_window.lock();
    const auto* opened = dynamic_cast<const frame::SecondaryWindowShell*>(handle.get());
    if (opened == nullptr) co_return std::nullopt;
    co_return opened->window_id();
}

void BM_EqWindowOpenToFirstFrame(benchmark::State& state) {
    state::AppStore store{eq_desk(), state::Services{}};
    run_opens(state, [&store](const std::shared_ptr<frame::WindowSystem>& windows) { return open_eq(store, windows); });
}

void BM_SettingsOpenToFirstFrame(benchmark::State& state) {
    state::GlobalStore initial;
    initial.output_devices = {{state::HostKind::Wasapi, {{"wasapi:interface", "Interface 8x8", 8}}}};
    for (int i = 0; i < 8; ++i) {
        tolvane::engine::Output out;
        out.id = "o" + std::to_string(i);
        out.name = "Output " + std::to_string(i + 1);
        out.type = "WASAPI";
        out.device = "wasapi:interface";
        out.mix = tolvane::engine::OutputLayout::Mono;
        out.offset = i;
        initial.project.outputs.push_back(std::move(out));
    }
    state::AppStore store{std::move(initial), state::Services{}};
    run_opens(state, [&store](const std::shared_ptr<frame::WindowSystem>& windows)
                  -> runtime::Task<std::optional<webview_shell::WindowId>> {
        co_await tolvane::ui::windows::settings::open_settings_window(&store, windows, nullptr);
        const auto handle = store.peek().settings_window.lock();
        const auto* opened = dynamic_cast<const frame::SecondaryWindowShell*>(handle.get());
        if (opened == nullptr) co_return std::nullopt;
        co_return opened->window_id();
    });
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Feeds the tap as a playing track's device would: a 1 kHz tone, 480 frames every 10 ms.
void feed_tap(const std::shared_ptr<tolvane::engine::playback::EqTap>& tap, const std::atomic<bool>& stop) {
    std::vector<float> block(480);
    std::uint64_t phase = 0;
    for (auto next = Clock::now(); !stop.load(std::memory_order_relaxed); next += 10ms) {
        for (float& s : block) {
            s = 0.5f * static_cast<float>(std::sin(6.283185307 * 1000.0 * static_cast<double>(phase++) / 48000.0));
        }
        tolvane::engine::playback::push_tap_values(*tap->post, block);
        tolvane::engine::playback::push_tap_values(*tap->pre, block);
        std::this_thread::sleep_until(next);
    }
}

struct BusyResult {
    double cpu = 0;
    double wall = 0;
};

runtime::Task<void> measure_busy(webview_shell::Shell& shell, state::AppStore& store, bool samples, BusyResult& out) {
    (void)co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; });
    const auto opened = co_await open_eq(store, frame::shell_window_system(shell.context(1)));
    auto window = opened ? shell.context(*opened) : nullptr;
    const auto& slot = tolvane::engine::playback::playback_manager().analysis_tap;
    if (window && co_await webview_shell::testing::wait_until(
                      [&] { return hidden_desk::native_visible(*window) && slot && slot->tap; }, 10s)) {
        co_await runtime::sleep(500ms);  // past the first frames
        std::atomic<bool> stop{false};
        std::thread feeder;
        if (samples) feeder = std::thread(feed_tap, slot->tap, std::cref(stop));
        const double cpu = thread_cpu_seconds();
        const auto start = Clock::now();
        co_await runtime::sleep(5s);
        out.cpu = thread_cpu_seconds() - cpu;
        out.wall = std::chrono::duration<double>(Clock::now() - start).count();
        stop.store(true, std::memory_order_relaxed);
        if (feeder.joinable()) feeder.join();
        window->post_window_close(*opened);
    }
    window.reset();
    (void)shell.shared()->host->post(webview_shell::ShellLoopEvent{webview_shell::ShellLoopEvent::Shutdown{}});
}

void BM_EqSpectrumUiBusy(benchmark::State& state) {
    state::AppStore store{eq_desk(), state::Services{}};
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    BusyResult result;
    for (auto _ : state) {
        runtime::UiExecutor executor;
        runtime::JoinHandle<void> driver;
        (void)hidden_desk::run(executor, "tolvane-frame-bench", std::nullopt, [&](webview_shell::Shell& shell) {
            driver = executor.spawn(measure_busy(shell, store, state.range(0) != 0, result));
        });
    }
    if (result.wall == 0) {
        state.SkipWithError("the EQ window did not open or no tap was installed");
        return;
    }
    state.counters["ui_busy_percent"] = 100 * result.cpu / result.wall;
}

}  // namespace

BENCHMARK(BM_FrameOpenToFirstStyledFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditCueOpenToFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqWindowOpenToFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsOpenToFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqSpectrumUiBusy)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
