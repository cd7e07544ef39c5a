// The secondary windows, warm, from the open request to their first styled frame on the screen
// (support/window_open.hpp says how). Goal: under 150 ms. Run under xvfb-run with the release preset.
//   BM_FrameOpenToFirstStyledFrame  a framed window with a plain body of 40 rows
//   BM_EditCueOpenToFirstFrame      the Edit Cue window of a cue with 200 tracks, opened through the
//                                   main window's opener (what Ctrl+E calls): the span starts at the
//                                   opener's call, since the desk here is a stand-in without the
//                                   main window's keys
//   BM_EqWindowOpenToFirstFrame     the EQ window of a cue's audio track, opened through its opener
//   BM_SettingsOpenToFirstFrame     the Settings window on its Outputs tab, over a show of 8 outputs
//                                   (the list and the form of the first one), through its opener
//   BM_BatchEditOpenToFirstFrame    Batch Edit Cues over a show of 200 cues, three of them picked
//   BM_ImportCuesOpenToFirstFrame   Import Cues over another show of 200 cues on 8 outputs, 4 devices
//   BM_SendProjectOpenToFirstFrame  Send Project while four desks announce themselves on loopback
//   BM_EditCueNameKeyToPaint        keys typed into the Edit Cue window's cue name field (X key
//                                   events sent to the window): from the send to the frame the
//                                   page paints after the field's input, `p50_ms` and `p99_ms`.
//                                   Under load: taskset -c 6,7 with four `yes` loops on those cores
//   BM_EqSpectrumUiBusy/1           the EQ window open for 5 s while a stand-in audio thread feeds
//                                   its tap at 48 kHz: `ui_busy_percent`, the UI thread's CPU time
//                                   over the 5 s (the spectrum's goal: under 6); /0 is the same
//                                   with no samples arriving, the window's floor
// Run it as the desk runs, without WebKit's variables: without a GPU the desk draws its pages
// without compositing. Forced on (WEBKIT_FORCE_COMPOSITING_MODE=1), Xvfb's compositing mode
// rasterises through software GL (llvmpipe), and the Edit Cue page's first frame then waits
// several hundred ms on the web process's shader compiles, not on the desk.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
#include <string_view>
#include <thread>
#include <vector>

#include "engine/playback/playback_manager.hpp"
#include "engine/state/import_store.hpp"
#include "engine/track_edit.hpp"
#include "process/startup.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/time.hpp"
#include "ui/windows/batch_edit/batch_edit_window.hpp"
#include "ui/windows/edit_cue/edit_cue_window.hpp"
#include "ui/windows/eq/eq_window.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "ui/windows/frame/window_frame.hpp"
#include "ui/windows/import_cues/import_cues_window.hpp"
#include "ui/windows/main/window_openers.hpp"
#include "ui/windows/send_project/send_project_window.hpp"
#include "ui/windows/settings/settings_window.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"

#include "../window-tests/support/hidden_desk.hpp"
#include "support/window_open.hpp"
#include "webview_shell/testing/page_queries.hpp"
#include "../../core/bench/percentiles.hpp"

namespace bench_frame_open {

namespace {

namespace state = tolvane::engine::state;
namespace frame = tolvane::ui::windows::frame;
namespace main_window = tolvane::ui::windows::main;
namespace send = tolvane::engine::send;
namespace engine = tolvane::engine;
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

using window_open_bench::run_opens;
using window_open_bench::window_id_of;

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
        co_return window_id_of(store.peek().edit_cue_window);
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
    co_return window_id_of(store.peek().eq_window);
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
        co_return window_id_of(store.peek().settings_window);
    });
}


// A show of 200 cues, three of them multi-selected in the main window.
void BM_BatchEditOpenToFirstFrame(benchmark::State& state) {
    state::GlobalStore initial;
    for (int i = 0; i < 200; ++i) {
        tolvane::engine::Cue cue = cue_of_tracks(4);
        cue.id = "c" + std::to_string(i);
        cue.name = "Cue " + std::to_string(i + 1);
        cue.number = static_cast<std::uint32_t>(i + 1);
        initial.project.cues.push_back(std::move(cue));
    }
    initial.multi_selection = {4, 5, 6};
    state::AppStore store{std::move(initial), state::Services{}};
    run_opens(state, [&store](const std::shared_ptr<frame::WindowSystem>& windows)
                  -> runtime::Task<std::optional<webview_shell::WindowId>> {
        co_await main_window::open_menu_window(main_window::SecondaryWindow::batch_edit, &store, windows,
                                               tolvane::ui::windows::batch_edit::batch_edit_window_root);
        co_return window_id_of(store.peek().batch_edit_window);
    });
}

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
        for (int t = 0; t < 3; ++t) {
            engine::Track track;
            engine::AudioTrack a;
            a.output = "s-out" + std::to_string((i + t) % 8);
            a.path = "audio/take" + std::to_string(i) + ".wav";
            engine::SourceInfo info;
            info.samplerate = 48000;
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

// Another show of 200 cues on 8 outputs and 4 devices; the window's teardown empties the import
// store, so each open holds the show again first (not timed).
void BM_ImportCuesOpenToFirstFrame(benchmark::State& state) {
    state::GlobalStore initial;
    initial.project.outputs = window_open_bench::numbered_outputs(8);
    state::AppStore store{std::move(initial), state::Services{}};
    reactive::Store<state::ImportStore> imports{state::ImportStore{}};
    const tolvane::engine::project::Project show = other_show();
    run_opens(
        state,
        [&store, imports = imports.lens()](const std::shared_ptr<frame::WindowSystem>& windows)
            -> runtime::Task<std::optional<webview_shell::WindowId>> {
            co_await main_window::open_import_cues_window(&store, imports, windows,
                                                          tolvane::ui::windows::import_cues::import_cues_window);
            co_return window_id_of(store.peek().import_window);
        },
        [&] { imports.lens().update([&](state::ImportStore& s) { s.imported.emplace(show, "/shows/other/Other show.tvproject"); }); });
}

std::shared_ptr<send::DiscoveryOptions> listening = [] {
    auto made = std::make_shared<send::DiscoveryOptions>();
    made->bind_ip = send::Ipv4{127, 0, 0, 1};
    made->port = 0;
    return made;
}();

reactive::Element send_window_on_bench_port(const tolvane::ui::windows::StoreWindowProps& props) {
    reactive::use_hook([] {
        reactive::provide_context(tolvane::ui::windows::send_project::SendDiscoveryOverride{listening});
        return 0;
    });
    return reactive::Element(reactive::component(tolvane::ui::windows::send_project::send_project_window, props));
}

// The announcing desks' sockets, closed with the task that holds them.
struct Sockets {
    std::vector<int> fds;
    Sockets() = default;
    Sockets(const Sockets&) = delete;
    Sockets& operator=(const Sockets&) = delete;
    ~Sockets() {
        for (int fd : fds) ::close(fd);
    }
};

// Four desks' announcements from 127.0.0.2 to 127.0.0.5 to the open window's listener, every 200 ms,
// until the shell ends.
runtime::Task<void> announce() {
    const char* names[] = {"FOH desk", "Monitor world", "Stage left playback", "Broadcast truck"};
    Sockets sockets;
    for (std::uint32_t host = 2; host <= 5; ++host) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000000u | host);
        (void)::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        sockets.fds.push_back(fd);
    }
    for (;;) {
        if (const auto port = listening->bound_port->load()) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            for (std::size_t i = 0; i < sockets.fds.size(); ++i) {
                const std::string ping = std::string(R"({"name":")") + names[i] + R"(","port":80,"version":"1"})";
                (void)::sendto(sockets.fds[i], ping.data(), ping.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
        }
        co_await runtime::sleep(200ms);
    }
}

// The Send Project window while four desks announce themselves; its listener listens on 127.0.0.1
// at a port of the system's choosing.
void BM_SendProjectOpenToFirstFrame(benchmark::State& state) {
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    runtime::BlockingPool pool(1);
    runtime::JoinHandle<void> announcing;
    run_opens(
        state,
        [&store](const std::shared_ptr<frame::WindowSystem>& windows)
            -> runtime::Task<std::optional<webview_shell::WindowId>> {
            co_await main_window::open_menu_window(main_window::SecondaryWindow::send_project, &store, windows,
                                                   send_window_on_bench_port);
            co_return window_id_of(store.peek().send_window);
        },
        {},
        [&](webview_shell::Shell&, runtime::UiExecutor& executor) {
            executor.set_blocking_pool(&pool);
            announcing = executor.spawn(announce());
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
    webview_shell::testing::shut_down(shell);
}

// The window's web view: the widget of WebKit's view type under the GTK window.
GtkWidget* find_web_view(GtkWidget* widget) {
    if (std::string_view(G_OBJECT_TYPE_NAME(widget)) == "WebKitWebView") return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = find_web_view(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

double epoch_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

constexpr int typed_keys = 60;

// Each key's time from its send to the page's first frame after the field's input event (the
// page's clock and ours are both the system clock).
runtime::Task<void> measure_typing(webview_shell::Shell& shell, state::AppStore& store, std::vector<double>& ms) {
    (void)co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; });
    auto windows = frame::shell_window_system(shell.context(1));
    co_await tolvane::ui::windows::main::open_edit_cue_window(&store, windows,
                                                              tolvane::ui::windows::edit_cue::edit_cue_window_root, 0);
    const auto opened = window_id_of(store.peek().edit_cue_window);
    auto window = opened ? shell.context(*opened) : nullptr;
    if (window) {
        (void)co_await webview_shell::testing::wait_until([&] { return hidden_desk::native_visible(*window); });
        auto* gtk_window = static_cast<GtkWidget*>(window->webview().native_window());
        GtkWidget* view = find_web_view(gtk_window);
        const auto ready = co_await window->eval(
            "const el = await new Promise((r) => { const look = () => { const e = document.querySelector("
            "'.edit-cue-window .inset-label input'); if (e) r(e); else setTimeout(look, 5); }; look(); });"
            "el.focus(); el.select(); window._paints = [];"
            "el.addEventListener('input', () => requestAnimationFrame(() => setTimeout(() => "
            "window._paints.push(performance.timeOrigin + performance.now()), 0)));"
            "return true;")->join();
        if (view != nullptr && ready && *ready == "true") {
            gtk_widget_grab_focus(view);
            // Real X input (XTEST), as the operator's keyboard gives it; the spawn does not block
            // the loop, and its start-up is part of every key's figure alike.
            (void)g_spawn_command_line_sync("xdotool search --onlyvisible --name \"^Tolvane - Edit Cue$\" windowfocus --sync",
                                            nullptr, nullptr, nullptr, nullptr);
            for (int i = 0; i < typed_keys; ++i) {
                const std::string key = std::string("xdotool key ") + static_cast<char>('a' + i % 26);
                const double sent = epoch_ms();
                if (!g_spawn_command_line_async(key.c_str(), nullptr)) break;
                const auto painted = co_await window->eval(
                    "return await new Promise((r) => { const n = " + std::to_string(i) +
                    "; const until = Date.now() + 10000; const check = () => window._paints.length > n ? "
                    "r(window._paints[n]) : Date.now() > until ? r(null) : setTimeout(check, 1); check(); });")->join();
                if (!painted || *painted == "null") break;
                ms.push_back(std::stod(*painted) - sent);
            }
        }
        window->post_window_close(*opened);
    }
    window.reset();
    webview_shell::testing::shut_down(shell);
}

void BM_EditCueNameKeyToPaint(benchmark::State& state) {
    state::GlobalStore initial;
    initial.project.cues.push_back(cue_of_tracks(20));
    state::AppStore store{std::move(initial), state::Services{}};
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    std::vector<double> ms;
    {
        runtime::UiExecutor executor;
        runtime::JoinHandle<void> driver;
        (void)hidden_desk::run(executor, "tolvane-frame-bench", std::nullopt, [&](webview_shell::Shell& shell) {
            driver = executor.spawn(measure_typing(shell, store, ms));
        });
    }
    if (ms.size() < static_cast<std::size_t>(typed_keys)) {
        state.SkipWithError("a key was not painted");
        return;
    }
    for (auto _ : state) state.SetIterationTime(ms.back() / 1000);
    tolvane::bench::count_percentiles(state, ms);
    state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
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
BENCHMARK(BM_BatchEditOpenToFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCuesOpenToFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendProjectOpenToFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditCueNameKeyToPaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqSpectrumUiBusy)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace bench_frame_open
