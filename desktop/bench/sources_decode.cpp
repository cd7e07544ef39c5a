// Decoding throughput of the audio reader on 5-minute stereo files, side by side with Debian's
// ffmpeg decoding the same file to nowhere ("ffmpeg -i FILE -f null -"); and the rate conversion
// the feeder runs for 44.1 kHz files on 48 kHz devices. Time these in the release preset.
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "engine/playback/audio_reader.hpp"
#include "engine/playback/feeder.hpp"

namespace bench_sources_decode {

namespace fs = std::filesystem;
namespace playback = tolvane::engine::playback;

namespace {

// Five minutes of a stereo tone sweep with noise, made once and kept in the temporary folder.
fs::path bench_file(const std::string& name, const std::string& codec) {
    const fs::path path = fs::temp_directory_path() / ("tolvane-bench-" + name);
    if (!fs::exists(path)) {
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i "
            "\"aevalsrc=0.4*sin(2*PI*(200+t*10)*t)+0.05*random(0)|0.4*sin(2*PI*(300+t*7)*t)+0.05*random(1):s=44100:d=300\" " +
            codec + " '" + path.string() + "'";
        if (std::system(command.c_str()) != 0) {
            return {};
        }
    }
    return path;
}

// ffmpeg's own measure of its decoding run ("rtime" of -benchmark), best of three.
double ffmpeg_seconds(const fs::path& path, const std::string& options) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const std::string command = "ffmpeg -nostdin -benchmark " + options + " -i '" + path.string() + "' -f null - 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return 0;
        }
        std::array<char, 512> line{};
        while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
            if (const char* found = std::strstr(line.data(), "rtime=")) {
                best = std::min(best, std::atof(found + 6));
            }
        }
        pclose(pipe);
    }
    return best;
}

void decode_file(benchmark::State& state, const std::string& name, const std::string& codec) {
    const fs::path path = bench_file(name, codec);
    if (path.empty()) {
        state.SkipWithError("could not make the test file (is ffmpeg installed?)");
        return;
    }
    const double ffmpeg_default = ffmpeg_seconds(path, "");
    const double ffmpeg_one_thread = ffmpeg_seconds(path, "-threads 1");
    double ours = 0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto reader = playback::open_audio_reader(path);
        std::uint64_t samples = 0;
        for (;;) {
            const auto block = playback::read_audio_block(*reader);
            if (block.empty()) {
                break;
            }
            samples += block.size();
            benchmark::DoNotOptimize(block.data());
        }
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += samples / 2;
    }
    const double per_run = ours / static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["ffmpeg_s"] = ffmpeg_default;
    // How many times faster than ffmpeg we decode (ffmpeg's time over ours): above 1 is faster.
    state.counters["speedup_over_ffmpeg"] = ffmpeg_default / per_run;
    state.counters["speedup_over_ffmpeg_1thread"] = ffmpeg_one_thread / per_run;
}

void BM_DecodeFlac5min(benchmark::State& state) {
    decode_file(state, "5min.flac", "-c:a flac");
}
void BM_DecodeMp35min(benchmark::State& state) {
    decode_file(state, "5min.mp3", "-c:a libmp3lame -b:a 192k");
}
BENCHMARK(BM_DecodeFlac5min)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DecodeMp35min)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A cue started part-way into a file: 100 seeks to random points of a 5-minute MP3, each followed
// by 1 s of decoding. `per_seek_ms` is one seek with its second of audio; `seek_only_ms` the seek
// call alone (its pre-roll decode included).
void BM_SeekMp35min(benchmark::State& state) {
    const fs::path path = bench_file("5min.mp3", "-c:a libmp3lame -b:a 192k");
    if (path.empty()) {
        state.SkipWithError("could not make the test file (is ffmpeg installed?)");
        return;
    }
    auto reader = playback::open_audio_reader(path);
    if (!reader) {
        state.SkipWithError("could not open the test file");
        return;
    }
    std::uint64_t random = 0x9E3779B97F4A7C15u;
    double seeking = 0;
    double total = 0;
    std::uint64_t seeks = 0;
    for (auto _ : state) {
        for (int n = 0; n < 100; ++n) {
            random = random * 6364136223846793005u + 1442695040888963407u;
            const double target = static_cast<double>(random >> 11) / 9007199254740992.0 * 299.0;
            const auto start = std::chrono::steady_clock::now();
            (void)playback::seek_audio_reader(*reader, target);
            const auto seeked = std::chrono::steady_clock::now();
            seeking += std::chrono::duration<double>(seeked - start).count();
            std::uint64_t frames = 0;
            while (frames < 44100) {
                const auto block = playback::read_audio_block(*reader);
                if (block.empty()) break;
                frames += block.size() / 2;
                benchmark::DoNotOptimize(block.data());
            }
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++seeks;
        }
    }
    state.counters["per_seek_ms"] = total * 1000.0 / static_cast<double>(seeks);
    state.counters["seek_only_ms"] = seeking * 1000.0 / static_cast<double>(seeks);
}
BENCHMARK(BM_SeekMp35min)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The feeder's converter: stereo 44.1 kHz to 48 kHz in decoded-block-sized pieces.
void BM_Resample44100To48000(benchmark::State& state) {
    auto resampler = playback::create_resampler(2, 44100, 48000);
    constexpr long block = 4096;
    std::vector<float> input(block * 2);
    for (long n = 0; n < block; ++n) {
        input[n * 2] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * n / 44100.0));
        input[n * 2 + 1] = input[n * 2];
    }
    std::vector<float> output((block * 48000 / 44100 + 2) * 2);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        SRC_DATA data{};
        data.data_in = input.data();
        data.input_frames = block;
        data.data_out = output.data();
        data.output_frames = static_cast<long>(output.size() / 2);
        data.src_ratio = resampler->ratio;
        src_process(resampler->state.get(), &data);
        frames += static_cast<std::uint64_t>(data.input_frames_used);
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Resample44100To48000);

}  // namespace

}  // namespace bench_sources_decode
