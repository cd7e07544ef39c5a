// The Add Multitrack Cue window, warm, through its opener for one 8-channel recording over a show
// of 8 outputs: from the open request to its first styled frame on the screen
// (support/window_open.hpp says how). Each open replaces the last window. Goal: under 150 ms. Run
// under xvfb-run -a with the release preset.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "runtime/blocking_pool.hpp"
#include "ui/windows/multitrack/open_multitrack_window.hpp"

#include "support/window_open.hpp"

namespace bench_multitrack_open {

namespace {

namespace fs = std::filesystem;
namespace state = tolvane::engine::state;
namespace frame = tolvane::ui::windows::frame;

std::string le(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

void BM_MultitrackOpenToFirstFrame(benchmark::State& st) {
    const fs::path folder = fs::temp_directory_path() / ("tolvane-bench-mt-open-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path recording = folder / "Show.wav";
    {
        const std::uint64_t data = 48000ull * 8 * 2;
        std::ofstream out(recording, std::ios::binary);
        out << "RIFF" << le(36 + data, 4) << "WAVE" << "fmt " << le(16, 4) << le(1, 2) << le(8, 2) << le(48000, 4)
            << le(48000 * 16, 4) << le(16, 2) << le(16, 2) << "data" << le(data, 4) << std::string(data, '\0');
    }
    state::GlobalStore initial;
    initial.project.outputs = window_open_bench::numbered_outputs(8);
    state::AppStore store{std::move(initial), state::Services{}};
    runtime::BlockingPool pool(2);
    window_open_bench::run_opens(
        st,
        [&store, &recording](const std::shared_ptr<frame::WindowSystem>& windows)
            -> runtime::Task<std::optional<webview_shell::WindowId>> {
            std::vector<fs::path> files{recording};
            co_await tolvane::ui::windows::multitrack::open_multitrack_window(&store, windows, std::move(files),
                                                                              std::nullopt, false);
            co_return window_open_bench::window_id_of(store.peek().multitrack_window);
        },
        {}, [&](webview_shell::Shell&, runtime::UiExecutor& executor) { executor.set_blocking_pool(&pool); });
    fs::remove_all(folder);
}
BENCHMARK(BM_MultitrackOpenToFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_multitrack_open
