// From process start to the revealed main window (the page has applied its first batch and
// reports its theme class), under a display (run it under xvfb-run -a, release build). "Cold"
// starts with empty per-user folders (no WebKit caches, no settings but the discovery broadcast
// turned off, so that the desk sends nothing beyond this machine); "warm" reuses them.
// Goal: warm under 400 ms. TOLVANE_BENCH_BINARY names another build of the desk to time instead
// (an older one, for a before figure), here and in the cases below.
//
// A big show opened on the command line (5,000 and 20,000 cues, one audio track each on three
// outputs, two of which name devices this machine lacks): with its audio files missing, as a show
// opened before its media are relinked, and with its few tiny files present. Each start is timed
// to the list drawn with every cue counted in the status bar (`drawn_s`) and to a Down key's new
// selection shown in the list (`answering_s`, the iteration's time); with the files present, the
// second start (the analysis cache warm) also to the end of the analysis pass (`analysed_s`), and
// the first start's figures are the `cold_` ones. Goals: drawn and answering within 5 s, the warm
// analysis within 10 s. TOLVANE_BENCH_LIMIT_S sets how long such a start may take (180 s).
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
#include <optional>
#include <string>
#include <thread>

#include "../process-tests/private_desk.hpp"
#include "../process-tests/show_xml.hpp"
#include "support/desk_binary.hpp"

extern char** environ;

namespace bench_startup_bench {

namespace {

namespace fs = std::filesystem;

fs::path root() { return fs::temp_directory_path() / ("startup-bench-" + std::to_string(::getpid())); }

// Whether the desk whose XDG_CONFIG_HOME is `config` has logged its main window's reveal.
bool revealed(const fs::path& config = root() / "config") {
    std::error_code ec;
    for (fs::directory_iterator it(config / "welund/player/config/logs", ec), end; !ec && it != end; it.increment(ec)) {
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
    std::string program = bench_support::desk_binary();
    char* argv[] = {program.data(), nullptr};
    state.ResumeTiming();
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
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

namespace pts = process_test_support;

std::chrono::seconds start_limit() {
    const char* limit = std::getenv("TOLVANE_BENCH_LIMIT_S");
    return std::chrono::seconds(limit != nullptr && *limit != '\0' ? std::atoi(limit) : 180);
}

constexpr int distinct_files = 4;

// The show file of `cues` cues in `folder`, its files (one second each, a few distinct ones
// shared by all the tracks) written when `with_files`.
fs::path write_big_show(const fs::path& folder, std::size_t cues, bool with_files) {
    fs::create_directories(folder / "audio");
    if (with_files)
        for (int f = 0; f < distinct_files; ++f)
            if (!pts::write_tone(folder / "audio" / ("take-" + std::to_string(f) + ".wav"), 440 + 110 * f, 1)) return {};
    const std::string outputs = pts::output_xml("out-1", "Main") + pts::output_xml("out-2", "Stage", "wasapi:absent-stage") +
                                pts::output_xml("out-3", "Foyer", "wasapi:absent-foyer");
    const std::string names[] = {"Main", "Stage", "Foyer"};
    std::string list;
    for (std::size_t i = 0; i < cues; ++i) {
        const std::string file = "take-" + std::to_string(i % distinct_files) + ".wav";
        pts::AudioTrackXml track{"track-" + std::to_string(i), "Take", (folder / "audio" / file).string(), "audio/" + file,
                                 "out-" + std::to_string(i % 3 + 1), names[i % 3]};
        list += pts::cue_xml("cue-" + std::to_string(i), "Cue " + std::to_string(i), static_cast<int>(i) + 1, pts::audio_xml(track));
    }
    const fs::path show = folder / "show.tvproject";
    std::ofstream(show) << pts::project_xml(outputs, list, "out-1");
    return show;
}

// What the page shows: its cue rows, the status bar's labels, the selected row's name (empty for
// none). None while the desk does not answer (its UI thread answers the query).
struct ListView {
    std::size_t rows = 0;
    std::vector<std::string> labels;
    std::string selected;
};

std::optional<ListView> list_view(pts::DeskPage& page) {
    const auto found = page.query("const s = document.querySelector('.cue-list .cue-row.selected .marquee-text'); "
                                  "return [document.querySelectorAll('.cue-list .cue-row').length, "
                                  "Array.from(document.querySelectorAll('.bottom-bar .label')).map(e => e.textContent), "
                                  "s ? s.textContent : ''];",
                                  {}, std::chrono::seconds(5));
    if (!found || !found->is_array() || found->size() != 3) return std::nullopt;
    ListView view{(*found)[0].get<std::size_t>(), (*found)[1].get<std::vector<std::string>>(), (*found)[2].get<std::string>()};
    return view;
}

bool shows_label(const ListView& view, const std::string& start) {
    for (const auto& label : view.labels)
        if (label.rfind(start, 0) == 0) return true;
    return false;
}

// Seconds from a start to each mark; none for a mark not reached within the limit.
struct BigShowStart {
    std::optional<double> drawn, answering, analysed;
};

// One start of the desk on `show`, killed at the end. The per-user folders under `folders` are
// kept from one start to the next (the analysis cache among them); the page-query folder is new.
BigShowStart start_big_show(const fs::path& folders, const fs::path& show, std::size_t cues, bool until_analysed) {
    fs::remove_all(folders / "queries");
    fs::remove_all(folders / "config/welund/player/config/logs");
    // The start before was killed, perhaps with the analysis's results not yet saved: its
    // recovery copy would be offered in place of the show, which then never opens.
    std::error_code ec;
    for (fs::directory_iterator it(folders / "config/welund/player/config", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with("autosave.")) fs::remove(it->path(), ec);
    fs::create_directories(folders / "queries");
    fs::create_directories(folders / "config/welund/player/config");
    std::ofstream(folders / "config/welund/player/config/settings.ron")
        << "(server_enabled: false, osc_enabled: false, broadcast_discovery: false)\n";
    ::setenv("XDG_CONFIG_HOME", (folders / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folders / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folders / "cache").c_str(), 1);
    ::setenv("TOLVANE_SERVER_URL", "http://127.0.0.1:9", 1);
    ::setenv("TOLVANE_TEST_PAGE_QUERIES", (folders / "queries").c_str(), 1);
    ::setenv("TOLVANE_MULTI_INSTANCE", "", 1);
    pts::DeskPage page(folders / "queries");
    const auto started = std::chrono::steady_clock::now();
    const auto until = started + start_limit();
    const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    // Polls `done` until it holds or the start's time is up.
    const auto reach = [&](auto done) -> std::optional<double> {
        while (std::chrono::steady_clock::now() < until) {
            if (done()) return seconds();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    };
    BigShowStart marks;
    const pid_t pid = pts::spawn_program(bench_support::desk_binary(), {show.string()});
    if (pid == 0) return marks;
    const std::string count = std::to_string(cues) + " cues";
    std::string before;
    // A query that reaches the desk before its page is up waits out the desk's answer limit, so
    // the page is asked only once the window is revealed.
    marks.drawn = reach([&] {
        if (!revealed(folders / "config")) return false;
        const auto view = list_view(page);
        if (!view || view->rows == 0 || !shows_label(*view, count)) return false;
        before = view->selected;
        return true;
    });
    std::string window;
    if (marks.drawn) (void)reach([&] { return !(window = pts::window_named("^Tolvane")).empty(); });
    if (!window.empty()) {
        pts::press(window, "Down");
        marks.answering = reach([&] {
            const auto view = list_view(page);
            return view && view->selected != before;
        });
    }
    if (marks.answering && until_analysed)
        marks.analysed = reach([&] {
            const auto view = list_view(page);
            return view && !shows_label(*view, "Analyzing");
        });
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return marks;
}

void report(benchmark::State& state, const BigShowStart& marks, const std::string& prefix) {
    state.counters[prefix + "drawn_s"] = marks.drawn.value_or(-1);
    state.counters[prefix + "answering_s"] = marks.answering.value_or(-1);
    if (marks.analysed) state.counters[prefix + "analysed_s"] = *marks.analysed;
}

void BM_BigShowMissingMedia(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("no display: run under xvfb-run -a");
    const auto cues = static_cast<std::size_t>(state.range(0));
    const fs::path folders = root() / "missing";
    const fs::path show = write_big_show(folders / "show", cues, false);
    for (auto _ : state) {
        const auto marks = start_big_show(folders, show, cues, false);
        report(state, marks, "");
        if (!marks.answering) state.SkipWithError("the list was not drawn and answering within the limit");
        state.SetIterationTime(marks.answering.value_or(0));
    }
    fs::remove_all(folders);
}
BENCHMARK(BM_BigShowMissingMedia)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_BigShowWithMedia(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("no display: run under xvfb-run -a");
    const auto cues = static_cast<std::size_t>(state.range(0));
    const fs::path folders = root() / "present";
    const fs::path show = write_big_show(folders / "show", cues, true);
    if (show.empty()) return state.SkipWithError("cannot write the audio files (ffmpeg)");
    for (auto _ : state) {
        const auto cold = start_big_show(folders, show, cues, true);  // fills the analysis cache
        report(state, cold, "cold_");
        const auto warm = start_big_show(folders, show, cues, true);
        report(state, warm, "");
        if (!cold.analysed || !warm.analysed) state.SkipWithError("a start did not reach the end of its analysis within the limit");
        state.SetIterationTime(warm.answering.value_or(0));
    }
    fs::remove_all(folders);
}
BENCHMARK(BM_BigShowWithMedia)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

}  // namespace bench_startup_bench
