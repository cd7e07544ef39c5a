// The playback-progress animation of the window input bridge in a real WebKitGTK page (run it
// under xvfb-run -a, release preset): the script time of each animation frame while 200 playing
// rows are animated (p50, p99, max in ms), and how many animation frames an idle page runs in two
// seconds (it should run none). The rows play twelve seconds over the page's width, a step of
// less than a frame, so every frame moves every fill: the loop's heaviest case.
#include <benchmark/benchmark.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"
#include "events/key_events.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "runtime/time.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"

#include "../../core/bench/percentiles.hpp"

using namespace std::chrono_literals;

namespace {

// At 3 px a row, 200 rows take 600 px, so they all fit in the 700 px high window; many more would
// run past its bottom edge.
constexpr int rows = 200;

// Wraps the page's requestAnimationFrame before any script of the page asks for a frame: every
// callback is counted and its script time kept.
constexpr const char* frame_probe = R"(<script>
window._frameTimes = []; window._rafCalls = 0;
const rafOriginal = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = (cb) => rafOriginal((t) => {
  ++window._rafCalls; const s = performance.now(); cb(t); window._frameTimes.push(performance.now() - s);
});
</script>)";

// Links the component to the coroutine that measures it: `page` fills it in while rendering and
// mounting, `measure` reads it and writes the signal. Both hold a plain pointer or reference, so
// it must outlive the shell's run.
struct Probe {
    bool mounted = false;
    // Empty until the first render of `page`; `measure` waits for `mounted` before using it.
    std::optional<reactive::Signal<bool>> playing;
};
struct PageProps {
    Probe* probe;
    bool operator==(const PageProps&) const = default;
};

reactive::Element page(const PageProps& props) {
    Probe* probe = props.probe;
    auto playing = reactive::use_signal(false);
    probe->playing = playing;
    shared_ui::events::use_key_events([](const shared_ui::events::WindowEvent&) {});
    auto list = reactive::el("div");
    list.on("mounted", [probe](reactive::Event&) { probe->mounted = true; });
    // Taken anew on each render, so the render that turns the rows to playing also gives them a
    // start time of that moment.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Twelve seconds over about 800 px is 15 ms a pixel, just under a 60 Hz frame of 16.7 ms.
    for (int i = 0; i < rows; ++i)
        list.child(reactive::el("div")
                       .cls(playing.read() ? "cue-row playing" : "cue-row")
                       .attr("data-started-at", std::to_string(now))
                       .attr("data-duration", "12000")
                       .attr("style", "height:3px;background:linear-gradient(to right, #e06c00 var(--fill, 0%), #ddd 0)"));
    return reactive::Element(list.build());
}

// Runs a script in the page and gives its result as JSON text, or none on failure or after 10 s.
// The join is spawned and polled because awaiting it directly would have no time limit. The script
// is taken by value, so the coroutine keeps its own copy while suspended.
runtime::Task<std::optional<std::string>> ask(webview_shell::DesktopHandle context, std::string script) {
    auto query = context->eval(script);
    auto join = runtime::UiExecutor::current().spawn(query->join());
    auto started = std::chrono::steady_clock::now();
    while (!join.is_finished()) {
        if (std::chrono::steady_clock::now() - started > 10s) co_return std::nullopt;
        co_await runtime::sleep(20ms);
    }
    auto result = co_await join;
    if (!result || !*result) co_return std::nullopt;
    co_return **result;
}

struct Results {
    // Stays at -1 when the page gives no count, which keeps that apart from a real count of 0.
    double idle_frames = -1;
    std::vector<double> frame_ms;
};

// The references are used across suspensions, so their objects must live until the shell has
// returned. The idle count comes first, while no row has played yet.
runtime::Task<void> measure(webview_shell::Shell& shell, Probe& probe, Results& results) {
    auto context = shell.context(1);
    auto finish = [&] {
        (void)shell.shared()->host->post(webview_shell::ShellLoopEvent{webview_shell::ShellLoopEvent::Shutdown{}});
    };
    for (int i = 0; i < 3000 && !probe.mounted; ++i) co_await runtime::sleep(20ms);
    (void)co_await ask(context, "document.body.className = 'light'; return null");
    // Idle: rows that do not play, the bridge installed.
    co_await runtime::sleep(1s);
    (void)co_await ask(context, "window._rafCalls = 0; return null");
    // The count also covers the script round trips around this sleep, so it spans slightly more
    // than two seconds.
    co_await runtime::sleep(2s);
    if (auto calls = co_await ask(context, "return window._rafCalls")) results.idle_frames = std::atof(calls->c_str());

    // The samples are cleared after this write, so frames that ran before the clearing are left
    // out.
    probe.playing->write(true);
    (void)co_await ask(context, "window._frameTimes = []; return null");
    // 300 frames take about 5 s at 60 Hz, well within the rows' twelve seconds. Frames go on
    // between polls, so somewhat more than 300 may be collected.
    for (int i = 0; i < 3000; ++i) {
        auto n = co_await ask(context, "return window._frameTimes.length");
        if (n && std::atoi(n->c_str()) >= 300) break;
        co_await runtime::sleep(100ms);
    }
    auto times = co_await ask(context, "return window._frameTimes.join(' ')");
    // The answer is a JSON string, so its quotes are cut off before parsing: "0.1 0.2" in quotes
    // becomes two numbers. A size of 2 is just the quotes, with no samples.
    if (times && times->size() > 2) {
        std::istringstream words(times->substr(1, times->size() - 2));
        double ms = 0;
        while (words >> ms) results.frame_ms.push_back(ms);
    }
    // Ends the shell's loop, which lets `run_shell` return to the benchmark.
    finish();
}

void BM_PlayingRowsFrameScript(benchmark::State& state) {
    webview_shell::AssetTable& table = webview_shell::embedded_assets();
    for (const shared_ui::Asset& asset : shared_ui::embedded_asset_list())
        table.add(std::string(asset.served_name), asset.bytes);
    // Outside the loop because the counters are set from it after the window is gone.
    Results results;
    for (auto _ : state) {
        runtime::UiExecutor executor;
        Probe probe;
        webview_shell::ShellConfig config;
        config.window_attributes.title = "page animation";
        config.window_attributes.inner_size = std::pair{800, 700};
        config.menu_setting = webview_shell::MenuSetting::given(nullptr);
        // The probe must precede the app's head, or a script there could take the unwrapped
        // function.
        config.custom_head = std::string(frame_probe) + shared_ui::app_head_html();
        config.data_directory = std::filesystem::temp_directory_path() / ("tolvane-page-bench-" + std::to_string(getpid()));
        // Declared out here so that the handle outlives the callback that sets it.
        runtime::JoinHandle<void> task;
        (void)webview_shell::run_shell(executor, reactive::component(page, PageProps{&probe}), config,
                                       [&](webview_shell::Shell& shell, webview_shell::GtkWindowingHost&) {
                                           task = executor.spawn(measure(shell, probe, results));
                                       });
        // With an error code `remove_all` reports a failure instead of throwing, so a leftover
        // folder does not end the run.
        std::error_code ignored;
        std::filesystem::remove_all(*config.data_directory, ignored);
    }
    state.counters["frames"] = static_cast<double>(results.frame_ms.size());
    tolvane::bench::count_percentiles(state, results.frame_ms);
    // With no samples `max_element` returns the end iterator, which must not be dereferenced.
    if (!results.frame_ms.empty())
        state.counters["max_ms"] = *std::max_element(results.frame_ms.begin(), results.frame_ms.end());
    state.counters["idle_frames_2s"] = results.idle_frames;
}
// One iteration opens a window and runs for several seconds, so the count is fixed instead of left
// to the library.
BENCHMARK(BM_PlayingRowsFrameScript)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
