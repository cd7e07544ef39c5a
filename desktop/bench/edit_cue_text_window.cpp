// The Edit cue text window:
//   BM_EditCueTextKeystroke      its root on a TestRenderer over a page double: one editor report of
//                                a keystroke in a 16 KiB cue text, from the report's arrival to the
//                                cue's text written into the store and the window's effects run
//                                (`p50_ms`, `p99_ms`; goal p99 under 2 ms)
//   BM_EditCueTextOpenToFirstFrame  warm, in a real WebKitGTK page: from the main window's open
//                                request to the first animation frame of the shown, styled page
//                                (goal under 150 ms); run under xvfb-run -a with the release preset
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "process/startup.hpp"
#include "reactive/component.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/time.hpp"
#include "ui/windows/edit_cue_text/edit_cue_text_window.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/main/window_openers.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"

#include "../../shared-ui/tests/support/fed_page.hpp"
#include "support/text_cue_show.hpp"
#include "../tests/support/fake_shell.hpp"
#include "../window-tests/support/hidden_desk.hpp"
#include "webview_shell/testing/page_queries.hpp"
#include "../../core/bench/percentiles.hpp"

namespace bench_edit_cue_text_window {

namespace {

namespace state = tolvane::engine::state;
namespace frame = tolvane::ui::windows::frame;
namespace main_window = tolvane::ui::windows::main;
using tolvane::ui::windows::CueWindowProps;
using tolvane::ui::windows::edit_cue_text::edit_cue_text_window;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// 16 KiB of formatted cue text as the editor reports it: paragraphs with bold words and a colour.
std::string formatted_text() {
    std::string text;
    while (text.size() < 16 * 1024) {
        text += "<div>Stand by <span style=\"font-weight: bold;\">lights</span> and <span style=\"color: "
                "var(--cue-rich-color-red);\">sound</span>, wait for the house to settle, then go on the "
                "conductor's downbeat.</div>";
    }
    return text;
}

void BM_EditCueTextKeystroke(benchmark::State& st) {
    const std::string text = formatted_text();
    state::AppStore store{bench_desk::text_cue_show(text), state::Services{}};
    test_support::FakeLoop loop;
    const auto desktop = test_support::fake_desktop(loop);
    const auto page = std::make_shared<shared_ui::testing::FedPage>();
    reactive::TestRenderer r(reactive::component(edit_cue_text_window, CueWindowProps{"c-1", &store, nullptr}),
                             [&](reactive::VirtualDom& dom) {
                                 dom.provide_root_context<webview_shell::DesktopHandle>(desktop);
                                 dom.provide_root_context<reactive::DocumentHandle>(page);
                             });
    r.render();
    r.render();
    std::optional<runtime::mpsc::UnboundedSender<std::string>> editor;
    for (auto& evaluation : page->evaluations)
        if (evaluation.script.find("cueRichWired") != std::string::npos) editor = evaluation.to_app;
    if (!editor) {
        st.SkipWithError("the editor was never wired");
        return;
    }
    std::vector<double> spans;
    std::size_t typed = 0;
    for (auto _ : st) {
        // A keystroke inside the last paragraph, reported whole as the page does.
        const std::string html = text.substr(0, text.size() - 6) + std::string(++typed % 40 + 1, 'x') + "</div>";
        const std::string report = "{\"type\":\"cueRichInput\",\"html\":" + reactive::script_json_string(html) + "}";
        const auto start = Clock::now();
        (void)editor->send(report);
        r.render();
        spans.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (store.peek().project.cues[0].text.find("x</div>") == std::string::npos) st.SkipWithError("nothing stored");
    tolvane::bench::count_percentiles(st, spans);
    st.counters["goal_p99_ms"] = 2;
}
BENCHMARK(BM_EditCueTextKeystroke)->Unit(benchmark::kMicrosecond)->Iterations(2000);

runtime::Task<void> measure_open(webview_shell::Shell& shell, state::AppStore& store, int warm_up, int count,
                                 std::vector<double>& seconds) {
    (void)co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; });
    auto windows = frame::shell_window_system(shell.context(1));
    for (int i = 0; i < warm_up + count; ++i) {
        const auto start = Clock::now();
        co_await main_window::open_edit_cue_text_window("c-1", &store, windows, edit_cue_text_window, true);
        const auto handle = store.peek().cue_text_editor_window.lock();
        const auto* opened = dynamic_cast<const frame::SecondaryWindowShell*>(handle.get());
        if (opened == nullptr) break;
        const webview_shell::WindowId id = opened->window_id();
        auto window = shell.context(id);
        while (window && !hidden_desk::native_visible(*window)) co_await runtime::sleep(1ms);
        // The first frame of the shown page, awaited directly: a polling wait would add its step.
        (void)co_await window->eval("return await new Promise(r => requestAnimationFrame(() => r(true)))")->join();
        if (i >= warm_up) seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        window->post_window_close(id);
        window.reset();
        (void)co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; });
    }
    webview_shell::testing::shut_down(shell);
}

void BM_EditCueTextOpenToFirstFrame(benchmark::State& st) {
    constexpr int warm_up = 3;
    const int count = static_cast<int>(st.max_iterations);
    state::AppStore store{bench_desk::text_cue_show(formatted_text()), state::Services{}};
    std::vector<double> seconds;
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    runtime::UiExecutor executor;
    runtime::JoinHandle<void> driver;
    (void)hidden_desk::run(executor, "tolvane-edit-cue-text-bench", std::nullopt, [&](webview_shell::Shell& shell) {
        driver = executor.spawn(measure_open(shell, store, warm_up, count, seconds));
    });
    if (seconds.size() < static_cast<std::size_t>(count)) {
        st.SkipWithError("a window did not open");
        return;
    }
    std::size_t i = 0;
    for (auto _ : st) st.SetIterationTime(seconds[i++]);
    st.counters["goal_ms"] = 150;
}
BENCHMARK(BM_EditCueTextOpenToFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_edit_cue_text_window
