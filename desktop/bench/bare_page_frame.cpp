// What one painted frame costs any WebKitGTK window, with no desk behind it: a bare page in a
// plain GTK window, compositing off as the desk runs without a GPU, one 2 px box moved by one
// pixel 27 times a second (the sliding name's rate), measured as desk_cpu measures a desk: the
// CPU of this process (the window's side) and its children (the web process) over a stretch of
// seconds. Beside it: the same page at rest, the display's frame callbacks with nothing moving,
// the same moves paced by a timer instead of a steps() animation, a masked sliding text like the
// list's (by steps() and by a timer), and the box with compositing on (software GL here).
// BM_BarePageFrame's cpu_percent beside desk_cpu's rest_list_long_name_as_run shows how much of
// a slide's cost is the desk's.
//
// Run it as desk_cpu runs (release build, under a display):
//   xvfb-run -a build/release/desktop/bench_desktop_bare_page_frame
// DESK_CPU_SECONDS sets the stretch (10 unless set). It sends nothing over a network.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "support/held_display.hpp"

namespace bench_bare_page_frame {

namespace {

using namespace std::chrono_literals;

constexpr double moves_per_second = 27;

// The box's 270 moves take ten seconds, then start again.
constexpr const char* box = R"html(<div class="box" style="position:absolute;left:20px;top:20px;width:2px;height:2px;background:#fff"></div>)html";
constexpr const char* steps_style =
    "<style>.box{animation:move 10s steps(270) infinite}"
    "@keyframes move{from{transform:translateX(0)}to{transform:translateX(270px)}}</style>";

constexpr const char* masked_cell_style =
    "<style>.cell{position:absolute;left:20px;top:20px;width:300px;overflow:hidden;white-space:nowrap;font:14px sans-serif;"
    "color:#e8eaed;-webkit-mask-image:linear-gradient(to right,transparent,#000 6px,#000 calc(100% - 6px),transparent)}"
    ".cell>span{display:inline-block}";
constexpr const char* masked_cell =
    "<div class=\"cell\"><span>A long cue name that goes on past the end of its cell in the list, as names do</span></div>";

struct Page {
    const char* name;
    std::string body;
    bool composited = false;
};

const std::vector<Page>& pages() {
    static const std::vector<Page> list = {
        {"still", box},
        {"frame_callbacks_only", std::string(box) + "<script>const tick = () => requestAnimationFrame(tick); tick();</script>"},
        {"steps_animation", std::string(steps_style) + box},
        {"timer", std::string(box) + "<script>const b = document.querySelector('.box'); let x = 0; "
                                     "setInterval(() => { x = (x + 1) % 270; b.style.transform = `translateX(${x}px)`; }, 1000 / 27);</script>"},
        // A long name in a narrow cell, its ends faded by a mask, as the list's selected row slides it.
        {"masked_text_steps_animation",
         std::string(masked_cell_style) + ".cell>span{animation:move 10s steps(270) infinite}"
         "@keyframes move{from{transform:translateX(0)}to{transform:translateX(-270px)}}</style>" + masked_cell},
        {"masked_text_timer",
         std::string(masked_cell_style) + "</style>" + masked_cell +
             "<script>const t = document.querySelector('.cell > span'); let x = 0; "
             "setInterval(() => { x = (x + 1) % 270; t.style.transform = `translateX(${-x}px)`; }, 1000 / 27);</script>"},
        {"steps_animation_composited", std::string(steps_style) + box, true},
    };
    return list;
}

// Runs the main context for `limit`, sleeping in its poll between events as a window does.
void pump_for(std::chrono::milliseconds limit) {
    bool late = false;
    g_timeout_add(static_cast<guint>(limit.count()), +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &late);
    while (!late) g_main_context_iteration(nullptr, TRUE);
}

// Clock ticks of this process, and of its children's trees (the web and network processes).
struct Ticks {
    long long own = 0;
    long long children = 0;
};
Ticks tree_ticks() {
    std::map<pid_t, std::vector<pid_t>> children;
    const auto table = process_test_support::process_table();
    for (const auto& [p, stat] : table) children[stat.parent].push_back(p);
    Ticks t;
    t.own = table.count(::getpid()) ? table.at(::getpid()).ticks : 0;
    std::vector<pid_t> todo = children[::getpid()];
    while (!todo.empty()) {
        const pid_t p = todo.back();
        todo.pop_back();
        t.children += table.at(p).ticks;
        for (pid_t c : children[p]) todo.push_back(c);
    }
    return t;
}

double seconds_measured() {
    const char* text = std::getenv("DESK_CPU_SECONDS");
    const double s = text ? std::atof(text) : 10.0;
    return s > 0 ? s : 10.0;
}

void BM_BarePageFrame(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("no display: run under xvfb-run -a");
    static const bench_support::HeldDisplay display;
    if (!gtk_init_check(nullptr, nullptr)) return state.SkipWithError("GTK could not open the display");
    const Page& page = pages().at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(page.name);
    for (auto _ : state) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 1240, 800);
        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_hardware_acceleration_policy(
            settings, page.composited ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        // A web context of its own per case: its web process starts and ends with the case.
        WebKitWebContext* context = webkit_web_context_new();
        auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
        g_object_unref(settings);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        const std::string html = "<!doctype html><html><body style=\"margin:0;background:#202124\">" + page.body + "</body></html>";
        webkit_web_view_load_html(view, html.c_str(), "about:blank");
        gtk_widget_show_all(window);
        pump_for(3s);  // loaded, shown, its first frames painted
        const double seconds = seconds_measured();
        const Ticks before = tree_ticks();
        const auto started = std::chrono::steady_clock::now();
        pump_for(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
        const Ticks after = tree_ticks();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(elapsed);
        const double per_tick = 100.0 / static_cast<double>(::sysconf(_SC_CLK_TCK)) / elapsed;
        const double window_percent = static_cast<double>(after.own - before.own) * per_tick;
        const double web_percent = static_cast<double>(after.children - before.children) * per_tick;
        state.counters["cpu_percent"] = window_percent + web_percent;
        state.counters["window_percent"] = window_percent;
        state.counters["web_percent"] = web_percent;
        // A core's milliseconds per move, had every move cost the same and the rest nothing.
        state.counters["ms_per_move"] = (window_percent + web_percent) * 10.0 / moves_per_second;
        gtk_widget_destroy(window);
        g_object_unref(context);
        pump_for(500ms);  // the web process gone before the next case
    }
}
BENCHMARK(BM_BarePageFrame)->DenseRange(0, 6)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

}  // namespace

}  // namespace bench_bare_page_frame
