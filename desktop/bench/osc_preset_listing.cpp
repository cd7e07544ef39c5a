// The OSC Preset choice lists the presets folder on the UI thread each time an OSC device's form is
// built, so listing must stay well inside a frame. Goal: 200 preset files listed and sorted in
// under 2 ms (warm file system cache), with 50 other files beside them that are passed over.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "engine/osc_preset.hpp"

namespace bench_osc_preset_listing {

namespace {

namespace fs = std::filesystem;

struct PresetFolder {
    fs::path root = fs::temp_directory_path() / fmt::format("osc-preset-bench-{}", ::getpid());
    PresetFolder() {
        fs::remove_all(root);
        ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        const fs::path folder = root / "welund/player/config/osc presets";
        fs::create_directories(folder);
        for (int i = 0; i < 200; ++i)
            std::ofstream(folder / fmt::format("Console {:03} v{}.txt", 199 - i, i % 7)) << "Go = /go\n";
        for (int i = 0; i < 50; ++i) std::ofstream(folder / fmt::format("notes {}.md", i)) << "-\n";
    }
    ~PresetFolder() { fs::remove_all(root); }
};

void BM_ListOscPresetNames(benchmark::State& state) {
    const PresetFolder folder;
    for (auto _ : state) {
        auto names = tolvane::engine::list_osc_preset_names();
        if (names.size() != 200) state.SkipWithError("not 200 names");
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_ListOscPresetNames)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_osc_preset_listing
