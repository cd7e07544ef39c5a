// The Clock and Cue Text windows' roots on a TestRenderer, over a shell double (no page):
//   BM_ClockWindowSecond/8   the Clock window with eight running timecode sources; one iteration is
//                            one real second in 25 refresh periods of the displays, real time
//                            passing between them, the face ticking once: `ui_percent` is the UI
//                            thread's CPU time over the second (goal under 1)
//   BM_CueTextKeystroke      one keystroke into a 16 KiB cue text, as the Edit cue text window
//                            stores it, to the viewer's render and its page batch: `p50_ms` and
//                            `p99_ms` over the iterations (goal p99 under 2 ms); the page's own fit
//                            of the new text is not part of it
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/state/global_store.hpp"
#include "engine/timecode/clock.hpp"
#include "engine/timecode/store_ports.hpp"
#include "reactive/component.hpp"
#include "reactive/test_renderer.hpp"
#include "ui/components/timecode_display/timecode_display.hpp"
#include "ui/windows/clock/clock_window.hpp"
#include "ui/windows/cue_text_viewer/cue_text_viewer_window.hpp"

#include "support/text_cue_show.hpp"
#include "../tests/support/fake_shell.hpp"
#include "../../core/bench/percentiles.hpp"

namespace bench_display_windows {

namespace {

namespace state = tolvane::engine::state;
namespace clocks = tolvane::engine::timecode;
using tolvane::ui::windows::StoreWindowProps;

double thread_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Window {
    test_support::FakeLoop loop;
    std::shared_ptr<webview_shell::DesktopService> desktop = test_support::fake_desktop(loop);
    std::optional<reactive::TestRenderer> r;
    void mount(reactive::VNode root) {
        r.emplace(std::move(root), [this](reactive::VirtualDom& dom) {
            dom.provide_root_context<webview_shell::DesktopHandle>(desktop);
        });
        r->render();
    }
};

void BM_ClockWindowSecond(benchmark::State& st) {
    const auto count = static_cast<std::size_t>(st.range(0));
    std::vector<tolvane::engine::TimecodeSource> sources(count);
    for (std::size_t i = 0; i < count; ++i) {
        sources[i].id = "tc-" + std::to_string(i);
        sources[i].name = "Source " + std::to_string(i + 1);
    }
    clocks::sync_timecode_registries(sources);
    for (const auto& s : sources) clocks::timecode_start(s.id, core::Duration{});
    const auto registry = clocks::registry_timecode_clocks();
    state::Services services;
    services.timecode = registry.get();
    state::AppStore store{state::GlobalStore{}, std::move(services)};
    store.project().update([&](tolvane::engine::project::Project& p) { p.timecodes = sources; });
    Window window;
    window.mount(reactive::component(tolvane::ui::windows::clock::clock_window, StoreWindowProps{&store}));
    window.r->advance(std::chrono::seconds(2));  // revealed, every display running

    namespace display = tolvane::ui::components::timecode_display;
    double busy = 0;
    double elapsed = 0;
    for (auto _ : st) {
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < 25; ++pass) {
            std::this_thread::sleep_until(start + pass * display::refresh_period);
            const double before = thread_cpu_seconds();
            window.r->advance(display::refresh_period);
            busy += thread_cpu_seconds() - before;
        }
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    st.counters["ui_percent"] = elapsed > 0 ? 100 * busy / elapsed : 0;
    st.counters["goal_ui_percent"] = 1;
    clocks::sync_timecode_registries({});
}
BENCHMARK(BM_ClockWindowSecond)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CueTextKeystroke(benchmark::State& st) {
    // 16 KiB of formatted cue text: paragraphs with bold words and a theme colour.
    std::string text;
    while (text.size() < 16 * 1024) {
        text += "<div>Stand by <b>lights</b> and <span style=\"color: var(--cue-rich-color-red)\">sound</span>, "
                "wait for the house to settle, then go on the conductor's downbeat.</div>";
    }
    state::AppStore store{bench_desk::text_cue_show(text), state::Services{}};
    Window window;
    window.mount(reactive::component(tolvane::ui::windows::cue_text_viewer::cue_text_viewer_window,
                                     StoreWindowProps{&store}));
    std::vector<double> spans;
    std::size_t typed = 0;
    for (auto _ : st) {
        // A keystroke inside the last paragraph.
        const std::string next = text.substr(0, text.size() - 6) + std::string(++typed % 40, 'x') + "</div>";
        const auto start = std::chrono::steady_clock::now();
        store.cue(0).update([&](tolvane::engine::Cue& c) { c.text = next; });
        window.r->render();
        spans.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    tolvane::bench::count_percentiles(st, spans);
    st.counters["goal_p99_ms"] = 2;
}
BENCHMARK(BM_CueTextKeystroke)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

}  // namespace bench_display_windows
