// The running desk's speed, with the main window's real event dispatch, the store's play gate,
// the playback manager and a virtual audio device whose callback a thread of its own calls every
// 256 frames (5.33 ms at 48 kHz), as a sound server would:
//   - GO to sound: from an OSC datagram (or a remote play request as the server hands it to the
//     main window) to the callback that writes the cue's first sample into the device buffer.
//     The counters `p50_ms` and `p99_ms` include up to one device period of waiting for the next
//     callback (`period_ms`); the time itself is wall time, the file opens run on the blocking pool.
//   - The UI thread's busy share while 200 tracks play: the cue manager's passes every 50 ms, each
//     publishing the remote snapshot when the live table changed (`busy_percent`).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "../tests/playback/playback_rig.hpp"
#include "engine/osc_input/osc_input.hpp"
#include "engine/playback/cue_manager.hpp"
#include "engine/settings/settings_file.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/state/playback_adapter.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/scope.hpp"
#include "reactive/store.hpp"
#include "server/remote_publishing.hpp"
#include "ui/windows/main/event_loop.hpp"

namespace {

using namespace tolvane::engine;
using Clock = std::chrono::steady_clock;
constexpr std::size_t period_frames = 256;
constexpr auto period = std::chrono::microseconds(5333);

class SilentPage final : public reactive::Document {
public:
    std::shared_ptr<reactive::Evaluator> eval(std::string) override { return nullptr; }
    void set_title(std::string) override {}
};
class SilentWindow final : public state::WindowShell {
public:
    reactive::Document* document() override { return &page; }
    void close() override {}
    void reveal() override {}
    SilentPage page;
};

// The device's callback thread: renders a period on time, every period, and notes when the first
// non-silent period after `armed` came out.
class CallbackThread {
public:
    explicit CallbackThread(std::shared_ptr<platform::audio::VirtualDevice> device) : device_(std::move(device)) {
        thread_ = std::thread([this] { run(); });
    }
    ~CallbackThread() {
        stop_.store(true);
        thread_.join();
    }
    void arm() {
        heard_.store(false);
        armed_.store(true);
    }
    bool heard() const { return heard_.load(); }
    Clock::time_point heard_at() const { return heard_at_; }
    bool silent() const { return silent_.load(); }

private:
    void run() {
        std::vector<float> buffer(period_frames * 2);
        auto next = Clock::now();
        while (!stop_.load()) {
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            (void)device_->render_into(buffer.data(), period_frames);
            const bool sound = std::any_of(buffer.begin(), buffer.end(), [](float v) { return v != 0.0f; });
            silent_.store(!sound);
            if (sound && armed_.load()) {
                heard_at_ = Clock::now();
                armed_.store(false);
                heard_.store(true);
            }
            next += period;
            std::this_thread::sleep_until(next);
        }
    }
    std::shared_ptr<platform::audio::VirtualDevice> device_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> armed_{false};
    std::atomic<bool> heard_{false};
    std::atomic<bool> silent_{true};
    Clock::time_point heard_at_{};
    std::thread thread_;
};

// Never inlined: g++ 12 reports a false "maybe uninitialized" in the record's temporary otherwise.
[[gnu::noinline]] std::unique_ptr<state::AppStore> make_store(state::GlobalStore initial, state::Services services) {
    return std::make_unique<state::AppStore>(std::move(initial), std::move(services));
}

// A desk on the virtual host: the store, the manager on one open virtual device, `cues` cues of
// `tracks_per_cue` constant-level tracks each.
struct Desk {
    playback_test::Rig rig;  // the WAV files, the virtual host and the manager
    runtime::UiExecutor executor;
    runtime::BlockingPool pool{16};
    std::shared_ptr<platform::audio::VirtualDevice> device;
    std::unique_ptr<state::AppStore> store;
    std::unique_ptr<state::ManagerPlayback> port;
    std::shared_ptr<SilentWindow> window = std::make_shared<SilentWindow>();
    reactive::Store<state::AlertStore> alerts;
    std::unique_ptr<reactive::Scope> scope;
    std::optional<MainWindowSender> sender;
    std::optional<MainWindowReceiver> receiver;

    Desk(std::size_t cues, std::size_t tracks_per_cue) {
        executor.bind_to_current_thread();
        executor.set_blocking_pool(&pool);
        auto& a = rig.add_device("A");
        device = a.device;
        state::GlobalStore initial;
        initial.main_window_context = window;
        initial.settings.play_cue_min_interval_ms = 0;
        initial.settings.multiplay = true;
        initial.settings.stop_fade_out_time = core::Duration{};
        initial.project.outputs = rig.store.output_list;
        for (std::size_t c = 0; c < cues; ++c) {
            Cue cue;
            cue.id = "cue-" + std::to_string(c);
            cue.number = static_cast<std::uint32_t>(c + 1);
            for (std::size_t t = 0; t < tracks_per_cue; ++t) {
                cue.tracks.push_back(rig.audio_track("t" + std::to_string(c) + "-" + std::to_string(t), "A", 30.0));
            }
            initial.project.cues.push_back(std::move(cue));
        }
        auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
        sender = std::move(tx);
        receiver = std::move(rx);
        state::Services services;
        services.save_settings = [](const settings::Settings&) {};
        store = make_store(std::move(initial), std::move(services));
        port = std::make_unique<state::ManagerPlayback>(*store, rig.manager, state::ManagerWiring{nullptr, nullptr, *sender});
        store->services().playback = port.get();
        scope = std::make_unique<reactive::Scope>(executor);
        settings::control_devices_enabled_flag.store(true);
    }
    ~Desk() { rig.manager.multiplexes.clear(); }

    tolvane::ui::windows::main::EventLoopContext context() {
        return tolvane::ui::windows::main::EventLoopContext{*store, alerts.lens(), *scope, {}};
    }
    // The main window's loop for what is queued now: each event dispatched, then its tasks run
    // until `done`.
    template <class Done>
    void dispatch_until(Done done) {
        while (auto event = receiver->try_recv()) {
            tolvane::ui::windows::main::dispatch_main_window_event(context(), std::move(*event), executor.clock().now());
        }
        while (!done()) {
            if (executor.run_ready() == 0) std::this_thread::yield();
        }
    }
    void stop_everything(CallbackThread& callback) {
        auto stop = executor.spawn(state::stop_all_playing(*store, true));
        while (!stop.is_finished() || !callback.silent()) {
            if (executor.run_ready() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The stopped tracks leave the mixer on the next periods.
        std::this_thread::sleep_for(4 * period);
    }
};

double percentile_ms(std::vector<double> samples, double fraction) {
    if (samples.empty()) return 0;
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at), samples.end());
    return samples[at];
}

void report(benchmark::State& state, const std::vector<double>& samples) {
    state.counters["p50_ms"] = percentile_ms(samples, 0.5);
    state.counters["p99_ms"] = percentile_ms(samples, 0.99);
    state.counters["period_ms"] = std::chrono::duration<double, std::milli>(period).count();
}

// An OSC "/go" datagram: the selected cue.
void BM_OscGoToFirstSample(benchmark::State& state) {
    Desk desk(2, 1);
    CallbackThread callback(desk.device);
    static constexpr std::uint8_t go[] = {'/', 'g', 'o', 0, ',', 0, 0, 0};
    std::vector<double> samples;
    for (auto _ : state) {
        callback.arm();
        const auto start = Clock::now();
        (void)osc_input::handle_osc_datagram(std::span<const std::uint8_t>(go), *desk.sender);
        desk.dispatch_until([&] { return callback.heard(); });
        samples.push_back(std::chrono::duration<double, std::milli>(callback.heard_at() - start).count());
        state.PauseTiming();
        desk.stop_everything(callback);
        state.ResumeTiming();
    }
    report(state, samples);
}
BENCHMARK(BM_OscGoToFirstSample)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// A remote play of a cue by id, as the remote server hands it to the main window.
void BM_RemotePlayToFirstSample(benchmark::State& state) {
    Desk desk(2, 1);
    CallbackThread callback(desk.device);
    std::vector<double> samples;
    for (auto _ : state) {
        callback.arm();
        const auto start = Clock::now();
        auto [reply, answer] = runtime::oneshot::channel<bool>();
        (void)desk.sender->send(RemoteActionRequest{shared_ui::PlayCue{"cue-1", false},
                                                    std::make_shared<runtime::oneshot::Sender<bool>>(std::move(reply))});
        desk.dispatch_until([&] { return callback.heard(); });
        samples.push_back(std::chrono::duration<double, std::milli>(callback.heard_at() - start).count());
        state.PauseTiming();
        desk.stop_everything(callback);
        state.ResumeTiming();
    }
    report(state, samples);
}
BENCHMARK(BM_RemotePlayToFirstSample)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 tracks (20 cues of 10) play for the benchmark's time; the UI thread runs the cue manager's
// 50 ms passes, publishing the snapshot whenever the live table changed, and sleeps between them.
void BM_UiBusyShareWith200Tracks(benchmark::State& state) {
    Desk desk(20, 10);
    CallbackThread callback(desk.device);
    for (std::size_t c = 0; c < 20; ++c) {
        auto play = desk.executor.spawn(state::play_cue(*desk.store, "cue-" + std::to_string(c), {}));
        desk.dispatch_until([&] { return play.is_finished(); });
    }
    if (desk.store->peek().live_playback.live_cues.size() != 20) {
        state.SkipWithError("the cues did not all start");
        return;
    }
    auto [snapshot_tx, snapshot_rx] = runtime::watch::channel<std::string>("{}");
    auto snapshot = std::make_shared<runtime::watch::Sender<std::string>>(std::move(snapshot_tx));
    desk.store->field(&state::GlobalStore::remote, state::StoreField::remote).update([&](state::RemoteServerState& r) {
        r.snapshot = snapshot;
    });
    playback::ManagerPlays plays(desk.rig.manager, desk.port->services());
    playback::CueManagerParts parts;
    parts.store = desk.store.get();
    parts.plays = &plays;
    parts.time = tolvane::server::desk_time();
    parts.publish_snapshot = [](state::AppStore& s) { (void)tolvane::server::publish_remote_snapshot(s, tolvane::server::desk_time()); };
    playback::CueManager manager(desk.executor, std::move(parts));

    Clock::duration busy{};
    const auto began = Clock::now();
    std::uint32_t passes = 0;
    for (auto _ : state) {
        const auto step = Clock::now();
        manager.pass(++passes % 5 == 0);
        (void)desk.executor.run_ready();
        busy += Clock::now() - step;
        std::this_thread::sleep_until(step + playback::cue_manager_period);
    }
    const auto elapsed = Clock::now() - began;
    state.counters["busy_percent"] = 100.0 * std::chrono::duration<double>(busy).count() / std::chrono::duration<double>(elapsed).count();
    state.counters["live_tracks"] = 200;
}
BENCHMARK(BM_UiBusyShareWith200Tracks)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
