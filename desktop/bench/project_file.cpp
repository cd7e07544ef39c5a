// Reading and writing a project of 5,000 cues with 4 tracks each (one of every kind), against
// the time the XML reader alone needs to pass over the same text: how close the record readers
// and the writer come to the parser's limit.
//
// BM_ReadVsXmlPass times both in interleaved rounds of one run (one read of the project, its
// records built, repaired and freed again, and one bare pass, the side that goes first
// alternating) and reports the minimum and median milliseconds of both sides and the read's
// ratio to the bare pass at each.
//
// With TOLVANE_BENCH_PROJECT_FILE set to a path, the program first writes the benchmark's project
// text there (scripts/bench-project-roundtrip times the round-trip tool on it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../tests/project/project_builders.hpp"
#include "core/utf8.hpp"
#include "engine/project/project_reader.hpp"
#include "engine/project/project_writer.hpp"
#include "engine/project/xml_reader.hpp"
#include "process/memory_policy.hpp"
#include "support/rounds.hpp"

namespace bench_project_file {

namespace {

using namespace tolvane::engine::project;

// The process keeps freed memory as the desk does.
const bool memory_kept = (tolvane::keep_freed_memory(), true);

const Project& big_project() {
    static const Project project = testing::generated_project(42, 5000, 4);
    return project;
}

const std::string& big_text() {
    static const std::string text = project_to_xml(big_project(), std::nullopt);
    return text;
}

const bool file_written = [] {
    const char* path = std::getenv("TOLVANE_BENCH_PROJECT_FILE");
    if (!path || !*path) return false;
    const auto& text = big_text();
    std::FILE* file = std::fopen(path, "wb");
    const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file) std::fclose(file);
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", path);
        std::exit(1);
    }
    return true;
}();

// Every event of the document, nothing built: the parser's limit.
std::size_t xml_pass(std::string_view text) {
    XmlReader reader(text);
    std::size_t events = 0;
    auto root = reader.read_root();
    for (;;) {
        auto event = reader.next();
        if (!event || event->kind == XmlEventKind::EndOfDocument) break;
        events += 1 + event->attributes.size();
    }
    return events;
}

void BM_XmlPassOnly(benchmark::State& state) {
    const auto& text = big_text();
    for (auto _ : state) benchmark::DoNotOptimize(xml_pass(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_XmlPassOnly)->Unit(benchmark::kMillisecond);

void BM_Utf8Check(benchmark::State& state) {
    const auto& text = big_text();
    for (auto _ : state) benchmark::DoNotOptimize(core::is_valid_utf8(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8Check)->Unit(benchmark::kMillisecond);

void BM_ReadProject(benchmark::State& state) {
    const auto& text = big_text();
    for (auto _ : state) {
        auto project = read_project_text(text);
        benchmark::DoNotOptimize(project);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadProject)->Unit(benchmark::kMillisecond);

void BM_WriteProject(benchmark::State& state) {
    const auto& project = big_project();
    std::size_t size = 0;
    for (auto _ : state) {
        auto text = project_to_xml(project, std::string("/shows"));
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteProject)->Unit(benchmark::kMillisecond);

void BM_ReadVsXmlPass(benchmark::State& bench) {
    const auto& text = big_text();
    using clock = std::chrono::steady_clock;
    const auto ms_since = [](clock::time_point t0) {
        return std::chrono::duration<double, std::milli>(clock::now() - t0).count();
    };
    const auto time_read = [&] {
        const auto t0 = clock::now();
        {
            auto project = read_project_text(text);
            benchmark::DoNotOptimize(project);
        }
        return ms_since(t0);
    };
    const auto time_pass = [&] {
        const auto t0 = clock::now();
        benchmark::DoNotOptimize(xml_pass(text));
        return ms_since(t0);
    };
    std::vector<double> read_ms, pass_ms;
    bool read_first = true;
    for (auto _ : bench) {
        if (read_first) {
            read_ms.push_back(time_read());
            pass_ms.push_back(time_pass());
        } else {
            pass_ms.push_back(time_pass());
            read_ms.push_back(time_read());
        }
        read_first = !read_first;
    }
    if (read_ms.empty()) return;
    tolvane::bench::count_sides(bench, {"read", std::move(read_ms)}, {"pass", std::move(pass_ms)}, "_ms");
}
// Enough rounds for a median that a busy moment of the machine does not move.
BENCHMARK(BM_ReadVsXmlPass)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

}  // namespace bench_project_file
