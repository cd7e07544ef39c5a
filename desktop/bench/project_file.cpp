// Reading and writing a project of 5,000 cues with 4 tracks each (one of every kind), against
// the time the XML reader alone needs to pass over the same text: how close the record readers
// and the writer come to the parser's limit.
#include <benchmark/benchmark.h>

#include "../tests/project/project_builders.hpp"
#include "core/utf8.hpp"
#include "engine/project/project_reader.hpp"
#include "engine/project/project_writer.hpp"
#include "engine/project/xml_reader.hpp"
#include "memory_policy.hpp"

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

// Every event of the document, nothing built: the parser's limit.
void BM_XmlPassOnly(benchmark::State& state) {
    const auto& text = big_text();
    for (auto _ : state) {
        XmlReader reader(text);
        std::size_t events = 0;
        auto root = reader.read_root();
        for (;;) {
            auto event = reader.next();
            if (!event || event->kind == XmlEventKind::EndOfDocument) break;
            events += 1 + event->attributes.size();
        }
        benchmark::DoNotOptimize(events);
    }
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

}  // namespace
