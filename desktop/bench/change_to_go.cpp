// The time from a real change of a playing show's audio file to the first GO of its cue that
// plays: the content judged as a play's feeder judges it once a hint moved (the whole file read
// and summed), the analysis of the changed file started ahead of the others, and GO asked until
// it is accepted. The file is a 5-minute stereo 48 kHz 16-bit WAV written over in place with new
// samples each round (a re-export), so every round analyses new content (no analysis cache).
// "busy": every processor but one spins, and a show's worth of background analyses waits in the
// runner's queue, as after an open.
//   build/release/desktop/bench_desktop_change_to_go
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "../tests/state/state_harness.hpp"
#include "engine/state/analysis.hpp"
#include "engine/state/analysis_runner.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/tracks/file_change.hpp"

namespace bench_change_to_go {

namespace {

namespace fs = std::filesystem;
using namespace tolvane::engine;

constexpr std::uint32_t rate = 48000;
constexpr std::uint32_t frames = rate * 300;
constexpr std::size_t header_size = 44;

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A tone whose level depends on `round`: every round writes other samples at the same offsets.
std::string samples_of(int round) {
    std::string data(static_cast<std::size_t>(frames) * 4, '\0');
    const double level = 0.1 + 0.05 * (round % 8);
    for (std::uint32_t n = 0; n < frames; ++n) {
        const auto s = static_cast<std::int16_t>(std::lround(32767 * level * std::sin(2 * std::numbers::pi * 440.0 * n / rate)));
        std::memcpy(&data[n * 4], &s, 2);
        std::memcpy(&data[n * 4 + 2], &s, 2);
    }
    return data;
}

bool write_wav(const fs::path& path, const std::string& data) {
    std::string out = "RIFF";
    put32(out, static_cast<std::uint32_t>(36 + data.size()));
    out += "WAVEfmt ";
    put32(out, 16);
    out += std::string("\x01\x00\x02\x00", 4);
    put32(out, rate);
    put32(out, rate * 4);
    out += std::string("\x04\x00\x10\x00", 4);
    out += "data";
    put32(out, static_cast<std::uint32_t>(data.size()));
    out += data;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ::close(fd);
    return ok;
}

bool write_over(const fs::path& path, const std::string& data) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::pwrite(fd, data.data(), data.size(), header_size) == static_cast<ssize_t>(data.size());
    ::close(fd);
    return ok;
}

void change_to_go(benchmark::State& state) {
    const bool busy = state.range(0) != 0;
    const fs::path folder = fs::temp_directory_path() / ("tolvane-change-to-go-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "take.wav";
    std::vector<std::string> rounds;
    for (int r = 0; r < 4; ++r) rounds.push_back(samples_of(r));
    if (!write_wav(file, rounds[0])) {
        state.SkipWithError("could not write the test file");
        return;
    }

    state_test::Harness h;
    (*h).settings().update([](auto& s) {
        s.play_cue_min_interval_ms = 0;
        s.analysis_cache_mb = 0;
    });
    std::vector<Cue> cues;
    const int queued = busy ? 8 : 0;
    for (int c = 0; c <= queued; ++c) {
        Cue cue = state_test::make_cue("c" + std::to_string(c));
        Track track;
        track.id = "t" + std::to_string(c);
        AudioTrack audio;
        audio.path = file.string();
        track.kind = std::move(audio);
        cue.tracks.push_back(std::move(track));
        cues.push_back(std::move(cue));
    }
    h.set_cues(cues);
    state::AnalysisRunner runner(*h, h.executor, state::cached_analysis_work(nullptr));
    (*h).services().start_analysis = [&](const state::TrackAnalysisStart& r) { runner.start(r); };
    const auto wait_for = [&](auto done) {
        while (!done()) {
            h.settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    const auto& track0 = (*h).peek().project.cues[0].tracks[0];
    state::start_track_analysis_at(*h, 0, 0, file.string(), state::AnalysisFlags{});
    wait_for([&] { return (*h).peek().analysis_count == 0; });

    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    if (busy) {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency()) - 1;
        for (unsigned i = 0; i < n; ++i) {
            spinners.emplace_back([&] {
                volatile std::uint64_t x = 0;
                while (!stop.load(std::memory_order_relaxed)) x = x + 1;
            });
        }
    }
    // The background queue of a show just opened: every other track asks again. On the busy machine
    // it stays starved behind the spinners for the whole run, as it would there.
    for (int c = 1; c <= queued; ++c) {
        state::start_track_analysis_at(*h, static_cast<std::size_t>(c), 0, file.string(), {true, true, false, false});
    }
    h.settle();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        round = (round + 1) % static_cast<int>(rounds.size());
        const std::uint32_t recorded = track0.audio()->checksum;
        if (!write_over(file, rounds[static_cast<std::size_t>(round)])) {
            state.SkipWithError("could not write over the test file");
            break;
        }
        state.ResumeTiming();

        const ContentCheck check = check_file_content(file, recorded);
        if (check.verdict != ContentVerdict::Changed) {
            state.SkipWithError("the change was not seen");
            break;
        }
        state::analyse_changed_file(*h, 0, 0);
        wait_for([&] { return !state::cue_under_analysis((*h).peek().project.cues[0]); });
        if (!state::check_cue_playable(*h, 0, false)) {
            state.SkipWithError("the GO after the analysis was refused");
            break;
        }

    }
    stop = true;
    for (auto& t : spinners) t.join();
    wait_for([&] { return (*h).peek().analysis_count == 0; });
    fs::remove_all(folder);
}

BENCHMARK(change_to_go)->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

}  // namespace bench_change_to_go
