// What the running desk costs the machine: the real program (release build) on a show of eight
// one-minute tone cues played to a null sink of a private sound server, under a display (run it
// under xvfb-run -a). Each case starts a desk, puts it in one state, lets it settle and then adds
// up the user and system time (utime + stime from /proc) of the desk and every process below it
// (the WebKit web and network processes) over a fixed interval: `cpu_percent` is that time as a
// share of one core, `desk_percent` the desk's own process alone. The states: at rest with the
// first cue selected in the list view; at rest with a cue selected whose name overflows its cell,
// so that the name slides to and fro, once a name far wider than its cell and once one a few words
// wider (`slide_px` says by how much, `slide_steps` how many device-pixel steps a second its slide
// takes over a whole iteration, to and fro with its rests: the frames it needs); in the pad view; with the Edit Cue and Settings
// windows open beside the list; one cue playing; eight cues playing, in the list and in the pad
// view; and one cue playing, its row in view, on shows of 100 and of 1,000 tone cues (which share
// one file), for the work the list does per cue. Each with WebKit's compositing off
// (WEBKIT_DISABLE_COMPOSITING_MODE=1), forced on (WEBKIT_FORCE_COMPOSITING_MODE=1)
// and as the desk chooses when neither is set, as scripts/run starts it (off without a GPU); the
// large shows as the desk chooses only.
// `web_process_deaths` counts the log's lines saying a web content process died (goal 0: each one
// reloads every window).
//
// Needs a sound server: scripts/pulseaudio-fixture start /tmp/pa, then
// PULSE_CLIENTCONFIG=/tmp/pa/client.conf xvfb-run -a build/release/desktop/bench_desktop_desk_cpu
// (without one every case is skipped). DESK_CPU_SECONDS sets the interval (10 s unless set);
// TOLVANE_BENCH_BINARY runs another build of the desk instead (to compare two builds side by side).
// Goals: at rest 3 % or less; one cue 5 % (whatever the show's size), eight cues 30 %.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../process-tests/private_desk.hpp"
#include "../process-tests/show_xml.hpp"
#include "support/desk_binary.hpp"
#include "support/held_display.hpp"

namespace bench_desk_cpu {

namespace {

namespace fs = std::filesystem;
namespace pt = process_test_support;
using namespace std::chrono_literals;
using pt::pad_view_button;
using pt::settings_button;

enum class Scene { List, ListLongName, ListNameJustOver, Pads, EditAndSettings, OnePlaying, EightPlaying, EightPlayingPads };

constexpr int cue_count = 8;  // the show's size but in the large-show scenes

fs::path root() { return fs::temp_directory_path() / ("desk-cpu-bench-" + std::to_string(::getpid())); }
fs::path media() { return fs::temp_directory_path() / "desk-cpu-bench-media"; }

// User plus system clock ticks of `pid` and every process below it, from /proc.
long long tree_ticks(pid_t pid, long long* own = nullptr) {
    std::map<pid_t, std::vector<pid_t>> children;
    std::map<pid_t, long long> ticks;
    for (const auto& [p, stat] : pt::process_table()) {
        children[stat.parent].push_back(p);
        ticks[p] = stat.ticks;
    }
    long long sum = 0;
    std::vector<pid_t> todo{pid};
    while (!todo.empty()) {
        const pid_t p = todo.back();
        todo.pop_back();
        sum += ticks[p];
        for (pid_t c : children[p]) todo.push_back(c);
    }
    if (own) *own = ticks[pid];
    return sum;
}

bool have_sound_server() { return std::system("pactl info >/dev/null 2>&1") == 0; }

// Names that fit their cells but two: one far wider than its cell, whose slide is fast, and one a
// few words wider, whose slide is slow.
constexpr int long_named_cue = 5;
constexpr int just_over_named_cue = 6;
std::string cue_name(int i) {
    if (i == long_named_cue)
        return "A long cue name that goes on past the end of its cell in the list, as names do when a designer "
               "writes down the whole of the scene's direction";
    if (i == just_over_named_cue)
        return "Thunder roll, long and low under the dialogue of the storm scene in act two";
    return "Tone cue " + std::to_string(i + 1);
}

// The show: `count` one-minute tones on one output on `sink`, eight of their own or more of one.
fs::path write_show(const std::string& sink, int count) {
    fs::create_directories(media());
    std::string cues;
    for (int i = 0; i < count; ++i) {
        const int file = count == cue_count ? i : 0;
        const fs::path tone = media() / ("tone-" + std::to_string(file) + ".wav");
        if (!fs::exists(tone)) pt::write_tone(tone, 220 + 110 * file, 60, 0.25);
        cues += pt::cue_xml("cue-" + std::to_string(i), cue_name(i), i + 1,
                            pt::audio_xml({.id = "track-" + std::to_string(i), .name = "Tone", .path = tone.string(),
                                           .relpath = tone.filename().string()}));
    }
    const fs::path show = root() / "show.tvproject";
    std::ofstream(show) << pt::project_xml(pt::output_xml("out-1", "Main", "wasapi:" + sink), cues, "out-1");
    return show;
}

std::vector<std::string> cue_names() {
    std::vector<std::string> names;
    for (int i = 0; i < cue_count; ++i) names.push_back(cue_name(i));
    return names;
}

// Starts the desk on `show` of `count` cues; its main window, empty when it never listed the show.
// The list of a large show holds the rows around those in view only: its first cue is the sign.
std::string start_desk(const fs::path& show, int count, pt::DeskPage& page, pid_t& pid) {
    if (count == cue_count) return pt::start_desk_on(bench_support::desk_binary(), show, page, cue_names(), pid);
    pid = pt::spawn_program(bench_support::desk_binary(), {show.string()});
    if (pid == 0) return {};
    std::string window;
    const bool shown = pt::wait_until(
        [&] {
            window = pt::run("xdotool search --onlyvisible --name '^Tolvane' 2>/dev/null | head -n 1");
            const auto names = page.texts(".cue-list .cue-row .marquee-text");
            return !window.empty() && !names.empty() && names.front() == cue_name(0);
        },
        60s);
    return shown ? window : std::string();
}

// Puts the started desk into `scene`; an error text, empty when it got there.
std::string enter(Scene scene, int count, pt::DeskPage& page, const std::string& window) {
    // A cue whose audio is still being analysed does not play: wait until every length shown is known.
    const bool analysed = pt::wait_until(
        [&] {
            const auto lengths = page.texts(".cue-list .cue-row[id^='cue-'] .label.length");
            return (count == cue_count ? lengths.size() == cue_count : !lengths.empty()) &&
                   std::all_of(lengths.begin(), lengths.end(), [](const std::string& t) { return t == "00:01:00"; });
        },
        60s);
    if (!analysed) return "the show's audio was never analysed";
    if (!page.click("#cue-0 .marquee-text", window)) return "no first cue to select: " + page.last_error();
    if (!pt::wait_until([&] { return page.rects("#cue-0.selected").size() == 1; }, 10s)) return "the first cue stayed unselected";
    switch (scene) {
        case Scene::List: return {};
        case Scene::ListLongName:
        case Scene::ListNameJustOver: {
            const int cue = scene == Scene::ListLongName ? long_named_cue : just_over_named_cue;
            const std::string row = "#cue-" + std::to_string(cue);
            if (!page.click(row + " .marquee-text", window)) return "no long-named cue to select: " + page.last_error();
            if (!pt::wait_until([&] { return page.rects(row + ".selected .label[data-overflow]").size() == 1; }, 10s))
                return "the long-named cue's name was not marked as overflowing once selected";
            return {};
        }
        case Scene::Pads:
            if (!page.click(pad_view_button, window)) return "no pad view button: " + page.last_error();
            if (!pt::wait_until([&] { return page.rects(".pad-view").size() == 1; }, 20s)) return "no pad view";
            return {};
        case Scene::EditAndSettings:
            pt::press(window, "ctrl+e");
            if (!pt::wait_until([&] { return !pt::window_named("^Tolvane - Edit Cue$").empty(); }, 30s)) return "no Edit Cue window";
            if (!page.click(settings_button, window)) return "no settings button: " + page.last_error();
            if (!pt::wait_until([&] { return !pt::window_named("^Tolvane - Settings$").empty(); }, 30s)) return "no Settings window";
            return {};
        case Scene::OnePlaying:
        case Scene::EightPlaying:
        case Scene::EightPlayingPads: {
            const std::size_t cues = scene == Scene::OnePlaying ? 1 : cue_count;
            for (std::size_t i = 0; i < cues; ++i) {
                pt::press(window, "space");
                const bool started = pt::wait_until([&] { return page.rects(".cue-list .cue-row.playing").size() == i + 1; }, 20s);
                if (!started) return "cue " + std::to_string(i + 1) + " did not start";
            }
            if (scene != Scene::EightPlayingPads) return {};
            if (!page.click(pad_view_button, window)) return "no pad view button: " + page.last_error();
            if (!pt::wait_until([&] { return page.rects(".pad.playing").size() == cue_count; }, 20s))
                return "the pad view never showed the eight playing pads";
            return {};
        }
    }
    return {};
}

enum class Compositing { Off, On, AsRun };

void desk_cpu(benchmark::State& state, Scene scene, Compositing compositing, int count = cue_count) {
    if (!have_sound_server()) {
        state.SkipWithError("no sound server (run beside scripts/pulseaudio-fixture)");
        return;
    }
    static const bench_support::HeldDisplay display;  // for the whole run, across its desks
    const char* seconds_text = std::getenv("DESK_CPU_SECONDS");
    const double seconds = seconds_text ? std::atof(seconds_text) : 10.0;
    for (auto _ : state) {
        const fs::path queries = root() / "queries";
        pt::prepare_private_desk(root(), queries);
        // GO after GO without the guard against a doubled key press (250 ms unless set).
        std::ofstream(root() / "config/welund/player/config/settings.ron")
            << "(server_enabled: false, osc_enabled: false, broadcast_discovery: false, play_cue_min_interval_ms: 0)\n";
        const std::string sink = "desk_cpu_" + std::to_string(::getpid());
        const std::string module = pt::load_null_sink(sink);
        ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
        ::unsetenv("WEBKIT_FORCE_COMPOSITING_MODE");
        if (compositing == Compositing::Off) ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        if (compositing == Compositing::On) ::setenv("WEBKIT_FORCE_COMPOSITING_MODE", "1", 1);
        pt::DeskPage page(queries);
        pid_t pid = 0;
        std::string window = start_desk(write_show(sink, count), count, page, pid);
        if (window.empty()) {
            // Said aloud, as a desk that fails to start is a fault of its own; one more start.
            std::fprintf(stderr, "desk_cpu: the desk did not show the show (see its log); starting it again\n");
            pt::end_private_desk({pid}, {}, root(), true);
            pid = 0;
            window = start_desk(write_show(sink, count), count, page, pid);
        }
        std::string problem = window.empty() ? "the desk never listed the show" : enter(scene, count, page, window);
        if (problem.empty()) {
            // Let the windows' first paints and the open's analysis pass end before measuring.
            std::this_thread::sleep_for(3s);
            long long own_before = 0, own_after = 0;
            const long long before = tree_ticks(pid, &own_before);
            const auto started = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            const long long after = tree_ticks(pid, &own_after);
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
            state.SetIterationTime(elapsed);
            state.counters["cpu_percent"] = 100.0 * static_cast<double>(after - before) / tick / elapsed;
            state.counters["desk_percent"] = 100.0 * static_cast<double>(own_after - own_before) / tick / elapsed;
            // A sliding name: how far it slides (CSS pixels), and in how many steps a second.
            const auto slide = page.query(
                "const t = document.querySelector('.cue-list .cue-row.selected > .label[data-overflow] > .marquee-text'); "
                "const a = t && t.getAnimations()[0]; "
                "const c = t && getComputedStyle(t.parentElement); "
                "const px = t && t.offsetWidth - t.parentElement.clientWidth + parseFloat(c.paddingLeft) + parseFloat(c.paddingRight); "
                "return a ? [px, 2 * Math.round(px * devicePixelRatio) * 1000 / a.effect.getComputedTiming().duration] : null;",
                {}, 5s);
            if (slide && slide->is_array() && slide->size() == 2) {
                state.counters["slide_px"] = (*slide)[0].get<double>();
                state.counters["slide_steps"] = (*slide)[1].get<double>();
            }
        }
        // A death reloads every window: a figure with one in it is not what the operator gets.
        const std::string deaths = pt::web_process_deaths(root());
        state.counters["web_process_deaths"] = static_cast<double>(std::count(deaths.begin(), deaths.end(), '\n'));
        pt::end_private_desk({pid}, {module}, root(), !problem.empty());
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            break;
        }
    }
}

#define DESK_CPU(name, scene)                                                                                     \
    BENCHMARK_CAPTURE(desk_cpu, name##_compositing_off, scene, Compositing::Off)->Iterations(1)->UseManualTime(); \
    BENCHMARK_CAPTURE(desk_cpu, name##_compositing_on, scene, Compositing::On)->Iterations(1)->UseManualTime();   \
    BENCHMARK_CAPTURE(desk_cpu, name##_as_run, scene, Compositing::AsRun)->Iterations(1)->UseManualTime()

DESK_CPU(rest_list, Scene::List);
DESK_CPU(rest_list_long_name, Scene::ListLongName);
DESK_CPU(rest_list_name_just_over, Scene::ListNameJustOver);
DESK_CPU(rest_pads, Scene::Pads);
DESK_CPU(rest_edit_cue_and_settings, Scene::EditAndSettings);
DESK_CPU(one_cue_playing, Scene::OnePlaying);
DESK_CPU(eight_cues_playing, Scene::EightPlaying);
DESK_CPU(eight_cues_playing_pads, Scene::EightPlayingPads);
BENCHMARK_CAPTURE(desk_cpu, one_cue_playing_100_cues_as_run, Scene::OnePlaying, Compositing::AsRun, 100)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK_CAPTURE(desk_cpu, one_cue_playing_1000_cues_as_run, Scene::OnePlaying, Compositing::AsRun, 1000)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace

}  // namespace bench_desk_cpu
