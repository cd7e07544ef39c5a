// The Add Multitrack Cue window's work on the UI thread:
// - "Match by track name" over 128 rows and 128 outputs (short names of both, words, scores),
//   goal under 5 ms;
// - the window's body over 16 eight-channel WAV files: the longest UI-thread turn (a render with
//   its ready tasks) while the file check runs on the blocking pool, goal under 2 ms;
// - a split of a 1 GiB eight-channel recording behind the progress alert: the longest UI-thread
//   turn while the job writes the mono files, goal under 2 ms (counter `max_turn_ms`).
// Run with the release preset.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "engine/state/alert_store.hpp"
#include "reactive/component.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/blocking_pool.hpp"
#include "ui/windows/multitrack/multitrack_planning.hpp"
#include "ui/windows/multitrack/multitrack_window.hpp"

#include "../tests/support/fake_shell.hpp"

namespace bench_multitrack_window {

namespace {

namespace fs = std::filesystem;
namespace state = tolvane::engine::state;
namespace mt = tolvane::ui::windows::multitrack;
using Clock = std::chrono::steady_clock;

// Index `i` in the match bench wraps over these 24 names, so `i % 24` there has to follow this
// count.
const char* instruments[] = {"Kick In", "Kick Out", "Snare Top", "Snare Bottom", "Hi Hat", "Tom 1", "Tom 2",
                             "Floor Tom", "OH L", "OH R", "Bass DI", "Bass Amp", "Gtr L", "Gtr R", "Keys L",
                             "Keys R", "Lead Vox", "BV 1", "BV 2", "Sax", "Trumpet", "Trombone", "Perc", "Room"};

void MatchByTrackName128(benchmark::State& st) {
    std::vector<mt::PlannedTrack> rows;
    std::vector<mt::OutputChoice> outputs;
    for (int i = 0; i < 128; ++i) {
        // From the second round on a number keeps the names distinct: row 0 is "Kick In", row 24
        // "Kick In 2", row 127 "Floor Tom 6".
        const std::string name = instruments[i % 24] + std::string(i >= 24 ? " " + std::to_string(i / 24 + 1) : "");
        rows.push_back({fmt::format("/rec/Ch{:03}_{}_Take 3.wav", i + 1, name), "o1", "Main"});
        // The prefix and trailing digit keep an output's name from equalling its row's: row 24
        // "Kick In 2" faces "Stage Kick In 2 3", so whole-string equality would find nothing.
        outputs.push_back({"o" + std::to_string(i), fmt::format("Stage {} {}", name, i % 7)});
    }
    for (auto _ : st) {
        auto matched = mt::apply_all_outputs(rows, {"__match_by_name__", "Match by track name"}, outputs, false);
        benchmark::DoNotOptimize(matched);
    }
    // Printed beside the measured time for comparison; exceeding it fails nothing.
    st.counters["goal_ms"] = 5;
}
BENCHMARK(MatchByTrackName128)->Unit(benchmark::kMillisecond);

// Lowest byte first, as RIFF stores its numbers: `le(48000, 4)` gives 80 BB 00 00. `bytes` may be
// at most 8, since a shift by 64 or more is undefined.
std::string le(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}
// An eight-channel 24-bit WAV of `data` bytes, sparse (its samples read as silence).
void write_recording(const fs::path& path, std::uint64_t data) {
    std::ofstream out(path, std::ios::binary);
    // One frame is 8 channels of 3 bytes, 24 bytes, hence the byte rate of 48000 * 24. The two
    // closing 24s differ in meaning: bytes per frame, then bits per sample.
    out << "RIFF" << le(std::min<std::uint64_t>(36 + data, 0xFFFFFFFF), 4) << "WAVE" << "fmt " << le(16, 4) << le(1, 2)
        << le(8, 2) << le(48000, 4) << le(48000 * 24, 4) << le(24, 2) << le(24, 2) << "data" << le(data, 4);
    // Writing only the last byte gives the file its full length of 44 header bytes plus `data`
    // without writing the samples between.
    out.seekp(static_cast<std::streamoff>(44 + data - 1));
    out.put('\0');
}

// Holds all that one open window needs. The renderer is given pointers to `store` and `pool`, so
// it is declared after them and destroyed first, and a Window must stay where it was built.
struct Window {
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    reactive::Store<state::AlertStore> alerts{state::AlertStore{}};
    shared_ui::components::DropdownSignal dropdown;
    test_support::FakeLoop loop;
    std::shared_ptr<webview_shell::DesktopService> desktop = test_support::fake_desktop(loop);
    runtime::BlockingPool pool{4};
    std::optional<reactive::TestRenderer> r;
    double max_turn_ms = 0;

    explicit Window(std::vector<fs::path> files) {
        r.emplace(reactive::component(mt::multitrack_body, mt::MultitrackWindowProps{&store, std::move(files),
                                                                                     std::nullopt, false}),
                  [this](reactive::VirtualDom& d) {
                      d.provide_root_context(dropdown);
                      d.provide_root_context(alerts.lens());
                      d.provide_root_context<webview_shell::DesktopHandle>(desktop);
                      d.executor().set_blocking_pool(&pool);
                  });
    }
    // One UI-thread turn, timed.
    void turn() {
        const auto start = Clock::now();
        r->render();
        max_turn_ms = std::max(max_turn_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // Tests `done` before each turn and gives up after 120 seconds, returning the same way in both
    // cases. The 1 ms sleep leaves the pool's threads time to work and stays out of `max_turn_ms`,
    // though the benchmark's own time includes it.
    template <class Done>
    void turn_until(Done done) {
        const auto until = Clock::now() + std::chrono::seconds(120);
        while (!done() && Clock::now() < until) {
            turn();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // True once the submit button exists and its markup nowhere contains "disabled"; a class or
    // label with that word would count as well.
    bool checked() {
        const auto* submit = r->dom().query(".alert-button-submit");
        return submit && r->html_of(".alert-button-submit").find("disabled") == std::string::npos;
    }
};

// The process id keeps two runs at once apart, and whatever an earlier run left under the same
// name is deleted first.
fs::path scratch(const char* name) {
    const fs::path folder = fs::temp_directory_path() / fmt::format("tolvane-bench-mt-{}-{}", ::getpid(), name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void CheckSixteenWavs(benchmark::State& st) {
    const fs::path folder = scratch("check");
    std::vector<fs::path> files;
    for (int i = 0; i < 16; ++i) {
        // Counts down from "Take 16.wav" to "Take 01.wav", so the window receives the files in
        // reverse name order.
        files.push_back(folder / fmt::format("Take {:02}.wav", 16 - i));
        // One minute of sound: 48000 frames * 24 bytes * 60 = 69,120,000 bytes.
        write_recording(files.back(), 48000ull * 3 * 8 * 60);
    }
    double worst = 0;
    for (auto _ : st) {
        // A new window each iteration, so the first render and the whole check are repeated and
        // `max_turn_ms` starts at zero.
        Window w(files);
        w.turn_until([&] { return w.checked(); });
        worst = std::max(worst, w.max_turn_ms);
    }
    st.counters["max_turn_ms"] = worst;
    st.counters["goal_ms"] = 2;
    fs::remove_all(folder);
}
BENCHMARK(CheckSixteenWavs)->Unit(benchmark::kMillisecond)->Iterations(5);

void SplitOneGiB(benchmark::State& st) {
    const fs::path folder = scratch("split");
    const fs::path file = folder / "Show.wav";
    write_recording(file, 1ull << 30);
    double worst = 0;
    for (auto _ : st) {
        Window w({file});
        w.turn_until([&] { return w.checked(); });
        // Drops the turns of the file check, leaving only those of the split in the figure.
        w.max_turn_ms = 0;
        w.r->dispatch(w.r->dom().query_all("button").back()->id, "click");  // the add button comes last
        // Over when the window has closed itself or an alert stands open without being busy. The
        // second case ends the wait when the job finishes with a message instead of closing the
        // window.
        w.turn_until([&] { return !w.loop.closed.empty() || (w.alerts.peek().open && !w.alerts.peek().busy); });
        worst = std::max(worst, w.max_turn_ms);
        // Deleting the mono files is left out of the time, and the next iteration again starts
        // without a split folder.
        st.PauseTiming();
        fs::remove_all(folder / "Show (split)");
        st.ResumeTiming();
    }
    st.counters["max_turn_ms"] = worst;
    st.counters["goal_ms"] = 2;
    fs::remove_all(folder);
}
BENCHMARK(SplitOneGiB)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

}  // namespace bench_multitrack_window
