// The Import Cues window, warm (its page joins the desk's web process, whose cache holds the style
// sheets and font after the first opens), through its opener over another show of 200 cues on 8
// outputs and 4 devices: from the open request to the first animation frame of the shown, styled
// page. The window's teardown empties the import store, so each open holds the show again first
// (not timed). Goal (counter `goal_ms`): under 150 ms. Run under xvfb-run -a with the release
// preset and WEBKIT_DISABLE_COMPOSITING_MODE=1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/import_store.hpp"
#include "runtime/time.hpp"
#include "startup.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/import_cues/import_cues_window.hpp"
#include "ui/windows/main/window_openers.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"

#include "../window-tests/support/hidden_desk.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace {

namespace state = tolvane::engine::state;
namespace engine = tolvane::engine;
namespace frame = tolvane::ui::windows::frame;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Cues name their outputs, groups and devices by id, so the id strings built here must stay in
// step with those in the tracks below. The `s-` prefix keeps the output ids apart from the
// receiving show's, which are `o0` to `o7`.
engine::project::Project other_show() {
    engine::project::Project p;
    p.settings.name = "Other show.tvproject";
    for (int i = 0; i < 8; ++i) {
        engine::Output o;
        o.id = "s-out" + std::to_string(i);
        o.name = "Output " + std::to_string(i + 1);
        p.outputs.push_back(std::move(o));
    }
    for (int i = 0; i < 4; ++i) p.control_devices.push_back({"s-dev" + std::to_string(i), "Console " + std::to_string(i + 1), {}});
    p.groups = {{"g-act1", "Act 1", 0}, {"g-act2", "Act 2", 0}};
    for (int i = 0; i < 200; ++i) {
        engine::Cue c;
        c.id = "s-cue" + std::to_string(i);
        c.name = "Cue " + std::to_string(i + 1) + " of the other show";
        c.number = static_cast<std::uint32_t>(i + 1);
        c.group = i < 100 ? "g-act1" : "g-act2";
        // Three audio tracks on neighbouring outputs, wrapping at eight: cue index 7 plays to
        // s-out7, s-out0 and s-out1. With the control track below, a cue has four tracks and the
        // show 800.
        for (int t = 0; t < 3; ++t) {
            engine::Track track;
            engine::AudioTrack a;
            a.output = "s-out" + std::to_string((i + t) % 8);
            a.path = "audio/take" + std::to_string(i) + ".wav";
            engine::SourceInfo info;
            info.samplerate = 48000;
            // Frames at 48000 a second, so the length is 30 + i seconds: 30 s for the first cue,
            // 229 s for the last.
            info.frames = 48000ull * static_cast<std::uint64_t>(30 + i);
            a.sourceinfo = info;
            track.kind = std::move(a);
            c.tracks.push_back(std::move(track));
        }
        engine::Track control;
        control.kind = engine::ControlTrack{"s-dev" + std::to_string(i % 4), {}};
        c.tracks.push_back(std::move(control));
        p.cues.push_back(std::move(c));
    }
    return p;
}

// Adds one figure in seconds per measured open. `store` and `seconds` are held by reference across
// every suspension, so the caller must keep them alive until this ends. A failed open leaves
// `seconds` short, which is how the caller learns of it.
runtime::Task<void> measure(webview_shell::Shell& shell, state::AppStore& store, state::ImportLens imports,
                            int warm_up, int count, std::vector<double>& seconds) {
    (void)co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; });
    auto windows = frame::shell_window_system(shell.context(1));
    const engine::project::Project show = other_show();
    // With 3 warm-up rounds and a count of 20, 23 windows open and rounds 3 to 22 are recorded.
    for (int i = 0; i < warm_up + count; ++i) {
        imports.update([&](state::ImportStore& s) { s.imported.emplace(show, "/shows/other/Other show.tvproject"); });
        const auto start = Clock::now();
        co_await tolvane::ui::windows::main::open_import_cues_window(
            &store, imports, windows, tolvane::ui::windows::import_cues::import_cues_window);
        // The window is found through the handle left in the store. An empty handle or another
        // window type makes the cast null, and the loop ends early but still reaches the shutdown
        // post below.
        const auto handle = store.peek().import_window.lock();
        const auto* opened = dynamic_cast<const frame::SecondaryWindowShell*>(handle.get());
        if (opened == nullptr) break;
        const webview_shell::WindowId id = opened->window_id();
        auto window = shell.context(id);
        while (window && !hidden_desk::native_visible(*window)) co_await runtime::sleep(1ms);
        // The first frame of the shown page, awaited directly: a polling wait would add its step.
        (void)co_await window->eval("return await new Promise(r => requestAnimationFrame(() => r(true)))")->join();
        // Read before the close is posted, so closing stays out of the figure.
        if (i >= warm_up) seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        window->post_window_close(id);
        window.reset();
        (void)co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; });
    }
    (void)shell.shared()->host->post(webview_shell::ShellLoopEvent{webview_shell::ShellLoopEvent::Shutdown{}});
}

// All the opens happen in one desk run before the benchmark loop, which only hands over the stored
// times.
void BM_ImportCuesOpenToFirstFrame(benchmark::State& state) {
    constexpr int warm_up = 3;
    const int count = static_cast<int>(state.max_iterations);
    // The parameter `state` doesn't hide the namespace alias here: a name before `::` is looked up
    // without regard to variables.
    state::GlobalStore initial;
    for (int i = 0; i < 8; ++i) {
        engine::Output o;
        o.id = "o" + std::to_string(i);
        o.name = "Output " + std::to_string(i + 1);
        initial.project.outputs.push_back(std::move(o));
    }
    state::AppStore store{std::move(initial), state::Services{}};
    reactive::Store<state::ImportStore> imports{state::ImportStore{}};
    std::vector<double> seconds;
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    // Declared after `store` and `seconds`, so it is destroyed before what the coroutine refers
    // to.
    runtime::UiExecutor executor;
    runtime::JoinHandle<void> driver;
    (void)hidden_desk::run(executor, "tolvane-import-cues-bench", std::nullopt, [&](webview_shell::Shell& shell) {
        driver = executor.spawn(measure(shell, store, imports.lens(), warm_up, count, seconds));
    });
    // Without this check the loop below would read past the end: a break in round 10 leaves 7
    // figures for 20 iterations.
    if (seconds.size() < static_cast<std::size_t>(count)) {
        state.SkipWithError("a window did not open");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) state.SetIterationTime(seconds[i++]);
    state.counters["goal_ms"] = 150;
}
// The fixed count reaches the function as `max_iterations`; otherwise the library would pick it by
// running the whole function again with growing counts.
BENCHMARK(BM_ImportCuesOpenToFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
