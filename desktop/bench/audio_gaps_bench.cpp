// Gaps in the sound of the running desk: a show whose one looping cue plays a steady 440 Hz tone on
// a null sink of a private PulseAudio daemon, while the sink's monitor is recorded. A gap is a run
// of at least 1 ms of exact silence between the first and the last sound of a recording: a
// playback stream that runs dry is filled with zeros by the server, and a sine has no such run.
// Counters: gaps, gap_ms (all of them), longest_ms.
//
//   BM_GapsOverTheStart         the desk started with the show, the cue fired by OSC GO as soon as
//                               it is taken, recorded over the desk's first 30 s.
//   BM_GapsUnder<input>Flood    with the cue playing and the desk settled, 5,000 datagrams a second
//                               to one input for a minute (TOLVANE_FLOOD_SECONDS to change it),
//                               recorded over the flood; `sent` counts the datagrams, `listening`
//                               says whether the desk had the port open.
//
// TOLVANE_BENCH_NO_REALTIME=1 runs the desk without the privilege to raise its threads' priority;
// TOLVANE_BENCH_DESK_CPUS (a taskset list, "0,1") keeps it on those processors, as a small machine.
//
// The desk runs on a private display (run this under xvfb-run -a, release build) in a network
// namespace of this program's own with only the loopback up, so nothing leaves it; the daemon is
// started from scripts/pulseaudio-fixture in a folder of its own. Goal: 0 gaps everywhere.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "desk_io.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"
#include "support/datagram_floods.hpp"
#include "support/osc_desk_stage.hpp"

namespace bench_audio_gaps_bench {

namespace {

namespace fs = std::filesystem;
namespace floods = test_support::floods;
using namespace std::chrono_literals;

constexpr int rate = 48000;
constexpr unsigned flood_rate = 5000;
constexpr std::uint16_t artnet_port = 6454;
constexpr std::uint16_t link_discovery_port = 27415;

fs::path root() { return fs::temp_directory_path() / ("audio-gaps-bench-" + std::to_string(::getpid())); }

struct Gaps {
    int count = 0;
    double total_ms = 0;
    double longest_ms = 0;
    double sound_s = 0;  // from the first to the last sound
};

// Runs of >= 1 ms of exact zeros in the left channel between its first and last sound.
Gaps find_gaps(const std::vector<float>& stereo) {
    const std::size_t frames = stereo.size() / 2;
    std::size_t first = 0;
    while (first < frames && stereo[2 * first] == 0.0f) ++first;
    std::size_t last = frames;
    while (last > first && stereo[2 * (last - 1)] == 0.0f) --last;
    Gaps gaps;
    gaps.sound_s = static_cast<double>(last - first) / rate;
    std::size_t run = 0;
    for (std::size_t f = first; f < last; ++f) {
        if (stereo[2 * f] == 0.0f) {
            ++run;
            continue;
        }
        if (run >= rate / 1000) {
            const double ms = static_cast<double>(run) * 1000.0 / rate;
            ++gaps.count;
            gaps.total_ms += ms;
            gaps.longest_ms = std::max(gaps.longest_ms, ms);
        }
        run = 0;
    }
    return gaps;
}

// Whether a UDP socket of this namespace is bound to `port` (/proc/net/udp: "slot: address:PORT ...").
bool udp_port_open(std::uint16_t port) {
    std::ifstream table("/proc/net/udp");
    const std::string suffix = fmt::format(":{:04X}", port);
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        if (local.ends_with(suffix)) return true;
    }
    return false;
}

void report(benchmark::State& state, const Gaps& gaps) {
    state.counters["gaps"] = gaps.count;
    state.counters["gap_ms"] = gaps.total_ms;
    state.counters["longest_ms"] = gaps.longest_ms;
    state.counters["sound_s"] = gaps.sound_s;
}

// The private daemon, the show and the desk's folders, made once for the whole run.
class Stage : public bench_support::OscDeskStage {
public:
    static Stage& get() {
        static Stage stage;
        return stage;
    }

private:
    Stage() : OscDeskStage(root(), "audio_gaps_bench", show()) {
        if (!error_.empty()) return;
        const auto tone = write_looping_tone();
        if (!tone) return;
        using namespace process_test_support;
        std::string xml = project_xml(output_xml("out-1", "Main", "wasapi:" + sound_.sink()),
                                      cue_xml("cue-one", "Tone cue", 1,
                                              audio_xml({.id = "trk-tone", .name = "Tone",
                                                         .path = tone->string(),
                                                         .relpath = "audio/tone.wav"}),
                                              "", true),
                                      "out-1");
        // An Art-Net timecode input, so that its port is open for the flood.
        const std::string artnet_input =
            "<timecodes><timecode id=\"tc-1\" name=\"Art-Net in\" fps=\"25\" kind=\"Input\" host=\"Art-Net\" device=\"\" "
            "output=\"\" channel=\"0\" control=\"Remote\" freewheel=\"00:00:01\" artnet=\"true\" artnetiface=\"lo\"/>"
            "</timecodes>";
        xml.replace(xml.find("<timecodes/>"), std::strlen("<timecodes/>"), artnet_input);
        std::ofstream(show()) << xml;
    }
    static fs::path show() { return root() / "show/show.tvproject"; }
};

bool ready(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: run under xvfb-run -a");
        return false;
    }
    if (!Stage::get().error().empty()) {
        state.SkipWithError(Stage::get().error().c_str());
        return false;
    }
    return true;
}

void BM_GapsOverTheStart(benchmark::State& state) {
    if (!ready(state)) return;
    Stage& stage = Stage::get();
    for (auto _ : state) {
        // The recording runs from the spawn on; gaps count from the cue's first sound.
        std::vector<float> heard;
        std::thread recorder([&] { heard = process_test_support::capture(stage.sink(), 45s); });
        if (stage.start_desk() == 0) {
            recorder.join();
            return state.SkipWithError("cannot start the desk");
        }
        const bool playing = stage.play(15s);
        recorder.join();
        if (!playing) return state.SkipWithError("the cue was never heard");
        report(state, find_gaps(heard));
    }
}
BENCHMARK(BM_GapsOverTheStart)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

template <class Make>
void flood_while_recording(benchmark::State& state, std::uint16_t port, Make make) {
    if (!ready(state)) return;
    Stage& stage = Stage::get();
    for (auto _ : state) {
        if (stage.start_desk() == 0) return state.SkipWithError("cannot start the desk");
        if (!stage.play(60s)) return state.SkipWithError("the cue was never heard");
        std::this_thread::sleep_for(25s);  // past the desk's start, which BM_GapsOverTheStart covers
        const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(floods::flood_duration(60s));
        const bool listening = udp_port_open(port);
        floods::FloodCount sent;
        std::thread sender([&] { sent = floods::flood(port, make, flood_rate, duration); });
        const std::vector<float> heard = process_test_support::capture(stage.sink(), duration);
        sender.join();
        report(state, find_gaps(heard));
        state.counters["sent"] = static_cast<double>(sent.sent);
        state.counters["listening"] = listening ? 1 : 0;
    }
    stage.end_desk();
}

void BM_GapsUnderOscMixedFlood(benchmark::State& state) {
    flood_while_recording(state, Stage::get().osc_port(), [](std::uint64_t n) { return floods::osc_datagram(floods::Mix::Mixed, n); });
}
BENCHMARK(BM_GapsUnderOscMixedFlood)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_GapsUnderArtnetTimecodeFlood(benchmark::State& state) {
    flood_while_recording(state, artnet_port,
                          [](std::uint64_t n) { return floods::artnet_timecode_datagram(floods::Mix::Valid, n); });
}
BENCHMARK(BM_GapsUnderArtnetTimecodeFlood)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_GapsUnderLinkDiscoveryFlood(benchmark::State& state) {
    flood_while_recording(state, link_discovery_port,
                          [](std::uint64_t n) { return floods::link_announce_datagram(floods::Mix::Moving, n); });
}
BENCHMARK(BM_GapsUnderLinkDiscoveryFlood)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

}  // namespace bench_audio_gaps_bench
