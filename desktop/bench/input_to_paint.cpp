// Input to paint on the real desk: the program (release build) on a show of sixteen tone cues
// played to a null sink of a private sound server, under a display, with real X input from
// xdotool. Each input is timed from its X event (the line written to one long-running xdotool,
// support/xdotool_session.hpp) to the first frame the page paints that shows its effect
// (support/paint_watch.hpp): `p50_ms`, `p99_ms`, `max_ms`; `page_p50_ms`/`page_p99_ms` time the
// same frames from the input's arrival in the page, before any listener of the desk's, and
// `dom_p50_ms`/`dom_p99_ms` from that arrival until the page's DOM held the effect; `samples`
// inputs were painted, `lost` were not within 8 s (each said on stderr, and the case stops there);
// `p95_ms` (and `page_p95_ms`, `dom_p95_ms`) beside the p50 and p99.
// Goal: 16 ms at p50 and 50 ms at p99 for every input, loaded. A control that acts on its click
// (the pad, the tabs, the dropdown, the volume button) is timed from the button's release, which
// makes the click: the press before it is held 30 ms, as a hand holds it.
//   BM_ListUpDown          Down and Up in the main window's list, the selection moved one row
//   BM_ListDownScrolls     Down in a list of 120 cues with the selection past the middle of the
//                          view, so that each key scrolls the list by a row (the list keeps the
//                          selected row in the middle), until the row is highlighted and scrolled
//   BM_ListDownStill       Down in the same list with the selection in the top half of the view,
//                          which stays where it is (taken back up between runs of Downs, untimed)
//   BM_PadPress            a click on an idle pad of the pad view until it shows as playing
//   BM_SettingsTabSwitch   a click on the Settings window's General and Outputs tabs in turn, until
//                          the tab is active and its page is in
//   BM_Dropdown            a click on the Outputs tab's Driver dropdown until its options show
//                          (closed again between clicks, untimed)
//   BM_EditCueNameKey      keys typed into the Edit Cue window's cue name field, until the field
//                          holds the new text
//   BM_WaveformHandleDrag  the fade-in handle of the Edit Cue window's waveform held and moved 4 px
//                          a move, 30 moves right and 30 back, until the handle has followed
//   BM_WaveformContextMenu a right click on the Edit Cue window's waveform until its menu shows
//                          (closed again between clicks, untimed)
//   BM_OutputVolumePopup   a click on the main window's output volume button until its popup shows
//                          placed (closed again between clicks, untimed)
// Eight of the cues loop while every case runs (GO eight times from the first), the Edit Cue
// window edits the first of them; INPUT_TO_PAINT_PLAYING=0 leaves them idle, and
// INPUT_TO_PAINT_SAMPLES sets the inputs per case (60 unless set); TOLVANE_BENCH_BINARY names another
// build of the desk to time instead.
//
// The program runs in a network namespace of its own with only the loopback up, beside a private
// daemon it starts from scripts/pulseaudio-fixture. Build with the release preset and run it
// under a display with WebKit's compositing off, as the window tests run:
//   xvfb-run -a build/release/desktop/bench_desktop_input_to_paint
// Loaded, as goal 4 has it: the whole run pinned to two cores with four busy loops beside it,
//   for i in 1 2 3 4; do taskset -c 0,1 yes >/dev/null & done
//   taskset -c 0,1 xvfb-run -a build/release/desktop/bench_desktop_input_to_paint
// (the display server, the desk, its web processes and xdotool all inherit the two cores).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"
#include "support/desk_binary.hpp"
#include "support/desk_stage.hpp"
#include "support/paint_watch.hpp"
#include "support/xdotool_session.hpp"

namespace bench_input_to_paint {

namespace {

namespace fs = std::filesystem;
namespace pt = process_test_support;
using pt::edit_cue_title;
using pt::pad_view_button;
using pt::settings_button;
using pt::settings_title;
using bench_support::InputTimes;
using bench_support::XdotoolSession;
using namespace std::chrono_literals;

constexpr int looping_cues = 8;
constexpr int short_cues = 8;
constexpr int cue_count = looping_cues + short_cues;
// The show of the list's scrolling cases: long enough that the list scrolls for every one of their
// keys, the cues past the sixteenth short ones too.
constexpr int long_show = 120;
constexpr int paint_limit_ms = 8000;
constexpr const char* name_field = ".edit-cue-window .inset-label input";
constexpr const char* waveform = "#wf-scroll-track-0";

fs::path root() { return fs::temp_directory_path() / ("input-to-paint-bench-" + std::to_string(::getpid())); }

bool with_playing() {
    const char* text = std::getenv("INPUT_TO_PAINT_PLAYING");
    return text == nullptr || std::string_view(text) != "0";
}

std::string js(const std::string& text) { return nlohmann::json(text).dump(); }

// The daemon, its sink and the show's audio, made once for the whole run.
class Stage : public bench_support::DeskStage {
public:
    static Stage& get() {
        static Stage stage;
        return stage;
    }

    // The show: eight one-minute tones that loop, then eight of two seconds (the pads pressed).
    // `count` cues in all: past the sixteenth, more short ones.
    fs::path write_show(const fs::path& folder, int count = cue_count) const {
        std::string cues;
        for (int i = 0; i < count; ++i) {
            const bool loops = i < looping_cues;
            const fs::path tone = loops ? loop_tone() : short_tone();
            cues += pt::cue_xml("cue-" + std::to_string(i), cue_name(i), i + 1,
                                pt::audio_xml({.id = "track-" + std::to_string(i), .name = "Tone", .path = tone.string(),
                                               .relpath = tone.filename().string()}),
                                "", loops);
        }
        const fs::path show = folder / "show.tvproject";
        std::ofstream(show) << pt::project_xml(pt::output_xml("out-1", "Main", "wasapi:" + sound_.sink()), cues, "out-1");
        return show;
    }
    static std::string cue_name(int i) {
        return (i < looping_cues ? "Loop " : i < cue_count ? "Pad " : "Cue ") + std::to_string(i + 1);
    }
    static std::string cue_length(int i) { return i < looping_cues ? "00:01:00" : "00:00:02"; }

private:
    Stage() : DeskStage(root(), "input_to_paint") {
        // A write to an xdotool that ended fails instead of ending the benchmark.
        ::signal(SIGPIPE, SIG_IGN);
        if (!error_.empty()) return;
        fs::create_directories(root() / "media");
        if (!pt::write_tone(loop_tone(), 330, 60, 0.25) || !pt::write_tone(short_tone(), 660, 2, 0.25))
            error_ = "ffmpeg did not write the tones";
    }
    static fs::path loop_tone() { return root() / "media/loop.wav"; }
    static fs::path short_tone() { return root() / "media/short.wav"; }
};

// One desk started for one case, ended (and its folder kept, with its log printed, when the case
// failed) when it goes.
struct Desk {
    fs::path folder = root() / "desk";
    pt::DeskPage page{folder / "queries"};
    pid_t pid = 0;
    std::string main_window;
    bool failed = false;
    XdotoolSession xdotool;

    ~Desk() { pt::end_private_desk({pid}, {}, folder, failed); }

    // Arms the watch in the window titled `title` (empty: the main window) with the effect, sends
    // `command` to xdotool and adds the figure to `times`. An error text when the input cannot be
    // timed or was lost (said on stderr with what the page shows); empty when it was painted.
    std::string timed(InputTimes& times, const std::string& title, const std::string& setup, const std::string& effect,
                      const std::string& arrival, const std::string& command, const std::string& shown = {}) {
        const auto armed = page.query(bench_support::paint_watch_arm(setup, effect, arrival), title);
        if (!armed || !armed->is_boolean()) return "the page took no watch: " + page.last_error();
        if (armed->get<bool>()) return "the effect of '" + command + "' held before it was sent";
        const double sent = xdotool.send(command);
        if (sent < 0) return "xdotool ended";
        const auto painted = page.query(bench_support::paint_watch_collect(paint_limit_ms), title, 20s);
        if (times.add(sent, painted)) return {};
        std::string now;
        if (!shown.empty())
            if (const auto v = page.query(shown, title)) now = v->dump();
        std::fprintf(stderr, "input %zu ('%s') was not painted within %d ms; the page shows %s\n",
                     times.sent_to_paint.size() + 1, command.c_str(), paint_limit_ms, now.c_str());
        return "an input was lost (see stderr)";
    }

    // `timed` for a control that acts on its click, which the release makes: the press goes
    // first, held a while as a hand holds it (xdotool's own click holds it 12 ms), and the release
    // is timed, so the figure is the desk's and not the hold's.
    std::string timed_click(InputTimes& times, const std::string& title, const std::string& setup,
                            const std::string& effect, const std::string& shown) {
        if (xdotool.send("mousedown 1") < 0) return "xdotool ended";
        std::this_thread::sleep_for(30ms);
        return timed(times, title, setup, effect, "mouseup", "mouseup 1", shown);
    }
};

// The X window named exactly `name`, waited for up to 30 s; empty when none shows.
std::string window_of(const std::string& name) {
    std::string id;
    pt::wait_until([&] { return !(id = pt::window_named("^" + name + "$")).empty(); }, 30s);
    return id;
}

// Whether `part`, not empty, is where `all` starts.
bool starts_with(const std::vector<std::string>& all, const std::vector<std::string>& part) {
    return !part.empty() && part.size() <= all.size() && std::equal(part.begin(), part.end(), all.begin());
}

// Starts the desk on the show and waits for every cue's length (a cue still being analysed does
// not play); `before_play` runs with the first cue selected (it may open a window over the list),
// then the eight looping cues start. An error text, empty when it got there.
// With `count` cues past what the list renders, the list's rendered rows are checked, the first ones.
std::string start(Desk& desk, const std::function<std::string(Desk&)>& before_play = {}, int count = cue_count) {
    pt::prepare_private_desk(desk.folder, desk.folder / "queries");
    // One cache folder for every case: the first desk's analysis of the show's files serves the
    // later ones, whose starts on a loaded machine would otherwise spend minutes on it.
    ::setenv("XDG_CACHE_HOME", (root() / "cache").c_str(), 1);
    // GO after GO without the guard against a doubled key press, and pads pressed in a row.
    std::ofstream(desk.folder / "config/welund/player/config/settings.ron")
        << "(server_enabled: false, osc_enabled: false, broadcast_discovery: false, play_cue_min_interval_ms: 0)\n";
    if (!desk.xdotool.started()) return "xdotool did not start";
    std::vector<std::string> names, lengths;
    for (int i = 0; i < count; ++i) {
        names.push_back(Stage::cue_name(i));
        lengths.push_back(Stage::cue_length(i));
    }
    const fs::path show = Stage::get().write_show(desk.folder, count);
    if (count == cue_count) {
        desk.main_window = pt::start_desk_on(bench_support::desk_binary(), show, desk.page, names, desk.pid);
    } else {
        desk.pid = pt::spawn_program(bench_support::desk_binary(), {show.string()});
        pt::wait_until([&] {
            desk.main_window = pt::run("xdotool search --onlyvisible --name '^Tolvane' 2>/dev/null | head -n 1");
            return !desk.main_window.empty() && starts_with(names, desk.page.texts(".cue-list .cue-row .marquee-text"));
        }, 60s);
    }
    if (desk.main_window.empty()) return "the desk never listed the show";
    if (!pt::wait_until([&] { return starts_with(lengths, desk.page.texts(".cue-list .cue-row[id^='cue-'] .label.length")); }, 300s))
        return "the show's audio was never analysed";
    if (!desk.page.click("#cue-0 .marquee-text", desk.main_window)) return "no first cue to select: " + desk.page.last_error();
    if (!pt::wait_until([&] { return desk.page.rects("#cue-0.selected").size() == 1; }, 10s)) return "the first cue stayed unselected";
    if (before_play)
        if (std::string problem = before_play(desk); !problem.empty()) return problem;
    if (!with_playing()) return {};
    for (std::size_t i = 0; i < looping_cues; ++i) {
        pt::press(desk.main_window, "space");
        if (!pt::wait_until([&] { return desk.page.rects(".cue-list .cue-row.playing").size() == i + 1; }, 20s))
            return "cue " + std::to_string(i + 1) + " did not start";
    }
    std::this_thread::sleep_for(1s);  // past the starts' first frames
    return {};
}

// Runs one case: a desk started (with `before_play`), then `measure` adds its inputs' figures.
void run_case(benchmark::State& state, const std::function<std::string(Desk&, InputTimes&)>& measure,
              const std::function<std::string(Desk&)>& before_play = {}, int count = cue_count) {
    if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("no display: run under xvfb-run -a");
    if (!Stage::get().error().empty()) return state.SkipWithError(Stage::get().error().c_str());
    for (auto _ : state) {
        InputTimes times;
        std::string problem;
        {
            Desk desk;
            problem = start(desk, before_play, count);
            if (problem.empty()) problem = measure(desk, times);
            desk.failed = !problem.empty() && times.lost == 0;
        }
        if (!times.sent_to_paint.empty()) state.SetIterationTime(tolvane::bench::percentile(times.sent_to_paint, 50) / 1000);
        times.report(state);
        if (!problem.empty() && times.lost == 0) return state.SkipWithError(problem.c_str());
    }
}

constexpr const char* selected_row_shown = "return document.querySelector('.cue-list .cue-row.selected')?.id ?? null;";

std::string list_up_down(Desk& desk, InputTimes& times) {
    const auto at = desk.page.query("return [...document.querySelectorAll('.cue-list .cue-row[id^=\"cue-\"]')]"
                                    ".findIndex(r => r.classList.contains('selected'));");
    if (!at || !at->is_number() || at->get<int>() < 0) return "no selected row: " + desk.page.last_error();
    int row = at->get<int>();
    int step = 1;
    (void)pt::run("xdotool windowfocus --sync " + desk.main_window);
    for (int i = 0; i < bench_support::input_samples(); ++i) {
        if (row + step < 0 || row + step >= cue_count) step = -step;
        row += step;
        const std::string effect = "document.querySelector('.cue-list .cue-row.selected')?.id === 'cue-" + std::to_string(row) + "'";
        if (auto problem = desk.timed(times, "", "", effect, "keydown", step > 0 ? "key Down" : "key Up", selected_row_shown);
            !problem.empty())
            return problem;
    }
    return {};
}

// The index of the selected row among the list's cues, and the list's scroll offset; none when
// no row is selected.
constexpr const char* selection_and_offset =
    "const l = document.getElementById('cue-list-scroll'); const s = document.querySelector('.cue-list .cue-row.selected');"
    "return l && s && s.id.startsWith('cue-') ? [Number(s.id.slice(4)), l.scrollTop] : null;";

// An untimed key on the focused main window, waited for until the selection is on row `row`.
std::string untimed_key(Desk& desk, const std::string& key, int row) {
    if (desk.xdotool.send("key " + key) < 0) return "xdotool ended";
    const std::string moved = "return document.querySelector('.cue-list .cue-row.selected')?.id === 'cue-" +
                              std::to_string(row) + "';";
    if (!pt::wait_until([&] { return desk.page.query(moved) == nlohmann::json(true); }, 10s))
        return "the selection never reached row " + std::to_string(row) + " after " + key;
    return {};
}

// A timed Down from row `row`; with `scrolls`, its effect is the next row highlighted and the
// list scrolled down, else the next row highlighted (the offset is then checked unmoved).
std::string timed_down(Desk& desk, InputTimes& times, int row, bool scrolls) {
    const std::string selected = "document.querySelector('.cue-list .cue-row.selected')?.id === 'cue-" + std::to_string(row + 1) + "'";
    const std::string setup = "const l = document.getElementById('cue-list-scroll'); const from = l.scrollTop;";
    const std::string effect = scrolls ? selected + " && l.scrollTop > from" : selected;
    if (auto problem = desk.timed(times, "", setup, effect, "keydown", "key Down", selected_row_shown); !problem.empty())
        return problem;
    if (scrolls) return {};
    const auto now = desk.page.query(selection_and_offset);
    if (!now || !now->is_array() || (*now)[1].get<double>() != 0) return "a Down meant to keep the list still scrolled it";
    return {};
}

std::string list_down_scrolls(Desk& desk, InputTimes& times) {
    (void)pt::run("xdotool windowfocus --sync " + desk.main_window);
    // Down, untimed, until the list has scrolled: the selected row is then in the middle of the
    // view, and every further Down scrolls the list by a row.
    int row = 0;
    for (;;) {
        const auto now = desk.page.query(selection_and_offset);
        if (!now || !now->is_array()) return "no selected row: " + desk.page.last_error();
        row = (*now)[0].get<int>();
        if ((*now)[1].get<double>() > 0) break;
        if (row + 1 >= long_show) return "the list never scrolled";
        if (auto problem = untimed_key(desk, "Down", row + 1); !problem.empty()) return problem;
    }
    for (int i = 0; i < bench_support::input_samples() && row + 1 < long_show; ++i, ++row)
        if (auto problem = timed_down(desk, times, row, true); !problem.empty()) return problem;
    return {};
}

std::string list_down_still(Desk& desk, InputTimes& times) {
    (void)pt::run("xdotool windowfocus --sync " + desk.main_window);
    // The last row that the list, scrolled to its top, keeps in place when it is selected: the
    // list brings the selected row to the middle of the view, so that of the top half's rows.
    const auto last = desk.page.query(
        "const l = document.getElementById('cue-list-scroll'); const a = document.getElementById('cue-0'), b = "
        "document.getElementById('cue-1'); if (!l || !a || !b) return null;"
        "const pitch = b.getBoundingClientRect().top - a.getBoundingClientRect().top;"
        "return Math.floor((l.clientHeight / 2 - pitch / 2) / pitch);");
    if (!last || !last->is_number() || last->get<int>() < 2) return "no rows in the view's top half: " + desk.page.last_error();
    const int top_half = last->get<int>();
    // The GOs that started the cues moved the selection down: back to the first row.
    const auto now = desk.page.query(selection_and_offset);
    if (!now || !now->is_array()) return "no selected row: " + desk.page.last_error();
    int row = (*now)[0].get<int>();
    for (; row > 0; --row)
        if (auto problem = untimed_key(desk, "Up", row - 1); !problem.empty()) return problem;
    for (int i = 0; i < bench_support::input_samples(); ++i, ++row) {
        if (row == top_half) {
            for (; row > 0; --row)
                if (auto problem = untimed_key(desk, "Up", row - 1); !problem.empty()) return problem;
        }
        if (auto problem = timed_down(desk, times, row, false); !problem.empty()) return problem;
    }
    return {};
}

std::string pad_press(Desk& desk, InputTimes& times) {
    if (!desk.page.click(pad_view_button, desk.main_window)) return "no pad view button: " + desk.page.last_error();
    if (!pt::wait_until([&] { return desk.page.rects(".pad-view .pad-grid > .pad:not(.empty)").size() == cue_count; }, 20s))
        return "the pad view never showed every cue";
    for (int i = 0; i < bench_support::input_samples(); ++i) {
        const std::string pad = ".pad-view .pad-grid > .pad:nth-child(" + std::to_string(looping_cues + 1 + i % short_cues) + ")";
        const std::string playing = "return document.querySelector(" + js(pad) + ")?.classList.contains('playing') ?? null;";
        // A short cue pressed before plays two seconds; its pad is pressed again once it ended.
        if (!pt::wait_until([&] { return desk.page.query(playing) == nlohmann::json(false); }, 10s))
            return "pad " + pad + " kept playing";
        if (!desk.page.point_at(pad, desk.main_window)) return "no pad " + pad;
        const std::string setup = "const p = document.querySelector(" + js(pad) + ");";
        const std::string effect = "p.isConnected && p.classList.contains('playing')";
        if (auto problem = desk.timed_click(times, "", setup, effect, playing); !problem.empty())
            return problem;
    }
    return {};
}

// Opens the Settings window from the top bar; its X window, empty when it did not show.
std::string open_settings(Desk& desk) {
    if (!desk.page.click(settings_button, desk.main_window)) return {};
    const std::string window = window_of(settings_title);
    if (window.empty()) return {};
    const bool shown = pt::wait_until([&] { return desk.page.texts(".tab-btn.active", settings_title).size() == 1; }, 30s);
    return shown ? window : std::string();
}

std::string settings_tab_switch(Desk& desk, InputTimes& times) {
    const std::string window = open_settings(desk);
    if (window.empty()) return "no Settings window";
    // Each tab with what only its page has: the output's form, the general settings' grid.
    struct Tab {
        const char* button;
        const char* title;
        const char* page;
    };
    const Tab tabs[] = {{".tab-btn:nth-of-type(6)", "General", ".tab-pages .settings-grid"},
                        {".tab-btn:nth-of-type(1)", "Outputs", ".tab-pages .form-grid"}};
    const std::string shown = "return [document.querySelector('.tab-btn.active')?.textContent, "
                              "document.querySelector('.tab-pages > *')?.className];";
    for (int i = 0; i < bench_support::input_samples(); ++i) {
        const Tab& tab = tabs[i % 2];
        if (!desk.page.point_at(tab.button, window, settings_title)) return std::string("no tab ") + tab.title;
        const std::string effect = "document.querySelector('.tab-btn.active')?.textContent === " + js(tab.title) +
                                   " && !!document.querySelector(" + js(tab.page) + ")";
        if (auto problem = desk.timed_click(times, settings_title, "", effect, shown); !problem.empty())
            return problem;
    }
    return {};
}

std::string dropdown(Desk& desk, InputTimes& times) {
    const std::string window = open_settings(desk);
    if (window.empty()) return "no Settings window";
    // The control beside the output form's "Driver" label.
    const auto index = desk.page.query("const cells = [...document.querySelectorAll('.form-grid > *')]; const i = "
                                       "cells.findIndex(c => c.className === 'label' && c.textContent === 'Driver'); "
                                       "return i < 0 ? null : i + 2;",
                                       settings_title);
    if (!index || !index->is_number()) return "no Driver row on the Outputs tab: " + desk.page.last_error();
    const std::string button = ".form-grid > :nth-child(" + std::to_string(index->get<int>()) + ") button";
    const auto corner = pt::DeskPage::window_geometry(window);
    if (!corner) return "no place of the Settings window";
    const std::string open = "return document.querySelectorAll('.dropdown-global .dropdown-link').length;";
    for (int i = 0; i < bench_support::input_samples(); ++i) {
        if (!desk.page.point_at(button, window, settings_title)) return "no Driver dropdown";
        const std::string effect = "!!document.querySelector('.dropdown-global .dropdown-link')";
        if (auto problem = desk.timed_click(times, settings_title, "", effect, open); !problem.empty())
            return problem;
        // Closed by a click on its overlay, in the window's corner, away from the list.
        pt::DeskPage::move_pointer(corner->x + 10, corner->y + 10);
        (void)pt::run("xdotool click 1");
        if (!pt::wait_until([&] { return desk.page.query(open, settings_title) == nlohmann::json(0); }, 10s))
            return "the dropdown did not close";
    }
    return {};
}

// Opens the Edit Cue window of the selected (first) cue with Ctrl+E and waits for its waveform;
// the window opens before the cues play, as the keys GO the main window's selection.
std::string open_edit_cue(Desk& desk) {
    pt::press(desk.main_window, "ctrl+e");
    if (window_of(edit_cue_title).empty()) return "no Edit Cue window";
    const std::string outline = "return document.getElementById('wfpath-track-0')?.getAttribute('d') || '';";
    const bool drawn = pt::wait_until(
        [&] {
            const auto d = desk.page.query(outline, edit_cue_title);
            return d && d->is_string() && !d->get<std::string>().empty();
        },
        60s);
    return drawn ? std::string() : "the Edit Cue window never drew the track";
}

std::string edit_cue_name_key(Desk& desk, InputTimes& times) {
    const std::string window = window_of(edit_cue_title);
    if (window.empty() || !desk.page.click(name_field, window, edit_cue_title)) return "no cue name field";
    pt::press(window, "ctrl+a");
    const std::string selected = "const f = document.querySelector(" + js(name_field) +
                                 "); return !!f && document.activeElement === f && f.selectionStart === 0 && "
                                 "f.selectionEnd === f.value.length && f.value.length > 0;";
    if (!pt::wait_until([&] { return desk.page.query(selected, edit_cue_title) == nlohmann::json(true); }, 10s))
        return "the name field never held its whole name selected";
    const std::string shown = "return document.querySelector(" + js(name_field) + ")?.value ?? null;";
    std::string typed;
    for (int i = 0; i < bench_support::input_samples(); ++i) {
        const char key = static_cast<char>('a' + i % 26);
        typed += key;
        const std::string setup = "const f = document.querySelector(" + js(name_field) + ");";
        if (auto problem = desk.timed(times, edit_cue_title, setup, "f.value === " + js(typed), "keydown",
                                      std::string("key ") + key, shown);
            !problem.empty())
            return problem;
    }
    return {};
}

std::string waveform_handle_drag(Desk& desk, InputTimes& times) {
    const std::string window = window_of(edit_cue_title);
    const std::string handle = std::string(waveform) + " g[data-handle=\"fade-in\"] > circle:last-child";
    const auto at = window.empty() ? std::nullopt : desk.page.element_rect(handle, window, edit_cue_title);
    if (!at) return "no fade-in handle: " + desk.page.last_error();
    const int y = static_cast<int>(at->centre_y());
    int x = static_cast<int>(at->centre_x());
    pt::DeskPage::move_pointer(x, y);
    (void)pt::run("xdotool mousedown 1");
    const std::string dragging = std::string("return document.querySelector('") + waveform + "').classList.contains('waveform-dragging');";
    if (!pt::wait_until([&] { return desk.page.query(dragging, edit_cue_title) == nlohmann::json(true); }, 10s)) {
        (void)pt::run("xdotool mouseup 1");
        return "the press did not start a drag";
    }
    // A press moves nothing until the pointer has left a few pixels behind (a click is no drag):
    // the drag is under way once the handle has followed a first, untimed move.
    x += 12;
    pt::DeskPage::move_pointer(x, y);
    const bool following = pt::wait_until(
        [&] {
            const auto now = desk.page.element_rect(handle, window, edit_cue_title);
            return now && std::abs(now->centre_x() - x) <= 1.5;
        },
        10s);
    if (!following) {
        (void)pt::run("xdotool mouseup 1");
        return "the handle did not follow the pointer past the drag's threshold";
    }
    const std::string setup = "const h = () => document.querySelector(" + js(handle) +
                              "); const centre = () => { const r = h().getBoundingClientRect(); return r.left + r.width / 2; };"
                              "const from = centre();";
    const std::string shown = "const r = document.querySelector(" + js(handle) + ")?.getBoundingClientRect(); return r ? r.left + r.width / 2 : null;";
    std::string problem;
    for (int i = 0; i < bench_support::input_samples() && problem.empty(); ++i) {
        x += (i / 30) % 2 == 0 ? 4 : -4;
        problem = desk.timed(times, edit_cue_title, setup, "Math.abs(centre() - from) >= 2", "mousemove",
                             "mousemove " + std::to_string(x) + " " + std::to_string(y), shown);
    }
    (void)pt::run("xdotool mouseup 1");
    return problem;
}

std::string waveform_context_menu(Desk& desk, InputTimes& times) {
    const std::string window = window_of(edit_cue_title);
    const auto content = window.empty() ? std::nullopt
                                        : desk.page.element_rect(std::string(waveform) + " .waveform-content", window, edit_cue_title);
    if (!content) return "no waveform: " + desk.page.last_error();
    const std::string open = "return document.querySelectorAll('.context-menu-popup').length;";
    for (int i = 0; i < bench_support::input_samples(); ++i) {
        pt::DeskPage::move_pointer(content->centre_x(), content->centre_y());
        if (auto problem = desk.timed(times, edit_cue_title, "", "!!document.querySelector('.context-menu-popup')",
                                      "mousedown", "click 3", open);
            !problem.empty())
            return problem;
        // Closed by a click on its overlay above and left of the menu, which opens down and right.
        pt::DeskPage::move_pointer(content->centre_x() - 30, content->centre_y() - 30);
        (void)pt::run("xdotool click 1");
        if (!pt::wait_until([&] { return desk.page.query(open, edit_cue_title) == nlohmann::json(0); }, 10s))
            return "the menu did not close";
    }
    return {};
}

std::string output_volume_popup(Desk& desk, InputTimes& times) {
    const auto corner = pt::DeskPage::window_geometry(desk.main_window);
    if (!corner) return "no place of the main window";
    const std::string button = ".top-bar img[src*='/volume-2']";
    const std::string shown = "const c = document.querySelector('.popup-button-content');"
                              "return c ? getComputedStyle(c).visibility : 'closed';";
    for (int i = 0; i < bench_support::input_samples(); ++i) {
        if (!desk.page.point_at(button, desk.main_window)) return "no output volume button";
        const std::string setup = "const panel = () => document.querySelector('.popup-button-content');";
        const std::string effect = "!!panel() && getComputedStyle(panel()).visibility === 'visible'";
        if (auto problem = desk.timed_click(times, "", setup, effect, shown); !problem.empty())
            return problem;
        // Closed by a click on its overlay, in the window's bottom corner, away from the list.
        pt::DeskPage::move_pointer(corner->x + 10, corner->y + corner->height - 10);
        (void)pt::run("xdotool click 1");
        if (!pt::wait_until([&] { return desk.page.rects(".popup-button-content").empty(); }, 10s))
            return "the popup did not close";
    }
    return {};
}

void BM_ListUpDown(benchmark::State& state) { run_case(state, list_up_down); }
void BM_ListDownScrolls(benchmark::State& state) { run_case(state, list_down_scrolls, {}, long_show); }
void BM_ListDownStill(benchmark::State& state) { run_case(state, list_down_still, {}, long_show); }
void BM_PadPress(benchmark::State& state) { run_case(state, pad_press); }
void BM_SettingsTabSwitch(benchmark::State& state) { run_case(state, settings_tab_switch); }
void BM_Dropdown(benchmark::State& state) { run_case(state, dropdown); }
void BM_EditCueNameKey(benchmark::State& state) { run_case(state, edit_cue_name_key, open_edit_cue); }
void BM_WaveformHandleDrag(benchmark::State& state) { run_case(state, waveform_handle_drag, open_edit_cue); }
void BM_WaveformContextMenu(benchmark::State& state) { run_case(state, waveform_context_menu, open_edit_cue); }
void BM_OutputVolumePopup(benchmark::State& state) { run_case(state, output_volume_popup); }

#define INPUT_CASE(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime()
INPUT_CASE(BM_ListUpDown);
INPUT_CASE(BM_ListDownScrolls);
INPUT_CASE(BM_ListDownStill);
INPUT_CASE(BM_PadPress);
INPUT_CASE(BM_SettingsTabSwitch);
INPUT_CASE(BM_Dropdown);
INPUT_CASE(BM_EditCueNameKey);
INPUT_CASE(BM_WaveformHandleDrag);
INPUT_CASE(BM_WaveformContextMenu);
INPUT_CASE(BM_OutputVolumePopup);

}  // namespace

}  // namespace bench_input_to_paint
