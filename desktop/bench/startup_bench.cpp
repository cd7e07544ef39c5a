// From process start to the revealed main window (the page has applied its first batch and
// reports its theme class), under a display (run it under xvfb-run -a, release build). "Cold"
// starts with empty per-user folders (no WebKit caches, no settings but the discovery broadcast
// turned off, so that the desk sends nothing beyond this machine); "warm" reuses them.
// Goal: warm under 400 ms.
//
// Beside them, the floor that WebKit sets under the same display: a bare WebKitGTK window with
// an empty page, from process start to its first painted frame (warm folders of its own), and
// the same window kept hidden, to the moment its page's script runs (where the desk's reveal
// starts: the desk's figure has no paint in it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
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
    fs::create_directories(root() / "config/welund/player/config");
    std::ofstream(root() / "config/welund/player/config/settings.ron") << "(broadcast_discovery: false)\n";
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

// One start of the bare window, timed (when `timed` is given) until it writes its line (after its
// first painted frame, or with `script_only` once its hidden page ran its script). False when it
// never wrote it.
bool bare_start(benchmark::State* timed, bool script_only) {
    const fs::path folders = root() / "bare";
    ::setenv("XDG_CONFIG_HOME", (folders / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folders / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folders / "cache").c_str(), 1);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char program[] = BARE_WEBVIEW_BINARY;
    char script_flag[] = "--script";
    char* argv[] = {program, script_only ? script_flag : nullptr, nullptr};
    if (timed != nullptr) timed->ResumeTiming();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    ::close(out[1]);
    bool painted = false;
    if (spawned == 0) {
        pollfd ready{out[0], POLLIN, 0};
        char byte = 0;
        painted = ::poll(&ready, 1, 60'000) == 1 && ::read(out[0], &byte, 1) == 1;
    }
    if (timed != nullptr) timed->PauseTiming();
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[0]);
    if (spawned == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return painted;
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

void run_bare(benchmark::State& state, bool script_only) {
    if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("no display: run under xvfb-run -a");
    if (!bare_start(nullptr, script_only)) return state.SkipWithError("the bare window never answered");  // fills its folders
    for (auto _ : state) {
        state.PauseTiming();
        if (!bare_start(&state, script_only)) state.SkipWithError("the bare window never answered");
        state.ResumeTiming();
    }
    fs::remove_all(root());
}

void BM_BareWebViewToFirstPaint(benchmark::State& state) { run_bare(state, false); }
BENCHMARK(BM_BareWebViewToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_BareHiddenWebViewToScript(benchmark::State& state) { run_bare(state, true); }
BENCHMARK(BM_BareHiddenWebViewToScript)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
