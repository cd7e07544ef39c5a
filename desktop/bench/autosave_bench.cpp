// Autosaving a project of 5,000 cues with 4 tracks each. The UI thread's share is what the
// store's check does once the text is rendered: the fingerprint, the comparison with the saved
// text and the hand-off to the writer thread (goal: under 2 ms). The job's write of the pair, on
// the writer thread, is measured beside it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "../tests/project/project_builders.hpp"
#include "engine/autosave/autosave.hpp"
#include "engine/project/project_writer.hpp"
#include "engine/state/snapshots.hpp"

namespace bench_autosave_bench {

namespace {

using namespace tolvane::engine;

const std::string& big_text() {
    static const std::string text = project::project_to_xml(project::testing::generated_project(42, 5000, 4), std::nullopt);
    return text;
}

std::filesystem::path bench_folder() {
    return std::filesystem::temp_directory_path() / ("autosave-bench-" + std::to_string(::getpid()));
}

// The check after the one-second quiet period: hash, compare, hand over (the writer writes
// concurrently, as in the desk).
void BM_AutosaveUiThreadShare(benchmark::State& state) {
    const std::string& text = big_text();
    std::string saved = text;
    saved.back() = ' ';  // unsaved: differs at the very end, so the comparison reads it all
    autosave::AutosaveFiles files([] { return std::optional(bench_folder()); });
    autosave::AutosaveWriter writer(files);
    std::uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string copy = text;  // the store hands over the text it rendered
        state.ResumeTiming();
        const bool changed = copy != saved;
        const std::uint64_t fingerprint = state::autosave_fingerprint("/shows/bench.tvproject", copy) + ++round;
        if (changed && writer.last_fingerprint() != fingerprint) writer.hand_over(std::move(copy), "/shows/bench.tvproject", fingerprint);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AutosaveUiThreadShare)->Unit(benchmark::kMillisecond);

// One job: the path file and the project file, each replaced atomically (fsync included).
void BM_AutosaveJobWrite(benchmark::State& state) {
    const std::string& text = big_text();
    autosave::AutosaveFiles files([] { return std::optional(bench_folder()); });
    const auto pair = *files.paths();
    for (auto _ : state) {
        files.run_job(autosave::AutosaveJob{pair.path_file, "/shows/bench.tvproject", pair.project, text,
                                            files.draw_generation(), 1});
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    std::filesystem::remove_all(bench_folder());
}
BENCHMARK(BM_AutosaveJobWrite)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_autosave_bench
