// From process start to the revealed main window (the page has applied its first batch and
// reports its theme class), under a display (run it under xvfb-run -a, release build). "Cold"
// starts with empty per-user folders (no WebKit caches, no settings); "warm" reuses them.
// Goal: warm under 400 ms.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path root() { return fs::temp_directory_path() / ("startup-bench-" + std::to_string(::getpid())); }

bool revealed() {
    std::error_code ec;
    for (fs::directory_iterator it(root() / "config/welund/player/config/logs", ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream in(it->path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The title names the show ("Tolvane - Unsaved"), so only its start is fixed.
        if (text.find("reveal: 'Tolvane") != std::string::npos) return true;
    }
    return false;
}

void run_once(benchmark::State& state, bool cold) {
    state.PauseTiming();
    if (cold) fs::remove_all(root());
    fs::remove_all(root() / "config/welund/player/config/logs");
    ::setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root() / "cache").c_str(), 1);
    ::setenv("TOLVANE_MULTI_INSTANCE", "", 1);
    ::setenv("TOLVANE_SERVER_URL", "http://127.0.0.1:9", 1);
    char program[] = TOLVANE_BINARY;
    char* argv[] = {program, nullptr};
    state.ResumeTiming();
    pid_t pid = 0;
    if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        state.SkipWithError("cannot start the desk");
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!revealed() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    state.PauseTiming();
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    state.ResumeTiming();
}

void BM_StartToRevealCold(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("no display: run under xvfb-run -a");
    for (auto _ : state) run_once(state, true);
}
BENCHMARK(BM_StartToRevealCold)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_StartToRevealWarm(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("no display: run under xvfb-run -a");
    for (auto _ : state) run_once(state, false);
    fs::remove_all(root());
}
BENCHMARK(BM_StartToRevealWarm)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
