// The waveform editor's drags as the desk runs them: the Edit Cue window and the main window's cue
// list, each on its own TestRenderer, over one store of 1,000 cues whose first cue plays 8 audio
// tracks on the real playback manager and a virtual device (its callback called every 256 frames
// by a thread of its own, as a sound server would). The edited track is the first of them, a
// three-hour file at 48 kHz (a sparse WAV: its header is real, its samples are holes read as
// silence) analysed into 506,250 levels, drawn in a content element 1,614 x 126 px (W 1,600, H 126).
//
// Each case presses a handle, then plays 600 window bridge "mousemove" messages, one per
// iteration, each timed from the message to the end of the work it causes on the UI thread: the
// bridge's task and `waveform_window_input`, the renders of both windows and the application of
// their batches to the renderers' DOMs.
//   BM_FadeInHandleDrag     the fade-in handle, one px a move
//   BM_MarkerDrag           a marker, one px a move
//   BM_EnvelopePointDrag    the middle one of 21 envelope points, one px a move, passing its
//                           neighbours (re-sorted with the drag following it) and handed to the
//                           playing track on every move
// Counters: `p50_ms`, `p99_ms` (goal `goal_p99_ms`: 4), `path_builds` (waveform paths rebuilt
// during the drag; must be 0), `batch_bytes` and `batch_bytes_max` (the Edit Cue window's edit batch
// per move; goal `goal_batch_bytes`: 1 KB), `main_batch_bytes` (the main window's).
// WAVEFORM_DRAG_OPS=1 prints the ops of each case's last move.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../tests/playback/playback_rig.hpp"
#include "components/tooltip/tooltip.hpp"
#include "engine/playback/live_table.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/state/playback_adapter.hpp"
#include "engine/state/row_playback.hpp"
#include "reactive/component.hpp"
#include "reactive/edits.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/test_renderer.hpp"
#include "row_playback/row_playback.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/waveform/waveform_editor.hpp"
#include "ui/windows/edit_cue/edit_cue_state.hpp"
#include "ui/windows/edit_cue/edit_cue_window.hpp"
#include "ui/windows/main/main_cue_list.hpp"

#include "support/main_window_list.hpp"
#include "support/numbered_cue.hpp"
#include "support/waveform_show.hpp"

#include "../../shared-ui/tests/support/fed_page.hpp"
#include "../tests/support/fake_shell.hpp"
#include "../../core/bench/percentiles.hpp"

namespace bench_waveform_drag {

namespace {

namespace engine = tolvane::engine;
namespace state = tolvane::engine::state;
namespace edit_cue = tolvane::ui::windows::edit_cue;
namespace main_window = tolvane::ui::windows::main;
namespace wf = tolvane::ui::components::waveform;
using Clock = std::chrono::steady_clock;
using core::Duration;

constexpr std::size_t cue_count = 1000;
constexpr std::size_t playing_tracks = 8;
constexpr std::size_t period_frames = 256;
constexpr auto period = std::chrono::microseconds(5333);

// The content element as the page would measure it: W = 1,614 - 14, H = 126.
constexpr reactive::ClientRect content_rect{10, 300, 1614, 126};
constexpr double view_left = content_rect.x + 7;
constexpr double view_top = content_rect.y;

// The device's callback thread: renders a period on time, every period.
class CallbackThread {
public:
    explicit CallbackThread(std::shared_ptr<platform::audio::VirtualDevice> device) : device_(std::move(device)) {
        thread_ = std::thread([this] { run(); });
    }
    ~CallbackThread() {
        stop_.store(true);
        thread_.join();
    }
    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;

private:
    void run() {
        std::vector<float> buffer(period_frames * 2);
        auto next = Clock::now();
        while (!stop_.load()) {
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            (void)device_->render_into(buffer.data(), period_frames);
            next += period;
            std::this_thread::sleep_until(next);
        }
    }
    std::shared_ptr<platform::audio::VirtualDevice> device_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A 16-bit stereo WAV header for `frames` frames, the file extended to its full length without
// writing the samples: a three-hour file costs no disk and plays silence.
void write_sparse_wav(const std::filesystem::path& path, std::uint64_t frames) {
    const auto data = static_cast<std::uint32_t>(frames * 4);
    {
        std::ofstream out(path, std::ios::binary);
        playback_test::write_wav16_stereo_header(out, bench_desk::three_hour_rate, static_cast<std::uint32_t>(frames));
    }
    std::filesystem::resize_file(path, 44 + std::uint64_t{data});
}

// The edited track: the benches' three-hour track on a sparse file, trimmed a little.
engine::Track three_hour_track(const std::filesystem::path& folder) {
    const auto path = folder / "three-hours.wav";
    write_sparse_wav(path, bench_desk::three_hours_frames);
    engine::AudioTrack audio = bench_desk::three_hour_audio(path.string());
    audio.output = "out-A";
    audio.start = Duration::from_secs(30);
    audio.end = Duration::from_secs(10700);
    engine::Track track;
    track.id = "three-hours";
    track.name = "Three hours";
    track.trigger = engine::Trigger::ImmediateWithDelay;
    track.kind = std::move(audio);
    return track;
}

// The desk: the playback manager on one open virtual device, the store over it, both windows.
struct Desk {
    playback_test::Rig rig;
    runtime::UiExecutor executor;
    runtime::BlockingPool pool{16};
    std::unique_ptr<state::AppStore> store;
    std::unique_ptr<state::ManagerPlayback> port;
    std::optional<CallbackThread> callback;
    test_support::FakeLoop loop;
    std::shared_ptr<webview_shell::DesktopService> desktop = test_support::fake_desktop(loop);
    std::shared_ptr<shared_ui::testing::FedPage> edit_page = std::make_shared<shared_ui::testing::FedPage>();
    std::shared_ptr<shared_ui::testing::FedPage> main_page = std::make_shared<shared_ui::testing::FedPage>();
    std::optional<reactive::TestRenderer> main;
    std::optional<reactive::TestRenderer> edit;
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("waveform-drag-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::string error;

    Desk() {
        executor.bind_to_current_thread();
        executor.set_blocking_pool(&pool);
        auto device = rig.add_device("A").device;
        std::filesystem::create_directories(folder);
        state::GlobalStore initial;
        initial.settings.play_cue_min_interval_ms = 0;
        initial.settings.multiplay = true;
        initial.project.outputs = rig.store.output_list;
        initial.project.cues = bench_desk::cues_named_by_number(cue_count);
        engine::Cue& edited = initial.project.cues[0];
        edited.tracks.push_back(three_hour_track(folder));
        for (std::size_t t = 1; t < playing_tracks; ++t) {
            edited.tracks.push_back(rig.audio_track("t" + std::to_string(t), "A", 600.0));
        }
        state::Services services;
        services.save_settings = [](const engine::settings::Settings&) {};
        store = bench_desk::make_store(std::move(initial), std::move(services));
        port = std::make_unique<state::ManagerPlayback>(*store, rig.manager);
        store->services().playback = port.get();
        // As the desk wires it: an envelope edit reaches the playing track's live state.
        store->services().set_live_track_envelope = [s = store.get()](const std::string& id,
                                                                      const std::vector<engine::EnvelopePoint>& p) {
            engine::playback::set_live_track_envelope(s->peek().live_playback, id, p);
        };
        callback.emplace(device);

        auto play = executor.spawn(state::play_cue(*store, "cue-0", {}));
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!play.is_finished() && Clock::now() < deadline) {
            if (executor.run_ready() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::size_t live = 0;
        for (const auto& [id, cue] : store->peek().live_playback.live_cues) live += cue.tracks.size();
        if (live != playing_tracks) error = "the cue's " + std::to_string(playing_tracks) + " tracks did not all start";

        main.emplace(reactive::component(bench_desk::main_window_list,
                                         bench_desk::MainWindowListProps{store.get(), test_support::idle_cue_list_callbacks()}),
                     [this](reactive::VirtualDom& dom) {
                         dom.provide_root_context<reactive::DocumentHandle>(main_page);
                     });
        main->render();
        edit.emplace(reactive::component(edit_cue::edit_cue_window_root,
                                         tolvane::ui::windows::CueWindowProps{"cue-0", store.get(), nullptr}),
                     [this](reactive::VirtualDom& dom) {
                         dom.provide_root_context<webview_shell::DesktopHandle>(desktop);
                         dom.provide_root_context<reactive::DocumentHandle>(edit_page);
                     });
        settle();
        if (edit->id_of(".waveform-content") == 0) {
            error = "the Edit Cue window shows no waveform";
            return;
        }
        edit->set_client_rect(".waveform-content", content_rect);
        edit->dispatch(".waveform-content", "mouseenter", reactive::MouseData{});
        settle();
        // The drawing follows the measured width (W + 14) and holds the track's path.
        const std::string* width = nullptr;
        for (const auto* svg : edit->dom().query_all("svg")) {
            const std::string* aspect = svg->attribute("preserveAspectRatio");
            if (aspect && *aspect == "none") width = svg->attribute("width");
        }
        const auto* path = edit->dom().query("#wfpath-three-hours");
        const std::string* d = path ? path->attribute("d") : nullptr;
        if (!width || *width != "1614" || !d || d->empty()) {
            error = "the waveform was not drawn on the measured area (svg width " + (width ? *width : "none") +
                    ", path " + std::to_string(d ? d->size() : 0) + " bytes)";
        }
    }
    ~Desk() {
        edit.reset();
        main.reset();
        callback.reset();
        rig.manager.multiplexes.clear();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void settle() {
        for (int i = 0; i < 3; ++i) {
            (void)executor.run_ready();
            edit->render();
            main->render();
        }
    }

    // One window bridge message to the Edit Cue window's live installations.
    void message(const std::string& json) {
        for (auto& evaluation : edit_page->evaluations) {
            if (evaluation.script.find("await new Promise") != std::string::npos) (void)evaluation.to_app.send(json);
        }
    }

    const engine::AudioTrack& audio() { return *store->peek().project.cues[0].tracks[0].audio(); }
};

// Circles of `fill` as (x, y, id), left to right.
struct Circle {
    double x = 0;
    double y = 0;
    std::uint32_t id = 0;
};
std::vector<Circle> circles(reactive::TestRenderer& r, std::string_view fill) {
    std::vector<Circle> out;
    for (const auto* n : r.dom().query_all("circle")) {
        const std::string* f = n->attribute("fill");
        const std::string* cx = n->attribute("cx");
        const std::string* cy = n->attribute("cy");
        if (f && *f == fill && cx && cy) out.push_back({std::atof(cx->c_str()), std::atof(cy->c_str()), n->id});
    }
    std::sort(out.begin(), out.end(), [](const Circle& a, const Circle& b) { return a.x < b.x; });
    return out;
}

reactive::MouseData mouse_at(double page_x, double page_y) {
    reactive::MouseData m;
    m.client_x = m.page_x = page_x;
    m.client_y = m.page_y = page_y;
    return m;
}

void print_ops(const char* what, const char* window, const std::vector<std::uint8_t>& batch) {
    if (std::getenv("WAVEFORM_DRAG_OPS") == nullptr) return;
    const auto edits = reactive::decode_edit_batch(batch);
    if (!edits) return;
    std::fprintf(stderr, "%s, last move, %s (%zu bytes):\n", what, window, batch.size());
    for (const auto& edit : *edits) std::fprintf(stderr, "  %s\n", reactive::describe(edit).c_str());
}

enum class Grab { FadeIn, Marker, EnvelopePoint };

// The press on the grabbed element; its page position, none when the window does not show it.
struct Press {
    std::uint32_t id = 0;
    double x = 0;
    double y = 0;
};
std::optional<Press> grab(Desk& desk, Grab what) {
    reactive::TestRenderer& r = *desk.edit;
    switch (what) {
        case Grab::FadeIn: {
            // The top handles are the fades, the left one fading in.
            for (const Circle& c : circles(r, "var(--background-color-light)")) {
                if (c.y < 20) return Press{c.id, view_left + c.x, view_top + c.y};
            }
            return std::nullopt;
        }
        case Grab::Marker: {
            const auto markers = circles(r, "var(--waveform-marker)");
            if (markers.size() < 2) return std::nullopt;
            const Circle& c = markers[1];
            return Press{c.id, view_left + c.x, view_top + c.y};
        }
        case Grab::EnvelopePoint: {
            const auto points = circles(r, "var(--selected-color)");
            if (points.size() != bench_desk::three_hour_envelope_points) return std::nullopt;
            const Circle& c = points[bench_desk::three_hour_envelope_points / 2];
            return Press{c.id, view_left + c.x, view_top + c.y};
        }
    }
    return std::nullopt;
}

void drag(benchmark::State& bench, Grab what, const char* name) {
    Desk desk;
    if (!desk.error.empty()) {
        bench.SkipWithError(desk.error.c_str());
        return;
    }
    const auto press = grab(desk, what);
    if (!press) {
        bench.SkipWithError("the window does not draw the grabbed element");
        return;
    }
    desk.edit->dispatch(press->id, "mousedown", mouse_at(press->x, press->y));
    desk.settle();
    const engine::AudioTrack before = desk.audio();

    const std::uint64_t builds = wf::waveform_path_build_count();
    std::vector<double> ms;
    std::vector<double> bytes;
    std::size_t main_bytes = 0;
    std::vector<std::uint8_t> last;
    std::vector<std::uint8_t> last_main;
    double x = press->x;
    double step = 1;
    for (auto _ : bench) {
        // One px a move, back and forth over 300 px so the drag stays inside the file's limits.
        x += step;
        if (x > press->x + 300 || x < press->x - 300) step = -step;
        const std::string json = "{\"type\":\"mousemove\",\"pageX\":" + std::to_string(x) +
                                 ",\"pageY\":" + std::to_string(press->y) + "}";
        const auto start = Clock::now();
        desk.message(json);
        auto batch = desk.edit->render();
        auto main_batch = desk.main->render();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        bytes.push_back(static_cast<double>(batch.size()));
        main_bytes += main_batch.size();
        last = std::move(batch);
        last_main = std::move(main_batch);
    }
    const std::uint64_t rebuilt = wf::waveform_path_build_count() - builds;
    desk.message(R"({"type":"mouseup","button":0})");
    desk.settle();
    print_ops(name, "Edit Cue window", last);
    print_ops(name, "main window", last_main);

    const engine::AudioTrack& after = desk.audio();
    const bool moved = what == Grab::FadeIn ? after.fadein != before.fadein
                       : what == Grab::Marker ? after.markers != before.markers
                                              : after.envelope != before.envelope;
    if (!moved) {
        bench.SkipWithError("the drag did not reach the track");
        return;
    }
    tolvane::bench::count_percentiles(bench, ms);
    bench.counters["goal_p99_ms"] = 4;
    bench.counters["path_builds"] = static_cast<double>(rebuilt);
    double total = 0;
    for (double b : bytes) total += b;
    bench.counters["batch_bytes"] = bytes.empty() ? 0 : total / static_cast<double>(bytes.size());
    bench.counters["batch_bytes_max"] = bytes.empty() ? 0 : *std::max_element(bytes.begin(), bytes.end());
    bench.counters["goal_batch_bytes"] = 1024;
    bench.counters["main_batch_bytes"] =
        ms.empty() ? 0 : static_cast<double>(main_bytes) / static_cast<double>(ms.size());
}

void BM_FadeInHandleDrag(benchmark::State& bench) { drag(bench, Grab::FadeIn, "fade-in handle"); }
void BM_MarkerDrag(benchmark::State& bench) { drag(bench, Grab::Marker, "marker"); }
void BM_EnvelopePointDrag(benchmark::State& bench) { drag(bench, Grab::EnvelopePoint, "envelope point"); }

BENCHMARK(BM_FadeInHandleDrag)->Iterations(600)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MarkerDrag)->Iterations(600)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EnvelopePointDrag)->Iterations(600)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

}  // namespace bench_waveform_drag
