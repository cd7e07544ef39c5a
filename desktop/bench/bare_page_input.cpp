// The floor under bench_desktop_input_to_paint: a bare WebKit page, the same WebKitGTK in a plain
// GTK window on the same display, with no desk behind it. The page lists sixteen rows and moves
// its selected row on Down and Up in its own key handler, so an input costs only what any WebKit
// window pays: the X event's way to the page, the page's change, one rendered and painted frame.
// Each key is timed as input_to_paint times the list's Up/Down (support/paint_watch.hpp, the same
// counters): from its line written to xdotool to the first frame painted after the page held it.
// BM_BarePageUpDown beside BM_ListUpDown shows how much of a figure is the desk's.
//
// Run it as input_to_paint runs (release build, compositing off, under a display):
//   xvfb-run -a build/release/desktop/bench_desktop_bare_page_input
// loaded, pinned to two cores with four busy loops beside it:
//   for i in 1 2 3 4; do taskset -c 0,1 yes >/dev/null & done
//   taskset -c 0,1 xvfb-run -a build/release/desktop/bench_desktop_bare_page_input
// INPUT_TO_PAINT_SAMPLES sets the keys (60 unless set). It sends nothing over a network.
#include <benchmark/benchmark.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/held_display.hpp"
#include "support/paint_watch.hpp"
#include "support/xdotool_session.hpp"

namespace bench_bare_page_input {

namespace {

using namespace std::chrono_literals;
using bench_support::InputTimes;

constexpr int row_count = 16;

// Rows shaped like the desk's list rows (a number, a long name, two times), `row_count` of them
// (the count goes between the two halves).
constexpr const char* page_before_count = R"html(<!doctype html>
<html><head><style>
body { margin: 0; font: 14px sans-serif; background: #202124; color: #e8eaed; }
.row { display: flex; align-items: center; height: 40px; padding: 0 12px; border-bottom: 1px solid #3c4043; }
.row > .number { width: 48px; }
.row > .name { flex: 1; overflow: hidden; white-space: nowrap; text-overflow: ellipsis; }
.row > .time { width: 96px; text-align: right; font-variant-numeric: tabular-nums; }
.row.selected { background: #2d4f7c; }
</style></head><body><div class="list"></div><script>
const list = document.querySelector(".list");
for (let i = 0; i < )html";
constexpr const char* page_after_count = R"html(; i++) {
  const row = document.createElement("div");
  row.className = "row" + (i === 0 ? " selected" : "");
  row.innerHTML = `<span class="number">${i + 1}</span><span class="name">Cue ${i + 1}: a long name, as an operator types it</span>` +
                  `<span class="time">00:00:00</span><span class="time">00:01:00</span>`;
  list.appendChild(row);
}
let selected = 0;
window.addEventListener("keydown", (e) => {
  const step = e.code === "ArrowDown" ? 1 : e.code === "ArrowUp" ? -1 : 0;
  if (!step || selected + step < 0 || selected + step >= list.children.length) return;
  list.children[selected].classList.remove("selected");
  selected += step;
  list.children[selected].classList.add("selected");
});
</script></body></html>)html";

// Runs the main context until `done` or `limit` passes; whether `done`. It sleeps in the main
// context's poll between events, as the desk's window does, so that an X event wakes it.
template <class Done>
bool pump_until(const Done& done, std::chrono::milliseconds limit) {
    bool late = false;
    const guint timer = g_timeout_add(static_cast<guint>(limit.count()), +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &late);
    while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
    if (!late) g_source_remove(timer);
    return done();
}

// One window with the page, shown and loaded; its X id, empty when it never loaded.
class BarePage {
public:
    BarePage() {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), 1240, 800);
        gtk_window_set_title(GTK_WINDOW(window_), "bare page");
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             if (event == WEBKIT_LOAD_FINISHED) static_cast<BarePage*>(self)->loaded_ = true;
                         }),
                         this);
        const std::string page = page_before_count + std::to_string(row_count) + page_after_count;
        webkit_web_view_load_html(view_, page.c_str(), "about:blank");
        gtk_widget_show_all(window_);
        if (pump_until([&] { return loaded_; }, 30s))
            xid_ = std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(window_)));
    }
    ~BarePage() { gtk_widget_destroy(window_); }
    BarePage(const BarePage&) = delete;
    BarePage& operator=(const BarePage&) = delete;

    const std::string& xid() const { return xid_; }

    // The answer of an async function body, as JSON; none when it failed or took over 10 s.
    std::optional<nlohmann::json> call(const std::string& body) {
        struct Answer {
            bool done = false;
            std::optional<nlohmann::json> value;
        };
        // Shared with the callback, which may still come after this call gave up on it.
        auto answer = std::make_shared<Answer>();
        webkit_web_view_call_async_javascript_function(
            view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            +[](GObject* view, GAsyncResult* result, gpointer data) {
                const std::unique_ptr<std::shared_ptr<Answer>> held(static_cast<std::shared_ptr<Answer>*>(data));
                Answer& a = **held;
                a.done = true;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
                if (value == nullptr) return;
                char* json = jsc_value_to_json(value, 0);
                if (json != nullptr) a.value = nlohmann::json::parse(json, nullptr, false);
                g_free(json);
                g_object_unref(value);
            },
            new std::shared_ptr<Answer>(answer));
        if (!pump_until([&] { return answer->done; }, 10s)) return std::nullopt;
        return answer->value;
    }

private:
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool loaded_ = false;
    std::string xid_;
};

void BM_BarePageUpDown(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) return state.SkipWithError("no display: run under xvfb-run -a");
    static const bench_support::HeldDisplay display;
    if (!gtk_init_check(nullptr, nullptr)) return state.SkipWithError("GTK could not open the display");
    for (auto _ : state) {
        InputTimes times;
        BarePage bare;
        if (bare.xid().empty()) return state.SkipWithError("the bare page never loaded");
        bench_support::XdotoolSession xdotool;
        if (!xdotool.started()) return state.SkipWithError("xdotool did not start");
        (void)xdotool.send("windowfocus --sync " + bare.xid());
        (void)pump_until([] { return false; }, 500ms);  // the focus taken, the first frame painted
        int row = 0, step = 1;
        for (int i = 0; i < bench_support::input_samples(); ++i) {
            if (row + step < 0 || row + step >= row_count) step = -step;
            row += step;
            const std::string effect =
                "document.querySelector('.list').children[" + std::to_string(row) + "].classList.contains('selected')";
            const auto armed = bare.call(bench_support::paint_watch_arm("", effect, "keydown"));
            if (!armed || *armed != nlohmann::json(false)) return state.SkipWithError("the paint watch could not be armed");
            const double sent = xdotool.send(step > 0 ? "key Down" : "key Up");
            if (sent < 0) return state.SkipWithError("xdotool ended");
            if (!times.add(sent, bare.call(bench_support::paint_watch_collect(8000)))) break;
            (void)pump_until([] { return false; }, 100ms);  // apart, as a user's keys are
        }
        if (!times.sent_to_paint.empty()) state.SetIterationTime(tolvane::bench::percentile(times.sent_to_paint, 50) / 1000);
        times.report(state);
    }
}
BENCHMARK(BM_BarePageUpDown)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

}  // namespace bench_bare_page_input
