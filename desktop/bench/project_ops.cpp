// Opening a moved show: a project of 5,000 cues with 4 audio tracks each, whose 20,000 stored
// absolute paths are gone and whose files are found through their relative paths in a temporary
// folder (real stat calls). Measured: the media-path resolution alone, the bare file read, and
// the whole open (load job, install, saved snapshot; the analysis is a double) in the same run.
// Compare the open with the read from one run with --benchmark_repetitions=6
// --benchmark_enable_random_interleaving=true: a machine that changes its CPU speed between
// the two benchmarks otherwise skews their ratio either way.
#include <benchmark/benchmark.h>

#include <fstream>
#include <unistd.h>

#include "../tests/state/state_harness.hpp"
#include "core/record_id.hpp"
#include "engine/project/media_paths.hpp"
#include "engine/project/project_reader.hpp"
#include "engine/project/project_writer.hpp"
#include "engine/state/project_files.hpp"
#include "process/memory_policy.hpp"

namespace bench_project_ops {

namespace {

namespace fs = std::filesystem;
using namespace tolvane::engine;

struct MovedShow {
    fs::path folder = fs::temp_directory_path() / ("tolvane-bench-ops-" + std::to_string(::getpid()));
    fs::path file = folder / "show.tvproject";
    project::Project project;

    MovedShow() {
        fs::create_directories(folder / "Audio");
        project.project_folder = folder.string();
        for (int c = 0; c < 5000; ++c) {
            Cue cue;
            cue.id = core::new_record_id();
            cue.name = "Cue " + std::to_string(c);
            cue.number = static_cast<std::uint32_t>(c + 1);
            for (int t = 0; t < 4; ++t) {
                std::string name = "c" + std::to_string(c) + "_" + std::to_string(t) + ".wav";
                std::ofstream(folder / "Audio" / name) << "x";
                Track track;
                track.id = core::new_record_id();
                track.name = name;
                AudioTrack audio;
                audio.path = "/gone/show/Audio/" + name;
                audio.relpath = "Audio/" + name;
                track.kind = std::move(audio);
                cue.tracks.push_back(std::move(track));
            }
            project.cues.push_back(std::move(cue));
        }
        std::ofstream(file) << project::project_to_xml(project, folder.string());
    }
    ~MovedShow() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// The process keeps freed memory as the desk does.
const bool memory_kept = (tolvane::keep_freed_memory(), true);

MovedShow& show() {
    static MovedShow s;
    return s;
}

void BM_ResolveMediaPaths(benchmark::State& state) {
    auto& s = show();
    for (auto _ : state) {
        state.PauseTiming();
        project::Project copy = s.project;
        state.ResumeTiming();
        project::resolve_media_paths(copy, s.folder);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_ResolveMediaPaths)->Unit(benchmark::kMillisecond);

void BM_ReadProjectFile(benchmark::State& state) {
    auto& s = show();
    for (auto _ : state) {
        auto read = project::read_project_file(s.file);
        if (!read) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadProjectFile)->Unit(benchmark::kMillisecond);

void BM_OpenProjectEndToEnd(benchmark::State& state) {
    auto& s = show();
    state_test::Harness h;
    (*h).services().load_project = &project::load_project_job;
    std::size_t analyses = 0;
    (*h).services().start_analysis = [&](const state::TrackAnalysisStart&) { ++analyses; };
    reactive::Store<state::AlertStore> alerts;
    for (auto _ : state) {
        h.run(state::open_project_file(*h, alerts.lens(), s.file), std::chrono::milliseconds(1), 1'000'000);
        if ((*h).peek().project.cues.size() != 5000) state.SkipWithError("not opened");
    }
    benchmark::DoNotOptimize(analyses);
}
BENCHMARK(BM_OpenProjectEndToEnd)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_project_ops
