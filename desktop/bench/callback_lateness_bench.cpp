// How late an audio callback comes while the running desk takes a flood of OSC /next and /previous
// (5,000 datagrams a second, in bursts that move the selection far up and down a show of 300
// cues), on two processors that the desk, its web processes, the sender and this program share.
// The callback is that of a stream of this program's own on the desk's null sink, opened through
// the same PulseAudio host as the desk's and so raised to the same real-time priority: what the
// page and the network leave of the processors to a thread of the audio path. It writes silence,
// so the sink's monitor, recorded over the same stretch, still shows the desk's own holes.
//
// Counters: callbacks; margin_p50_ms, how far ahead of its buffer's playback a callback ran (the
// median); late_p99_ms and late_max_ms, how much later than that median the 99th percentile and the
// latest callback came (the median margin less the 1st percentile, less the least); underruns of
// this program's stream; and of the desk's sound, holes (runs of 1 ms or more of exact silence
// inside it) and longest_hole_ms; desk_cpu_percent and web_cpu_percent, the processor time of the
// desk's process and of the processes it started (its WebKit processes) as a share of one core.
//
//   BM_CallbackLatenessAtRest         the desk playing its tone, no flood;
//   BM_CallbackLatenessUnderNextFlood the same under the flood.
//
// TOLVANE_FLOOD_SECONDS sets each case's length (default 30 s); TOLVANE_BENCH_DESK_CPUS (a taskset
// list, "2,3") the two processors, by default the last two this program may use;
// TOLVANE_BENCH_NO_REALTIME=1 runs the desk without the privilege to raise its threads' priority
// (this program's stream keeps it, so its lateness is then that of a real-time thread beside a
// desk whose own audio threads are not: the holes are the desk's margin without real time). The desk runs
// on a private display (run this under xvfb-run -a, release build) in a network namespace of this
// program's own with only the loopback up; the daemon is started from scripts/pulseaudio-fixture in
// a folder of its own.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/testing/two_processors.hpp"
#include "child_process.hpp"
#include "desk_io.hpp"
#include "platform/audio_host.hpp"
#include "platform/stream_underruns.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"
#include "support/osc_desk_stage.hpp"

namespace bench_callback_lateness_bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t rate = 48000;
constexpr int cue_count = 300;
constexpr int flood_rate = 5000;
constexpr int per_burst = 120;
constexpr std::uint32_t buffer_frames = 512;

fs::path root() { return fs::temp_directory_path() / ("callback-lateness-bench-" + std::to_string(::getpid())); }

std::chrono::seconds case_length() {
    const char* text = std::getenv("TOLVANE_FLOOD_SECONDS");
    return text != nullptr && *text != '\0' ? std::chrono::seconds(std::strtoul(text, nullptr, 10)) : 30s;
}

// Keeps this process, and what it starts afterwards, on TOLVANE_BENCH_DESK_CPUS or else the last
// two processors it may use; whether it could.
bool pin_to_two_processors() {
    const char* list = std::getenv("TOLVANE_BENCH_DESK_CPUS");
    if (list == nullptr || *list == '\0') return core::testing::pin_to_two_processors();
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int picked = 0;
    std::istringstream cpus(list);
    for (std::string cpu; std::getline(cpus, cpu, ',');) {
        CPU_SET(std::stoi(cpu), &chosen);
        ++picked;
    }
    return picked > 0 && ::sched_setaffinity(0, sizeof chosen, &chosen) == 0;
}

struct Holes {
    int count = 0;
    double longest_ms = 0;
};

// Runs of >= 1 ms of exact zeros in the left channel between its first and last sound.
Holes find_holes(const std::vector<float>& stereo) {
    const std::size_t frames = stereo.size() / 2;
    std::size_t first = 0, last = frames;
    while (first < frames && stereo[2 * first] == 0.0f) ++first;
    while (last > first && stereo[2 * (last - 1)] == 0.0f) --last;
    Holes holes;
    std::size_t run = 0;
    for (std::size_t f = first; f < last; ++f) {
        if (stereo[2 * f] == 0.0f) {
            ++run;
            continue;
        }
        if (run >= rate / 1000) {
            ++holes.count;
            holes.longest_ms = std::max(holes.longest_ms, static_cast<double>(run) * 1000.0 / rate);
        }
        run = 0;
    }
    return holes;
}

// The margins of the callbacks of one stream of this program's own, in nanoseconds, kept in
// room made before the stream starts (the callback never allocates).
class TimedStream {
public:
    TimedStream(const std::string& sink, std::size_t capacity) : margins_(capacity) {
        auto devices = platform::audio::make_pulse_audio_host()->output_devices();
        if (!devices) return;
        for (auto& device : *devices) {
            const auto id = device->id();
            if (!id || *id != sink) continue;
            platform::audio::StreamConfig config;
            config.buffer_frames = buffer_frames;
            auto built = device->build_output_stream(
                config,
                [this](void* data, std::size_t samples, platform::audio::SampleFormat, const platform::audio::CallbackTimes& t) {
                    std::fill_n(static_cast<float*>(data), samples, 0.0f);
                    if (!recording_.load(std::memory_order_relaxed)) return;
                    const std::size_t at = count_.load(std::memory_order_relaxed);
                    if (at == margins_.size()) return;
                    margins_[at] = static_cast<std::int64_t>(t.playback.secs - t.callback.secs) * 1'000'000'000 +
                                   (static_cast<std::int64_t>(t.playback.nanos) - static_cast<std::int64_t>(t.callback.nanos));
                    count_.store(at + 1, std::memory_order_release);
                },
                [](std::string_view) {});
            if (built && (*built)->play()) stream_ = std::move(*built);
            return;
        }
    }
    bool open() const { return stream_ != nullptr; }
    void record(bool on) { recording_ = on; }
    std::vector<std::int64_t> margins() const {
        return {margins_.begin(), margins_.begin() + static_cast<long>(count_.load(std::memory_order_acquire))};
    }
    std::uint64_t underruns() const {
        const auto* counted = dynamic_cast<const platform::audio::StreamUnderruns*>(stream_.get());
        return counted != nullptr ? counted->underruns() : 0;
    }

private:
    std::vector<std::int64_t> margins_;
    std::atomic<std::size_t> count_{0};
    std::atomic<bool> recording_{false};
    std::unique_ptr<platform::audio::OutputStream> stream_;
};

class Stage : public bench_support::OscDeskStage {
public:
    static Stage& get() {
        static Stage stage;
        return stage;
    }

private:
    Stage() : OscDeskStage(root(), "callback_lateness_bench", show()) {
        if (!error_.empty()) return;
        const auto tone = write_looping_tone();
        if (!tone) return;
        using namespace process_test_support;
        std::string cues = cue_xml("cue-1", "Tone", 1,
                                   audio_xml({.id = "trk-tone", .name = "Tone", .path = tone->string(),
                                              .relpath = "audio/tone.wav"}),
                                   "", true);
        for (int n = 2; n <= cue_count; ++n) cues += cue_xml("cue-" + std::to_string(n), "Cue " + std::to_string(n), n, "");
        std::ofstream(show()) << project_xml(output_xml("out-1", "Main", "wasapi:" + sound_.sink()), cues, "out-1");
    }
    static fs::path show() { return root() / "show/show.tvproject"; }
};

double ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

// The processor ticks of `desk` and of the processes it started, from `before` to `after`.
std::pair<long long, long long> ticks_between(pid_t desk, const std::map<pid_t, process_test_support::ProcessStat>& before,
                                              const std::map<pid_t, process_test_support::ProcessStat>& after) {
    const auto spent = [&](pid_t pid, const process_test_support::ProcessStat& now) {
        const auto then = before.find(pid);
        return now.ticks - (then == before.end() ? 0 : then->second.ticks);
    };
    long long own = 0, children = 0;
    for (const auto& [pid, stat] : after) {
        if (pid == desk) own = spent(pid, stat);
        if (stat.parent == desk) children += spent(pid, stat);
    }
    return {own, children};
}

void measure(benchmark::State& state, bool flooded) {
    if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("no display: run under xvfb-run -a");
    Stage& stage = Stage::get();
    if (!stage.error().empty()) return state.SkipWithError(stage.error().c_str());
    if (!pin_to_two_processors()) return state.SkipWithError("cannot keep to two processors");
    const auto length = case_length();
    for (auto _ : state) {
        if (stage.start_desk() == 0) return state.SkipWithError("cannot start the desk");
        if (!stage.play(120s)) return state.SkipWithError("the cue was never heard");
        std::this_thread::sleep_for(10s);  // past the desk's start and the cue's analysis
        TimedStream timed(stage.sink(), static_cast<std::size_t>(length.count() + 5) * rate / buffer_frames * 2);
        if (!timed.open()) return state.SkipWithError("no stream of this program's own on the sink");
        std::this_thread::sleep_for(2s);  // the stream's start
        const std::uint64_t underruns_before = timed.underruns();
        std::atomic<bool> stop{false};
        long sent = 0;
        std::thread sender;
        if (flooded) sender = std::thread([&] { sent = process_test_support::flood_next_and_previous(stage.osc_port(), flood_rate, per_burst, stop); });
        timed.record(true);
        const auto table_before = process_test_support::process_table();
        const auto measured_from = std::chrono::steady_clock::now();
        const std::vector<float> heard = process_test_support::capture(stage.sink(), length);
        const auto [desk_ticks, web_ticks] = ticks_between(stage.desk(), table_before, process_test_support::process_table());
        const double core_ticks = std::chrono::duration<double>(std::chrono::steady_clock::now() - measured_from).count() *
                                  static_cast<double>(::sysconf(_SC_CLK_TCK));
        timed.record(false);
        stop = true;
        if (sender.joinable()) sender.join();
        std::vector<std::int64_t> margins = timed.margins();
        if (margins.empty()) return state.SkipWithError("the stream never called back");
        std::sort(margins.begin(), margins.end());
        const std::int64_t median = margins[margins.size() / 2];
        const std::int64_t p1 = margins[margins.size() / 100];
        const Holes holes = find_holes(heard);
        state.counters["callbacks"] = static_cast<double>(margins.size());
        state.counters["margin_p50_ms"] = ms(median);
        state.counters["late_p99_ms"] = ms(median - p1);
        state.counters["late_max_ms"] = ms(median - margins.front());
        state.counters["underruns"] = static_cast<double>(timed.underruns() - underruns_before);
        state.counters["holes"] = holes.count;
        state.counters["longest_hole_ms"] = holes.longest_ms;
        state.counters["sent"] = static_cast<double>(sent);
        state.counters["desk_cpu_percent"] = 100.0 * static_cast<double>(desk_ticks) / core_ticks;
        state.counters["web_cpu_percent"] = 100.0 * static_cast<double>(web_ticks) / core_ticks;
    }
    stage.end_desk();
}

void BM_CallbackLatenessAtRest(benchmark::State& state) { measure(state, false); }
BENCHMARK(BM_CallbackLatenessAtRest)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_CallbackLatenessUnderNextFlood(benchmark::State& state) { measure(state, true); }
BENCHMARK(BM_CallbackLatenessUnderNextFlood)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace bench_callback_lateness_bench
