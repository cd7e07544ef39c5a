// The Clock, Cue Text and Meters windows, warm (each page joins the desk's web process, whose cache
// holds the style sheets and font after the first opens), through their openers over a small show
// (three timecode sources, a formatted cue text, two metered devices): from the open request to the
// first animation frame of the shown, styled page (support/window_open.hpp). Goal (counter
// `goal_ms`): under 150 ms. Run under xvfb-run -a with the release preset.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "support/window_open.hpp"
#include "ui/windows/clock/clock_window.hpp"
#include "ui/windows/cue_text_viewer/cue_text_viewer_window.hpp"
#include "ui/windows/main/window_openers.hpp"
#include "ui/windows/meters/meters_window.hpp"

namespace bench_display_windows_open {

namespace {

namespace state = tolvane::engine::state;
namespace engine = tolvane::engine;
namespace frame = tolvane::ui::windows::frame;
namespace main_window = tolvane::ui::windows::main;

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

using window_open_bench::window_id_of;
using Windows = std::shared_ptr<frame::WindowSystem>;
using OpenedId = runtime::Task<std::optional<webview_shell::WindowId>>;

// The show stays as it is across the opens: these windows change nothing in it.
window_open_bench::Opener menu_window(state::AppStore& store, main_window::SecondaryWindow kind,
                                      main_window::StoreWindowRoot root, state::WindowHandle state::GlobalStore::*handle) {
    return [&store, kind, root, handle](const Windows& windows) -> OpenedId {
        co_await main_window::open_menu_window(kind, &store, windows, root);
        co_return window_id_of(store.peek().*handle);
    };
}

void BM_ClockWindowOpenToFirstFrame(benchmark::State& st) {
    state::AppStore store{show(), state::Services{}};
    window_open_bench::run_opens(st, menu_window(store, main_window::SecondaryWindow::clock,
                                                 tolvane::ui::windows::clock::clock_window,
                                                 &state::GlobalStore::clock_window));
}

void BM_CueTextWindowOpenToFirstFrame(benchmark::State& st) {
    state::AppStore store{show(), state::Services{}};
    window_open_bench::run_opens(st, menu_window(store, main_window::SecondaryWindow::cue_text,
                                                 tolvane::ui::windows::cue_text_viewer::cue_text_viewer_window,
                                                 &state::GlobalStore::cue_text_window));
}

void BM_MetersWindowOpenToFirstFrame(benchmark::State& st) {
    state::AppStore store{show(), state::Services{}};
    window_open_bench::run_opens(st, [&store](const Windows& windows) -> OpenedId {
        co_await tolvane::ui::windows::meters::open_meters_window(&store, windows);
        co_return window_id_of(store.peek().meters_window);
    });
}

BENCHMARK(BM_ClockWindowOpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CueTextWindowOpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MetersWindowOpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

}  // namespace bench_display_windows_open
