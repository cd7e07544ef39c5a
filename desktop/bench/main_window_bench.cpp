// The running desk's speed, with the main window's real event loop, the store's play gate,
// the playback manager and a virtual audio device whose callback a thread of its own calls every
// 256 frames (5.33 ms at 48 kHz), at real-time priority when allowed, as a sound server would:
//   - GO to sound: from an OSC datagram (or a remote play request as the server hands it to the
//     main window), sent from a thread of its own while the UI thread sleeps, to the callback that
//     writes the cue's first sample into the device buffer. Each GO lands at another point of the
//     device period. `p50_ms` and `p99_ms` include up to one period of waiting for the next
//     callback: that period is the baseline (`period_ms`), and `margin_ms` = p99 - period is what
//     the desk adds, to stay under `goal_margin_ms`. `handed_p50_ms`/`handed_p99_ms` time the desk's
//     own part (GO to the tracks handed to the mixer); the file opens run on the blocking pool.
//     The `NullSink` variants play on the sound server's default sink instead (run them under
//     scripts/pulseaudio-fixture, README): the stream asks for 256-frame requests and holds two,
//     and the time ends when its write callback has filled a buffer with the cue's first sound.
//   - GO to sound at the sink's monitor (`AtMonitor`, under scripts/pulseaudio-fixture): the desk's
//     stream on the default sink at the default buffer size (512 frames), the time ending when a
//     recording of the sink's monitor (2 ms fragments) first holds sound; `paplay` of a WAV on the
//     same sink is timed the same way, from its spawn. The sound server's CPU at rest
//     (`SoundServerCpuAtRest`: utime + stime of the fixture's daemon over 5 s, percent of one core)
//     with the desk's stream open and nothing playing, with a `paplay` of silence, and with nothing.
//   - The UI thread's busy share while 200 tracks play: the cue manager's passes every 50 ms, each
//     publishing the remote snapshot when the live table changed (`busy_percent`).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../tests/playback/playback_rig.hpp"
#include "engine/playback/audio_multiplex.hpp"
#include "engine/playback/playback_manager.hpp"
#include "platform/audio_host.hpp"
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
#include "support/bench_desk.hpp"
#include "ui/windows/main/event_loop.hpp"
#include "../../core/bench/percentiles.hpp"

namespace bench_main_window_bench {

namespace {

using namespace tolvane::engine;
using Clock = std::chrono::steady_clock;
using tolvane::bench::percentile;
constexpr std::size_t period_frames = 256;
constexpr auto period = std::chrono::microseconds(5333);

using bench_desk::SilentWindow;

// Where the benchmark hears the desk: `arm` before a GO, then `heard_at` is when the first buffer
// with sound was written; `silent` says whether the last buffer was all zeros.
class Ear {
public:
    virtual ~Ear() = default;
    void arm() {
        heard_.store(false);
        armed_.store(true);
    }
    bool heard() const { return heard_.load(std::memory_order_acquire); }
    Clock::time_point heard_at() const { return heard_at_; }
    bool silent() const { return silent_.load(); }

protected:
    // Called by whoever writes the device buffer (or records it), right after.
    void written(const float* samples, std::size_t count) {
        const bool sound = std::any_of(samples, samples + count, [](float v) { return v != 0.0f; });
        silent_.store(!sound);
        if (sound && armed_.load()) {
            heard_at_ = Clock::now();
            armed_.store(false);
            heard_.store(true, std::memory_order_release);
        }
    }

private:
    std::atomic<bool> armed_{false};
    std::atomic<bool> heard_{false};
    std::atomic<bool> silent_{true};
    Clock::time_point heard_at_{};
};

// The device's callback thread: renders a period on time, every period.
class CallbackThread final : public Ear {
public:
    explicit CallbackThread(std::shared_ptr<platform::audio::VirtualDevice> device) : device_(std::move(device)) {
        thread_ = std::thread([this] { run(); });
    }
    ~CallbackThread() override {
        stop_.store(true);
        thread_.join();
    }

    bool realtime() const { return realtime_.load(); }

private:
    void run() {
        // A sound server runs its device thread at real-time priority; without the privilege the
        // thread stays at the default (the `callback_realtime` counter says which).
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        realtime_.store(pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0);
        std::vector<float> buffer(period_frames * 2);
        auto next = Clock::now();
        while (!stop_.load()) {
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            (void)device_->render_into(buffer.data(), period_frames);
            written(buffer.data(), buffer.size());
            next += period;
            std::this_thread::sleep_until(next);
        }
    }
    std::shared_ptr<platform::audio::VirtualDevice> device_;
    std::atomic<bool> realtime_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The sound server's default sink, its stream's data callback watched: the real host's device
// with the desk's callback wrapped, so the time is taken in the server's write callback itself.
class NullSinkEar final : public Ear, public platform::audio::AudioHost {
public:
    NullSinkEar() : inner_(platform::audio::make_pulse_audio_host()) {}

    // The sink's name, or empty when no sound server with a default sink answers.
    std::string sink() {
        auto device = inner_->default_output_device();
        if (!device) return {};
        return device->id().value_or(std::string());
    }

    std::string_view name() const override { return inner_->name(); }
    core::expected<std::vector<std::unique_ptr<platform::audio::AudioDevice>>, std::string> output_devices() override {
        auto devices = inner_->output_devices();
        if (!devices) return devices;
        for (auto& device : *devices) device = std::make_unique<Watched>(*this, std::move(device));
        return devices;
    }
    std::unique_ptr<platform::audio::AudioDevice> default_output_device() override {
        auto device = inner_->default_output_device();
        return device ? std::make_unique<Watched>(*this, std::move(device)) : nullptr;
    }

private:
    class Watched final : public platform::audio::AudioDevice {
    public:
        Watched(NullSinkEar& ear, std::unique_ptr<platform::audio::AudioDevice> inner) : ear_(ear), inner_(std::move(inner)) {}
        core::expected<std::string, std::string> id() const override { return inner_->id(); }
        core::expected<std::string, std::string> name() const override { return inner_->name(); }
        core::expected<std::vector<platform::audio::SupportedConfigRange>, std::string> supported_output_configs() const override {
            return inner_->supported_output_configs();
        }
        core::expected<std::unique_ptr<platform::audio::OutputStream>, std::string> build_output_stream(
            const platform::audio::StreamConfig& config, platform::audio::DataCallback data,
            platform::audio::ErrorCallback error) override {
            return inner_->build_output_stream(
                config,
                [&ear = ear_, data = std::move(data)](void* buffer, std::size_t samples, platform::audio::SampleFormat format,
                                                      const platform::audio::CallbackTimes& times) {
                    data(buffer, samples, format, times);
                    if (format == platform::audio::SampleFormat::F32) ear.written(static_cast<const float*>(buffer), samples);
                },
                std::move(error));
        }

    private:
        NullSinkEar& ear_;
        std::unique_ptr<platform::audio::AudioDevice> inner_;
    };

    std::shared_ptr<platform::audio::AudioHost> inner_;
};

// The sink's monitor, recorded in 2 ms fragments: what the sink has mixed, as a listener would
// hear it (the same ear for the desk and for `paplay`).
class MonitorEar final : public Ear {
public:
    explicit MonitorEar(const std::string& sink) {
        auto devices = platform::audio::make_pulse_audio_host()->capture_devices();
        if (!devices) return;
        for (auto& device : *devices) {
            if (device->id().value_or(std::string()) != sink + ".monitor") continue;
            platform::audio::StreamConfig config;
            config.channels = 2;
            config.sample_rate = 48000;
            config.buffer_frames = 96;
            config.sample_format = platform::audio::SampleFormat::F32;
            auto built = device->build_input_stream(
                config,
                [this](const void* data, std::size_t samples, platform::audio::SampleFormat, const platform::audio::CallbackTimes&) {
                    written(static_cast<const float*>(data), samples);
                    blocks_.fetch_add(1, std::memory_order_release);
                },
                [](std::string_view) {});
            if (built && (*built)->play()) stream_ = std::move(*built);
        }
        // The server sends a new recording's first block up to two seconds late: a first sound
        // timed before the blocks flow would time the recording's start, not the sound's. So the
        // ear is ready once they flow (up to 5 s), and the backlog has passed.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (stream_ && blocks_.load(std::memory_order_acquire) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (blocks_.load(std::memory_order_acquire) == 0) {
            if (stream_) std::fprintf(stderr, "the monitor of %s sent nothing within 5 s of its start\n", sink.c_str());
            stream_.reset();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    bool recording() const { return stream_ != nullptr; }

private:
    std::atomic<std::uint64_t> blocks_{0};
    std::unique_ptr<platform::audio::InputStream> stream_;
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
    std::optional<runtime::oneshot::Receiver<bool>> remote_answer;

    // On the virtual host, or with `sink` on the sound server's sink that `sink` watches.
    Desk(std::size_t cues, std::size_t tracks_per_cue, std::shared_ptr<NullSinkEar> sink = nullptr,
         std::uint32_t sink_buffer = period_frames) {
        executor.bind_to_current_thread();
        executor.set_blocking_pool(&pool);
        if (sink) {
            open_sink(std::move(sink), sink_buffer);
        } else {
            device = rig.add_device("A").device;
        }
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

    // The output "out-A" on the sink, opened as the device manager opens a device.
    void open_sink(std::shared_ptr<NullSinkEar> ear, std::uint32_t buffer) {
        const std::string sink = ear->sink();
        playback::AudioEnvironment env;
        env.hosts = {ear};
        auto mux = playback::create_audio_multiplex(env, "WASAPI", "wasapi:" + sink, buffer, 48000);
        if (!mux) throw std::runtime_error("the sink " + sink + " did not open");
        rig.manager.multiplexes[playback::device_key("WASAPI", "wasapi:" + sink)] = std::move(mux);
        Output output;
        output.id = "out-A";
        output.name = "Output A";
        output.type = "WASAPI";
        output.device = "wasapi:" + sink;
        rig.store.output_list.push_back(output);
    }

    // The main window's own event loop, as the desk runs it: the UI thread sleeps until a post
    // wakes it (as the GLib loop does), so a GO pays the hops to it and back from the blocking pool.
    void start_event_loop() {
        executor.set_wakeup([this] {
            {
                std::lock_guard lock(wake_mutex);
                ++wakes;
            }
            woken.notify_one();
        });
        event_loop = executor.spawn(tolvane::ui::windows::main::main_window_event_loop(*store, alerts.lens(), *scope,
                                                                                      std::move(receiver)));
    }
    // Runs the UI thread's work until `done`, sleeping while nothing is ready (at most 1 ms, so
    // `done` is looked at again even when only the device's callback changed it).
    template <class Done>
    void drive_until(Done done) {
        for (;;) {
            std::uint64_t seen = 0;
            {
                std::lock_guard lock(wake_mutex);
                seen = wakes;
            }
            (void)executor.run_ready();
            if (done()) return;
            if (executor.has_ready_jobs()) continue;
            auto until = Clock::now() + std::chrono::milliseconds(1);
            if (auto deadline = executor.next_deadline()) until = std::min(until, *deadline);
            std::unique_lock lock(wake_mutex);
            woken.wait_until(lock, until, [&] { return wakes != seen; });
        }
    }
    void stop_everything(Ear& callback) {
        auto stop = executor.spawn(state::stop_all_playing(*store, true));
        drive_until([&] { return stop.is_finished() && callback.silent(); });
        // The stopped tracks leave the mixer on the next periods.
        std::this_thread::sleep_for(4 * period);
    }

    std::mutex wake_mutex;
    std::condition_variable woken;
    std::uint64_t wakes = 0;
    runtime::JoinHandle<void> event_loop;  // last: aborted before the rest goes
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The goal reads directly: `margin_ms` = p99 - one period (the baseline), to stay under `goal_margin_ms`.
// `handed_*` is the desk's own part (GO to the tracks handed to the mixer), the rest is the wait
// for the device's next callback.
void report(benchmark::State& state, const std::vector<double>& samples, const std::vector<double>& handed) {
    const double p99 = percentile(samples, 99);
    state.counters["min_ms"] = percentile(samples, 0);
    state.counters["p50_ms"] = percentile(samples, 50);
    state.counters["p90_ms"] = percentile(samples, 90);
    state.counters["p99_ms"] = p99;
    state.counters["period_ms"] = ms(period);
    state.counters["margin_ms"] = p99 - ms(period);
    state.counters["goal_margin_ms"] = 5.0;
    if (!handed.empty()) {
        state.counters["handed_p50_ms"] = percentile(handed, 50);
        state.counters["handed_p99_ms"] = percentile(handed, 99);
    }
}

// GO a cue, timed from `go()` to the first buffer with its sound; 200 times, stopping between.
// Each GO comes at another point of the device's period (a golden-ratio walk over it), as an
// operator's does: stopping leaves the loop just after a callback, and a GO always made there
// would wait a whole period every time and hide the desk's own time inside it.
template <class Go>
void go_to_first_sample(benchmark::State& state, Desk& desk, Ear& ear, Go go) {
    std::vector<double> samples;
    std::vector<double> handed;
    double phase = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        phase = std::fmod(phase + 0.6180339887, 1.0);
        std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(phase * period));
        ear.arm();
        state.ResumeTiming();
        // The GO comes from the input's own thread, as the OSC input and the remote server send.
        Clock::time_point start;
        std::thread input([&] {
            start = Clock::now();
            go(desk);
        });
        std::optional<Clock::time_point> handed_at;
        desk.drive_until([&] {
            if (!handed_at && !desk.store->peek().live_playback.live_cues.empty()) handed_at = Clock::now();
            return ear.heard();
        });
        input.join();
        samples.push_back(ms(ear.heard_at() - start));
        if (handed_at) handed.push_back(ms(*handed_at - start));
        state.PauseTiming();
        desk.stop_everything(ear);
        state.ResumeTiming();
    }
    report(state, samples, handed);
}

// An OSC "/go" datagram: the selected cue.
void osc_go(Desk& desk) {
    static constexpr std::uint8_t go[] = {'/', 'g', 'o', 0, ',', 0, 0, 0};
    // The input's own budget: the main window gives each place back as it takes the command.
    static QueueBudget queued(osc_input::max_queued_commands, osc_input::max_queued_commands_per_sender);
    (void)osc_input::handle_osc_datagram(std::span<const std::uint8_t>(go), "127.0.0.1", *desk.sender, queued);
}

// A remote play of a cue by id, as the remote server hands it to the main window.
// The server waits for the answer: its end stays open until the next request.
void remote_play(Desk& desk) {
    auto [reply, answer] = runtime::oneshot::channel<bool>();
    desk.remote_answer.emplace(std::move(answer));
    (void)desk.sender->send(RemoteActionRequest{remote_protocol::PlayCue{"cue-1", false},
                                                std::make_shared<runtime::oneshot::Sender<bool>>(std::move(reply))});
}

template <void (*Go)(Desk&)>
void BM_GoToFirstSample(benchmark::State& state) {
    Desk desk(2, 1);
    desk.start_event_loop();
    CallbackThread callback(desk.device);
    go_to_first_sample(state, desk, callback, Go);
    state.counters["callback_realtime"] = callback.realtime() ? 1 : 0;
}

template <void (*Go)(Desk&)>
void BM_GoToFirstSampleOnNullSink(benchmark::State& state) {
    auto ear = std::make_shared<NullSinkEar>();
    if (ear->sink().empty()) {
        state.SkipWithError("no sound server with a default sink (run under scripts/pulseaudio-fixture)");
        return;
    }
    Desk desk(2, 1, ear);
    desk.start_event_loop();
    go_to_first_sample(state, desk, *ear, Go);
    state.counters["buffer_ms"] = 2 * std::chrono::duration<double, std::milli>(period).count();
}

// GO to sound at the monitor of the default sink, the desk's stream at the default buffer size.
template <void (*Go)(Desk&)>
void BM_GoToSoundAtMonitor(benchmark::State& state) {
    auto sink = std::make_shared<NullSinkEar>();
    if (sink->sink().empty()) {
        state.SkipWithError("no sound server with a default sink (run under scripts/pulseaudio-fixture)");
        return;
    }
    MonitorEar monitor(sink->sink());
    if (!monitor.recording()) {
        state.SkipWithError("the sink's monitor did not record");
        return;
    }
    Desk desk(2, 1, sink, settings::Settings{}.buffer_size);
    desk.start_event_loop();
    go_to_first_sample(state, desk, monitor, Go);
}

// A child process started with `argv`, ended (SIGTERM) and reaped when it goes.
class Child {
public:
    explicit Child(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// `seconds` of 48 kHz stereo 16-bit PCM at `level` (0: silence).
std::filesystem::path write_wav(const std::string& name, double seconds, double level) {
    const auto path = std::filesystem::temp_directory_path() / ("tolvane-bench-" + std::to_string(::getpid()) + "-" + name);
    playback_test::write_constant_wav(path, 48000, static_cast<std::uint32_t>(seconds * 48000), level);
    return path;
}

// `paplay` of a sound on the same sink, timed from its spawn to the sound at the monitor.
void BM_PaplayToSoundAtMonitor(benchmark::State& state) {
    const std::string sink = NullSinkEar().sink();
    if (sink.empty()) {
        state.SkipWithError("no sound server with a default sink (run under scripts/pulseaudio-fixture)");
        return;
    }
    MonitorEar monitor(sink);
    if (!monitor.recording()) {
        state.SkipWithError("the sink's monitor did not record");
        return;
    }
    const auto wav = write_wav("tone.wav", 1.0, 0.5);
    std::vector<double> samples;
    for (auto _ : state) {
        monitor.arm();
        const auto start = Clock::now();
        std::optional<Child> player(std::in_place, std::vector<std::string>{"paplay", "--device=" + sink, wav.string()});
        if (!player->started()) {
            state.SkipWithError("paplay did not start");
            break;
        }
        const auto deadline = start + std::chrono::seconds(5);
        while (!monitor.heard() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (!monitor.heard()) {
            state.SkipWithError("paplay's sound never reached the monitor within 5 s");
            break;
        }
        samples.push_back(ms(monitor.heard_at() - start));
        state.PauseTiming();
        player.reset();
        const auto quiet = Clock::now() + std::chrono::seconds(5);
        while (!monitor.silent() && Clock::now() < quiet) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.ResumeTiming();
    }
    std::filesystem::remove(wav);
    state.counters["min_ms"] = percentile(samples, 0);
    state.counters["p50_ms"] = percentile(samples, 50);
    state.counters["p90_ms"] = percentile(samples, 90);
}

// utime + stime of the fixture's daemon (its pid file beside the client configuration), in ticks.
std::optional<std::uint64_t> sound_server_ticks() {
    const char* config = std::getenv("PULSE_CLIENTCONFIG");
    if (config == nullptr) return std::nullopt;
    std::ifstream pid_file(std::filesystem::path(config).parent_path() / "runtime" / "pid");
    long pid = 0;
    if (!(pid_file >> pid) || pid <= 0) return std::nullopt;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    std::uint64_t utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return utime + stime;
}

// The daemon's CPU over 5 s at rest: 0 the desk's stream open at the default buffer size and
// nothing playing, 1 a `paplay` of silence on the same sink, 2 nothing.
void BM_SoundServerCpuAtRest(benchmark::State& state) {
    auto sink = std::make_shared<NullSinkEar>();
    if (sink->sink().empty() || !sound_server_ticks()) {
        state.SkipWithError("no fixture sound server (run under scripts/pulseaudio-fixture)");
        return;
    }
    std::optional<Desk> desk;
    std::optional<Child> player;
    std::filesystem::path wav;
    if (state.range(0) == 0) desk.emplace(2, 1, sink, settings::Settings{}.buffer_size);
    if (state.range(0) == 1) {
        wav = write_wav("silence.wav", 60.0, 0.0);
        player.emplace(std::vector<std::string>{"paplay", "--device=" + sink->sink(), wav.string()});
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // past the stream's start
    double percent = 0;
    for (auto _ : state) {
        const auto before = sound_server_ticks().value_or(0);
        const auto began = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const auto ticks = sound_server_ticks().value_or(0) - before;
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        percent = 100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
    }
    player.reset();
    if (!wav.empty()) std::filesystem::remove(wav);
    state.counters["server_cpu_percent"] = percent;
}

BENCHMARK(BM_GoToSoundAtMonitor<osc_go>)->Name("BM_OscGoToSoundAtMonitor")->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoToSoundAtMonitor<remote_play>)
    ->Name("BM_RemotePlayToSoundAtMonitor")->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaplayToSoundAtMonitor)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoundServerCpuAtRest)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_GoToFirstSample<osc_go>)->Name("BM_OscGoToFirstSample")->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoToFirstSample<remote_play>)->Name("BM_RemotePlayToFirstSample")->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoToFirstSampleOnNullSink<osc_go>)
    ->Name("BM_OscGoToFirstSampleOnNullSink")->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoToFirstSampleOnNullSink<remote_play>)
    ->Name("BM_RemotePlayToFirstSampleOnNullSink")->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 tracks (20 cues of 10) play for the benchmark's time; the UI thread runs the cue manager's
// 50 ms passes, publishing the snapshot whenever the live table changed, and sleeps between them.
void BM_UiBusyShareWith200Tracks(benchmark::State& state) {
    Desk desk(20, 10);
    CallbackThread callback(desk.device);
    for (std::size_t c = 0; c < 20; ++c) {
        auto play = desk.executor.spawn(state::play_cue(*desk.store, "cue-" + std::to_string(c), {}));
        desk.drive_until([&] { return play.is_finished(); });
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

}  // namespace bench_main_window_bench
