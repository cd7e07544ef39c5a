// Speed of a bounce of a 5-minute stereo 44.1 kHz FLAC file (the sources and analysis benches'
// sweep with noise) with a fade-in, a fade-out, an envelope and a 4-band EQ: "render" is the
// decode and shaping, "encode" the 24-bit FLAC of that render, "bounce" both with the level step
// between them (what a bounce does before it writes and analyses its file). The counter
// x_real_time is the file's length over the wall time.
//
// BM_EncodeVsFlacCli holds the encode against the `flac` command line given the same settings
// (-5 -l 10 -q 15 -A 'tukey(4e-1)') on the same 24-bit samples, written once as a WAV file, in
// interleaved rounds whose first side alternates. Our side is what a bounce times: the encode of
// samples already in memory into the stream in memory. The other side is the whole `flac` process
// (start, reading the WAV, encoding, writing its file), as an operator would run it. It reports
// the minimum and median wall time of both, the ratio at each, the page faults of each (ours
// counted on the encoding thread), and whether both files decode (`flac -d`) to the same samples;
// it fails when they do not. scripts/bench-flac-encode builds and runs it.
//   build/release/desktop/bench_desktop_bounce_bench
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/bounce/bounce_render.hpp"
#include "engine/bounce/flac_encoder.hpp"
#include "support/rounds.hpp"

namespace bench_bounce_bench {

namespace fs = std::filesystem;
namespace bounce = tolvane::engine::bounce;
using namespace tolvane::engine;

namespace {

constexpr double file_seconds = 300.0;

fs::path sweep_file() {
    const fs::path path = fs::temp_directory_path() / "tolvane-bench-5min.flac";
    if (!fs::exists(path)) {
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc=0.4*sin(2*PI*(200+t*10)*t)+0.05*random(0)|"
            "0.4*sin(2*PI*(300+t*7)*t)+0.05*random(1):s=44100:d=300\" -c:a flac '" + path.string() + "'";
        if (std::system(command.c_str()) != 0) return {};
    }
    return path;
}

AudioTrack bench_track() {
    AudioTrack track;
    track.path = sweep_file().string();
    SourceInfo info;
    info.frames = static_cast<std::uint64_t>(file_seconds * 44100);
    info.samplerate = 44100;
    info.channels = 2;
    track.sourceinfo = info;
    track.fadein = core::Duration::from_secs(2);
    track.fadeout = core::Duration::from_secs(5);
    track.fadeoutcurve = FadeCurve::SCurve;
    track.envelope = {{10.0f, 0.0f}, {60.0f, -6.0f}, {200.0f, 2.0f}};
    track.eq.band = {Band{BandType::LowCut, 40.0f, 0.0f, 0.7f}, Band{BandType::LowShelf, 120.0f, 3.0f, 0.7f},
                     Band{BandType::Peak, 1000.0f, -4.0f, 1.5f}, Band{BandType::HighShelf, 8000.0f, 2.0f, 0.7f}};
    return track;
}

void report(benchmark::State& state) {
    state.counters["x_real_time"] =
        benchmark::Counter(file_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Render(benchmark::State& state) {
    const AudioTrack track = bench_track();
    const std::atomic<bool> cancel{false};
    for (auto _ : state) {
        auto render = bounce::render_track_audio(track, cancel);
        if (!render) state.SkipWithError(render.error().message.c_str());
        benchmark::DoNotOptimize(render);
    }
    report(state);
}

void BM_Encode(benchmark::State& state) {
    const std::atomic<bool> cancel{false};
    auto render = bounce::render_track_audio(bench_track(), cancel);
    if (!render) {
        state.SkipWithError(render.error().message.c_str());
        return;
    }
    const auto samples = bounce::convert_to_24_bit(render->samples, 1.0f);
    for (auto _ : state) {
        auto bytes = bounce::encode_bounce_flac(samples, render->channels, render->sample_rate, cancel);
        if (!bytes) state.SkipWithError(bytes.error().c_str());
        benchmark::DoNotOptimize(bytes);
    }
    report(state);
}

void BM_Bounce(benchmark::State& state) {
    const AudioTrack track = bench_track();
    const std::atomic<bool> cancel{false};
    for (auto _ : state) {
        auto render = bounce::render_track_audio(track, cancel);
        if (!render) state.SkipWithError(render.error().message.c_str());
        const bounce::BounceLevel level = bounce::bounce_level(bounce::render_true_peak(*render));
        const auto samples = bounce::convert_to_24_bit(render->samples, level.gain);
        auto bytes = bounce::encode_bounce_flac(samples, render->channels, render->sample_rate, cancel);
        benchmark::DoNotOptimize(bytes);
    }
    report(state);
}

// The samples as a 24-bit PCM WAV file, the `flac` command line's input.
void write_wav_24(const fs::path& path, std::span<const std::int32_t> samples, std::uint32_t channels, std::uint32_t rate) {
    std::string bytes;
    bytes.reserve(44 + samples.size() * 3);
    const auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i))); };
    const auto u16 = [&](std::uint32_t v) { for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<char>(v >> (8 * i))); };
    const auto data_size = static_cast<std::uint32_t>(samples.size() * 3);
    bytes += "RIFF";
    u32(36 + data_size);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 3);
    u16(channels * 3);
    u16(24);
    bytes += "data";
    u32(data_size);
    for (const std::int32_t v : samples) {
        for (int i = 0; i < 3; ++i) bytes.push_back(static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i)));
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Run {
    double seconds = 0.0;
    long page_faults = 0;
};

// One whole process, timed from its start to its reaping; its page faults from wait4.
std::optional<Run> run_process(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return Run{std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
               usage.ru_minflt + usage.ru_majflt};
}

long thread_page_faults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

void BM_EncodeVsFlacCli(benchmark::State& state) {
    const std::atomic<bool> cancel{false};
    auto render = bounce::render_track_audio(bench_track(), cancel);
    if (!render) return state.SkipWithError(render.error().message.c_str());
    const auto samples = bounce::convert_to_24_bit(render->samples, 1.0f);
    const fs::path folder = fs::temp_directory_path() / "tolvane-bench-flac-cli";
    fs::create_directories(folder);
    const fs::path wav = folder / "render.wav", cli_flac = folder / "cli.flac", our_flac = folder / "ours.flac";
    write_wav_24(wav, samples, render->channels, render->sample_rate);
    const std::vector<std::string> cli = {"flac", "-s", "-f", "-5", "-l", "10", "-q", "15", "-A", "tukey(4e-1)",
                                          "-o", cli_flac.string(), wav.string()};

    std::vector<double> ours_s, cli_s, ours_faults, cli_faults;
    std::vector<std::byte> ours;
    bool ours_first = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == ours_first) {
                const long faults = thread_page_faults();
                const auto t0 = std::chrono::steady_clock::now();
                auto bytes = bounce::encode_bounce_flac(samples, render->channels, render->sample_rate, cancel);
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (!bytes) return state.SkipWithError(bytes.error().c_str());
                ours_faults.push_back(static_cast<double>(thread_page_faults() - faults));
                ours_s.push_back(seconds);
                ours = std::move(*bytes);  // freed outside the timed part, as a bounce frees it after writing
            } else {
                const auto run = run_process(cli);
                if (!run) return state.SkipWithError("the flac command line failed (apt-get install flac)");
                cli_s.push_back(run->seconds);
                cli_faults.push_back(static_cast<double>(run->page_faults));
            }
        }
        ours_first = !ours_first;
    }

    std::ofstream(our_flac, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(ours.data()), static_cast<std::streamsize>(ours.size()));
    const fs::path our_wav = folder / "ours.decoded.wav", cli_wav = folder / "cli.decoded.wav";
    for (const auto& [in, out] : {std::pair{our_flac, our_wav}, std::pair{cli_flac, cli_wav}}) {
        if (!run_process({"flac", "-s", "-f", "-d", "-o", out.string(), in.string()})) {
            return state.SkipWithError("flac -d refused a stream");
        }
    }
    const std::string our_decoded = read_all(our_wav), cli_decoded = read_all(cli_wav);
    if (our_decoded.empty() || our_decoded != cli_decoded) return state.SkipWithError("the two streams decode differently");

    tolvane::bench::count_sides(state, {"ours", std::move(ours_s)}, {"flac", std::move(cli_s)}, "_s");
    state.counters["ours_faults"] = tolvane::bench::round_figures(ours_faults).median;
    state.counters["flac_faults"] = tolvane::bench::round_figures(cli_faults).median;
    state.counters["same_decoded"] = 1;
}

}  // namespace

BENCHMARK(BM_Render)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Encode)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Bounce)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EncodeVsFlacCli)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(9);

}  // namespace bench_bounce_bench
