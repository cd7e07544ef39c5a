// An export of 2 GB of media (8 files of 256 MiB) against copying the same files with
// `cp --reflink=never` and `sync`, in one folder on one file system, alternating three rounds
// of each. The goal: the export reaches at least 80 % of cp's throughput. The CPU column is the
// export's own process time (cp runs in a child and is not counted).
//
// The folder is $TOLVANE_BENCH_DIR (default: the current folder); $TOLVANE_EXPORT_BENCH_MIB
// changes the total size.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/export/export_archive.hpp"
#include "engine/export/project_package.hpp"

namespace bench_export_bench {

namespace {

namespace fs = std::filesystem;
using namespace tolvane::engine;

struct Media {
    fs::path root;
    std::vector<fs::path> files;
    std::uint64_t bytes = 0;
    project::Project project;
};

const Media& media() {
    static const Media m = [] {
        Media out;
        const char* dir = std::getenv("TOLVANE_BENCH_DIR");
        out.root = fs::path(dir ? dir : ".") / "tolvane-export-bench";
        fs::remove_all(out.root);
        fs::create_directories(out.root / "media");
        const char* mib_text = std::getenv("TOLVANE_EXPORT_BENCH_MIB");
        const std::uint64_t total = (mib_text ? std::strtoull(mib_text, nullptr, 10) : 2048) << 20;
        const std::uint64_t per_file = total / 8;
        std::vector<char> block(1 << 20);
        std::uint32_t x = 1;
        Cue cue;
        for (int i = 0; i < 8; ++i) {
            const fs::path p = out.root / "media" / ("take " + std::to_string(i) + ".wav");
            std::ofstream f(p, std::ios::binary);
            for (std::uint64_t written = 0; written < per_file; written += block.size()) {
                for (auto& c : block) {
                    x = x * 1664525u + 1013904223u;
                    c = static_cast<char>(x >> 24);
                }
                f.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), per_file - written)));
            }
            out.files.push_back(p);
            out.bytes += per_file;
            Track t;
            AudioTrack a;
            a.path = p.string();
            t.kind = a;
            cue.tracks.push_back(t);
        }
        out.project.cues.push_back(cue);
        // The generated media are on disk before the first round, so no round pays for writing
        // them back.
        ::sync();
        return out;
    }();
    return m;
}

void BM_Export(benchmark::State& state) {
    const auto& m = media();
    const fs::path target = m.root / "Show.zip";
    for (auto _ : state) {
        const auto package = exporting::prepare_project_package(m.project, "Show");
        std::atomic<bool> cancel{false};
        std::atomic<std::uint64_t> done{0}, total{0};
        auto result = exporting::write_export_archive(target, package, "Show", {cancel, done, total});
        if (result.kind != exporting::ArchiveResult::Kind::Completed) state.SkipWithError(result.message.c_str());
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.bytes));
}

void BM_CpAndSync(benchmark::State& state) {
    const auto& m = media();
    const fs::path copies = m.root / "copies";
    std::string command = "cp --reflink=never";
    for (const auto& f : m.files) command += " '" + f.string() + "'";
    command += " '" + copies.string() + "/' && sync";
    for (auto _ : state) {
        fs::create_directories(copies);
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
        state.PauseTiming();
        fs::remove_all(copies);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.bytes));
}

#define ROUND(n)                                                                                            \
    BENCHMARK(BM_Export)->Name("BM_Export/round:" #n)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime() \
        ->Unit(benchmark::kMillisecond);                                                                   \
    BENCHMARK(BM_CpAndSync)->Name("BM_CpAndSync/round:" #n)->Iterations(1)->UseRealTime()                  \
        ->Unit(benchmark::kMillisecond)
ROUND(1);
ROUND(2);
ROUND(3);

}  // namespace

}  // namespace bench_export_bench
