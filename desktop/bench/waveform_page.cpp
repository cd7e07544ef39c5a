// The waveform editor in a real WebKitGTK page: the Edit Cue window, opened through the main
// window's opener beside a hidden stand-in desk, shows the first cue's three-hour track (48 kHz,
// 506,250 levels) in a content element 1,614 px wide (W 1,600, H 126; the window is sized for it).
// Run it in the release build under xvfb-run -a.
//   BM_CtrlWheelStep[OnSettledPage]   one Ctrl+wheel step over the drawing's middle (zooming in and
//                                     out in turn between 4 and 6.6), dispatched to the editor's
//                                     wheel handler from C++ with a WheelData, as the page's event
//                                     request would hand it over, until the page acknowledged the
//                                     batch (the path of the new zoom included)
//   BM_CtrlWheelStepFromPage          the same step as a WheelEvent dispatched on the content element
//                                     in the page, so it also travels the page's event request
//   BM_ScrollbarDragMove[OnSettledPage] the scrollbar thumb pressed, then one window "mousemove"
//                                     (a MouseEvent with the button held, dispatched on the page's
//                                     window: the window input bridge sends it) 2 px on, back and
//                                     forth, until the scroll changed and the page acknowledged the
//                                     batch
//   BM_SelectThreeHourTrack           the three-hour track selected from another audio track, until
//                                     the page acknowledged the batch that holds its measured path;
//                                     each from a painted page, the first three selections not timed
// Back to back, each step may also wait for the page to paint the one before; "OnSettledPage" waits
// for that paint first, untimed. Goals: one 16 ms frame at p99 for the wheel and the scrollbar,
// 100 ms warm for the selection (`goal_p99_ms`). Counters: `p50_ms`, `p99_ms`, `render_p50_ms`,
// `render_p99_ms` (until the window had rendered and handed its batch to the edit socket; the
// rest is the page's), `path_builds` (path texts built per step), `content_px` (the page's content
// element width).
#include <benchmark/benchmark.h>

#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "process/startup.hpp"
#include "reactive/component.hpp"
#include "reactive/event.hpp"
#include "reactive/event_data.hpp"
#include "reactive/event_kind.hpp"
#include "reactive/virtual_dom.hpp"
#include "runtime/executor.hpp"
#include "ui/components/waveform/waveform_editor.hpp"
#include "ui/windows/edit_cue/edit_cue_state.hpp"
#include "ui/windows/edit_cue/edit_cue_window.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/main/window_openers.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/page_pump.hpp"

#include "../window-tests/support/hidden_desk.hpp"
#include "support/numbered_cue.hpp"
#include "support/page_bench.hpp"
#include "support/waveform_show.hpp"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

namespace engine = tolvane::engine;
namespace state = tolvane::engine::state;
namespace edit_cue = tolvane::ui::windows::edit_cue;
namespace frame = tolvane::ui::windows::frame;
namespace wf = tolvane::ui::components::waveform;
namespace pump = webview_shell::testing;
using core::Duration;

constexpr std::size_t cue_count = 1000;
constexpr std::uint32_t rate = 48000;
constexpr double content_px = 1614;
constexpr std::uint64_t three_hour_row = 0;
constexpr std::uint64_t other_row = 1;
constexpr const char* path_id = "wfpath-three-hours";

using page_bench::ask;
using page_bench::shell;
using page_bench::ui;
using page_bench::wait_for_ack;
using page_bench::wait_for_paint;
using page_bench::window;  // the Edit Cue window, once it has opened
state::AppStore* store = nullptr;
const edit_cue::EditCueState* signals = nullptr;

engine::Track analysed_track(std::string id, std::uint64_t frames, std::size_t levels) {
    engine::AudioTrack audio;
    audio.path = "/nonexistent/" + id + ".wav";
    engine::SourceInfo info;
    info.channels = 2;
    info.samplerate = rate;
    info.frames = frames;
    audio.sourceinfo = info;
    audio.peaks = bench_desk::random_peaks(levels, frames / levels, rate);
    audio.fadein = Duration::from_secs(1);
    audio.fadeout = Duration::from_secs(1);
    engine::Track track;
    track.id = id;
    track.name = id;
    track.kind = std::move(audio);
    return track;
}

state::GlobalStore show() {
    state::GlobalStore initial;
    initial.project.cues = bench_desk::cues_named_by_number(cue_count);
    engine::Track three;
    three.id = "three-hours";
    three.name = three.id;
    three.kind = bench_desk::three_hour_audio("/nonexistent/three-hours.wav");
    initial.project.cues[0].tracks.push_back(std::move(three));
    initial.project.cues[0].tracks.push_back(analysed_track("ten-seconds", 10 * rate, 1000));
    return initial;
}

std::optional<std::string> attribute(const reactive::MountedNode& node, std::string_view name) {
    for (const auto& a : node.attributes) {
        if (a.name == name) return a.page_value();
    }
    return std::nullopt;
}

// The first element under `node`, in document order, whose `name` attribute holds `part`.
const reactive::MountedNode* find_element(const reactive::MountedNode& node, std::string_view name,
                                          std::string_view part) {
    if (node.kind == reactive::MountedNode::Kind::element) {
        const auto v = attribute(node, name);
        if (v && v->find(part) != std::string::npos) return &node;
    }
    for (const auto& child : node.children) {
        if (const auto* found = find_element(*child, name, part)) return found;
    }
    return nullptr;
}

const reactive::MountedNode* window_element(std::string_view name, std::string_view part) {
    auto* dom = shell->dom(window);
    return dom && dom->root() ? find_element(*dom->root(), name, part) : nullptr;
}

// The drawn path's text length in the window's tree; 0 while it has none.
std::size_t drawn_path_bytes() {
    const auto* path = window_element("id", path_id);
    const auto d = path ? attribute(*path, "d") : std::nullopt;
    return d ? d->size() : 0;
}

const edit_cue::EditCueProps* find_parts(const reactive::Scope& scope) {
    if (const auto* found = scope.find_context<edit_cue::EditCueProps>()) return found;
    for (const auto& child : scope.children()) {
        if (const auto* found = find_parts(*child)) return found;
    }
    return nullptr;
}

double page_number(const std::string& expression) {
    auto n = ask("return " + expression + ";");
    return n ? std::atof(n->c_str()) : -1;
}
double page_content_width() {
    return page_number("document.querySelector('.waveform-content').getBoundingClientRect().width");
}

// Pumps the loop until `done` holds; false after 10 s.
template <class Done>
bool pump_until(Done done) {
    const auto deadline = Clock::now() + 10s;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

struct Samples {
    page_bench::StepTimes times;
    std::uint64_t builds = 0;

    void report(benchmark::State& st, double goal) {
        st.counters["content_px"] = page_content_width();
        page_bench::report_steps(st, times);
        st.counters["goal_p99_ms"] = goal;
        if (times.ms.empty()) return;
        st.counters["path_builds"] = static_cast<double>(builds) / static_cast<double>(times.ms.size());
    }
};

// Times one step: `act` starts it, `reached` says the window has taken it (its signals moved);
// then the window's render and the page's acknowledgement.
template <class Act, class Reached>
bool timed_step(Samples& samples, Act act, Reached reached) {
    const std::uint64_t builds = wf::waveform_path_build_count();
    const auto start = Clock::now();
    act();
    if (!pump_until(reached) || !page_bench::finish_step(samples.times, start)) return false;
    samples.builds += wf::waveform_path_build_count() - builds;
    return true;
}

// The view at zoom 4, scrolled to the middle, settled in the page.
// The zoom settles first: a scroll written with it would be taken as one of the old zoom and
// re-centred (to the end of the file from zoom 1), where a drag to the right moves nothing.
bool zoomed_view() {
    signals->waveform_zoom.write(4.0);
    if (!wait_for_ack(Clock::now() + 10s)) return false;
    signals->waveform_scroll.write(1.5 * 1600);
    return wait_for_ack(Clock::now() + 10s) && wait_for_paint();
}

// The content element's middle, in page coordinates.
std::pair<double, double> content_middle() {
    auto x = ask("const r = document.querySelector('.waveform-content').getBoundingClientRect();"
                 "return [r.left + r.width / 2, r.top + r.height / 2];");
    if (!x) return {0, 0};
    double left = 0;
    double top = 0;
    std::sscanf(x->c_str(), "[%lf,%lf]", &left, &top);
    return {left, top};
}

void wheel_step(benchmark::State& st, bool settled, bool from_page) {
    if (!zoomed_view()) {
        st.SkipWithError("the page stopped answering");
        return;
    }
    const auto* content = window_element("class", "waveform-content");
    if (content == nullptr) {
        st.SkipWithError("the window shows no waveform");
        return;
    }
    const std::uint32_t content_id = content->id;
    const auto [mx, my] = content_middle();
    Samples samples;
    bool in = true;
    std::shared_ptr<reactive::Evaluator> pending;
    for (auto _ : st) {
        if (settled && !page_bench::wait_for_paint_untimed(st)) break;
        const double delta = in ? -100 : 100;
        in = !in;
        const double before = signals->waveform_zoom.peek();
        const bool ok = timed_step(
            samples,
            [&] {
                if (from_page) {
                    pending = shell->context(window)->eval(
                        "document.querySelector('.waveform-content').dispatchEvent(new WheelEvent('wheel', {"
                        "ctrlKey: true, deltaY: " + std::to_string(delta) + ", clientX: " + std::to_string(mx) +
                        ", clientY: " + std::to_string(my) + ", bubbles: true, cancelable: true})); return null;");
                    return;
                }
                reactive::WheelData wheel;
                wheel.ctrl_key = true;
                wheel.delta_y = delta;
                wheel.client_x = wheel.page_x = mx;
                wheel.client_y = wheel.page_y = my;
                reactive::Event event("wheel", std::any(wheel), reactive::event_bubbles("wheel"));
                shell->dom(window)->handle_event("wheel", event, content_id);
            },
            [&] { return signals->waveform_zoom.peek() != before; });
        if (!ok) {
            st.SkipWithError("the step did not reach the page");
            break;
        }
    }
    samples.report(st, 16);
    st.counters["zoom"] = signals->waveform_zoom.peek();
}

void scrollbar_move(benchmark::State& st, bool settled) {
    if (!zoomed_view()) {
        st.SkipWithError("the page stopped answering");
        return;
    }
    auto thumb_at = ask("const r = document.querySelector('.wf-scrollbar-thumb').getBoundingClientRect();"
                        "return [r.left + r.width / 2, r.top + r.height / 2];");
    const auto* thumb = window_element("class", "wf-scrollbar-thumb");
    if (!thumb_at || thumb == nullptr) {
        st.SkipWithError("the window shows no scrollbar thumb");
        return;
    }
    double tx = 0;
    double ty = 0;
    std::sscanf(thumb_at->c_str(), "[%lf,%lf]", &tx, &ty);
    reactive::MouseData press;
    press.client_x = press.page_x = tx;
    press.client_y = press.page_y = ty;
    reactive::Event down("mousedown", std::any(press), reactive::event_bubbles("mousedown"));
    shell->dom(window)->handle_event("mousedown", down, thumb->id);
    if (!wait_for_ack(Clock::now() + 10s)) {
        st.SkipWithError("the press did not reach the page");
        return;
    }
    Samples samples;
    double x = tx;
    double step = 2;
    std::shared_ptr<reactive::Evaluator> pending;
    for (auto _ : st) {
        if (settled && !page_bench::wait_for_paint_untimed(st)) break;
        x += step;
        if (x > tx + 100 || x < tx - 100) step = -step;
        const double before = signals->waveform_scroll.peek();
        const std::string script = "window.dispatchEvent(new MouseEvent('mousemove', {clientX: " + std::to_string(x) +
                                   ", clientY: " + std::to_string(ty) + ", buttons: 1, bubbles: true})); return null;";
        const bool ok = timed_step(
            samples, [&] { pending = shell->context(window)->eval(script); },
            [&] { return signals->waveform_scroll.peek() != before; });
        if (!ok) {
            st.SkipWithError("the move did not reach the page");
            break;
        }
    }
    pending = shell->context(window)->eval("window.dispatchEvent(new MouseEvent('mouseup', {button: 0})); return null;");
    (void)wait_for_ack(Clock::now() + 10s);
    samples.report(st, 16);
}

void BM_CtrlWheelStep(benchmark::State& st) { wheel_step(st, false, false); }
void BM_CtrlWheelStepOnSettledPage(benchmark::State& st) { wheel_step(st, true, false); }
void BM_CtrlWheelStepFromPage(benchmark::State& st) { wheel_step(st, true, true); }
void BM_ScrollbarDragMove(benchmark::State& st) { scrollbar_move(st, false); }
void BM_ScrollbarDragMoveOnSettledPage(benchmark::State& st) { scrollbar_move(st, true); }

void BM_SelectThreeHourTrack(benchmark::State& st) {
    constexpr int warm_up = 3;
    Samples samples;
    int round = 0;
    for (auto _ : st) {
        st.PauseTiming();
        signals->selected_track.write(other_row);
        const bool away = wait_for_ack(Clock::now() + 10s) && drawn_path_bytes() == 0 && wait_for_paint();
        st.ResumeTiming();
        if (!away) {
            st.SkipWithError("the other track's selection did not reach the page");
            break;
        }
        Samples* into = round++ < warm_up ? nullptr : &samples;
        Samples ignored;
        // The editor measures its content element first: its path comes with a later batch.
        const bool ok = timed_step(
            into ? *into : ignored, [] { signals->selected_track.write(three_hour_row); },
            [] { return drawn_path_bytes() > 1000 && !shell->dom(window)->has_dirty(); });
        if (!ok) {
            st.SkipWithError("the three-hour track's path did not reach the page");
            break;
        }
    }
    samples.report(st, 100);
    st.counters["path_bytes"] = static_cast<double>(drawn_path_bytes());
}

// Enough steps for a p99 that is not just the slowest one.
BENCHMARK(BM_CtrlWheelStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
BENCHMARK(BM_CtrlWheelStepOnSettledPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
BENCHMARK(BM_CtrlWheelStepFromPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
BENCHMARK(BM_ScrollbarDragMove)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
BENCHMARK(BM_ScrollbarDragMoveOnSettledPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
BENCHMARK(BM_SelectThreeHourTrack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(103);

// Opens the Edit Cue window of the first cue and sizes it so the content element is 1,614 px wide;
// false when it did not open or settle.
bool open_window() {
    auto windows = frame::shell_window_system(shell->context(1));
    auto open = ui->spawn(tolvane::ui::windows::main::open_edit_cue_window(store, windows,
                                                                          edit_cue::edit_cue_window_root, 0));
    if (!pump_until([&] { return open.is_finished(); })) return false;
    const auto handle = store->peek().edit_cue_window.lock();
    const auto* opened = dynamic_cast<const frame::SecondaryWindowShell*>(handle.get());
    if (opened == nullptr) return false;
    window = opened->window_id();
    if (!pump::pump_until_first_render(*shell, window, Clock::now() + 30s)) return false;
    auto context = shell->context(window);
    if (!context || !pump_until([&] { return hidden_desk::native_visible(*context); })) return false;
    const auto* parts = find_parts(shell->dom(window)->root_scope());
    if (parts == nullptr) return false;
    signals = &parts->state;
    auto* widget = static_cast<GtkWidget*>(context->webview().native_window());
    GtkWindow* top = GTK_WINDOW(gtk_widget_get_toplevel(widget));
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!wait_for_ack(Clock::now() + 10s) || !wait_for_paint()) return false;
        const double now = page_content_width();
        if (now == content_px) break;
        int width = 0;
        int height = 0;
        gtk_window_get_size(top, &width, &height);
        gtk_window_resize(top, width + static_cast<int>(content_px - now), height);
        const auto until = Clock::now() + 300ms;
        (void)pump_until([&] { return Clock::now() > until; });
    }
    return page_content_width() == content_px && wait_for_ack(Clock::now() + 10s) && drawn_path_bytes() > 1000;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    runtime::UiExecutor executor;
    ui = &executor;
    auto app_store = bench_desk::make_store(show(), state::Services{});
    store = app_store.get();
    window = 0;  // until the Edit Cue window opens
    webview_shell::ShellConfig config;
    config.window_attributes.title = "desk";
    config.window_attributes.visible = false;
    config.data_directory =
        std::filesystem::temp_directory_path() / ("tolvane-waveform-page-bench-" + std::to_string(getpid()));
    const int code = webview_shell::run_shell(
        executor, reactive::component(hidden_desk::desk, hidden_desk::DeskProps{}), config,
        [&](webview_shell::Shell& s, webview_shell::GtkWindowingHost& host) {
            shell = &s;
            pump::run_pumped_then_quit(host, [] {
                if (!pump_until([] { return shell->window_count() == 1; }) || !open_window()) {
                    std::fprintf(stderr, "the Edit Cue window did not open with the waveform at %g px (%g)\n",
                                 content_px, window ? page_content_width() : 0.0);
                    return;
                }
                benchmark::RunSpecifiedBenchmarks();
                shell->context(window)->post_window_close(window);
            });
        });
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(*config.data_directory, ignored);
    return code;
}
