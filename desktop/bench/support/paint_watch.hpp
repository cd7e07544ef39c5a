#pragma once
// Input-to-paint timing in a running desk's page, read through the page-query seam (DeskPage):
// before each input the benchmark arms a watch with the input's effect (a test on the page's DOM
// or a field's value); when the page first holds it (a mutation or an input event), the watch
// waits for the frame that shows it as frame_open.cpp's key timing does: requestAnimationFrame,
// then a task after that frame's rendering, whose time is the paint. It also notes when the input
// itself reached the page (a capture listener on the window, ahead of every listener of the
// desk's), so a figure splits into the way to the page and the page-and-desk side. Times are the
// system clock in ms (the page's performance.timeOrigin + performance.now()). Header only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../../core/bench/percentiles.hpp"
#include "../../process-tests/desk_page.hpp"

namespace bench_support {

// The watch, made once per page; `arm` starts a new one and says whether the effect holds already.
inline constexpr const char* paint_watch_install = R"js(
if (!window.__inputPaint) {
  const w = window.__inputPaint = { armed: null };
  const stamp = () => performance.timeOrigin + performance.now();
  const look = () => {
    const a = w.armed;
    if (!a || a.shown !== undefined) return;
    let holds = false;
    try { holds = !!a.effect(); } catch (e) { holds = false; }
    if (!holds) return;
    a.shown = stamp();
    requestAnimationFrame(() => setTimeout(() => a.finish(stamp()), 0));
  };
  new MutationObserver(look).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  document.addEventListener('input', look, true);
  // A scroll changes no DOM: an effect that includes one is looked at again when it happens.
  document.addEventListener('scroll', look, true);
  for (const type of ['keydown', 'mousedown', 'mouseup', 'mousemove'])
    window.addEventListener(type, () => {
      const a = w.armed;
      if (a && a.arrived === undefined && a.types.includes(type)) a.arrived = stamp();
    }, true);
  w.arm = (effect, types) => {
    let finish;
    const painted = new Promise((r) => { finish = r; });
    w.armed = { effect, types, finish, painted, arrived: undefined, shown: undefined };
    let holds = false;
    try { holds = !!effect(); } catch (e) { holds = false; }
    return holds;
  };
}
)js";

// The arming query: `setup` (statements, may be empty) runs first, `effect` is an expression
// over what it declared, `arrival` the DOM event type that marks the input's arrival
// ("keydown", "mousedown", "mouseup", "mousemove").
inline std::string paint_watch_arm(const std::string& setup, const std::string& effect, const std::string& arrival) {
    return std::string(paint_watch_install) + setup + "\nreturn window.__inputPaint.arm(() => (" + effect + "), ['" +
           arrival + "']);";
}

// The collecting query: [painted, arrived or null, shown] once the armed effect has been painted
// (`shown`: when the page's DOM first held it), null when it was not within `limit_ms`.
inline std::string paint_watch_collect(int limit_ms) {
    return "const a = window.__inputPaint && window.__inputPaint.armed; if (!a) return null;"
           "const painted = await Promise.race([a.painted, new Promise((r) => setTimeout(() => r(null), " +
           std::to_string(limit_ms) + "))]);"
           "return painted === null ? null : [painted, a.arrived === undefined ? null : a.arrived, a.shown];";
}

// The inputs per case: INPUT_TO_PAINT_SAMPLES, 60 unless set.
inline int input_samples() {
    const char* text = std::getenv("INPUT_TO_PAINT_SAMPLES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 60;
}

// One input's figures over a run.
struct InputTimes {
    std::vector<double> sent_to_paint;     // from the X event written to xdotool
    std::vector<double> arrival_to_paint;  // from its arrival in the page
    std::vector<double> arrival_to_dom;    // from its arrival until the page's DOM held the effect
    int lost = 0;                          // never painted within the limit

    // `painted` as paint_watch_collect gives it; false when the input was lost.
    bool add(double sent, const std::optional<nlohmann::json>& painted) {
        if (!painted || !painted->is_array() || painted->size() != 3 || !(*painted)[0].is_number()) {
            ++lost;
            return false;
        }
        const double paint = (*painted)[0].get<double>();
        sent_to_paint.push_back(paint - sent);
        if ((*painted)[1].is_number()) {
            const double arrived = (*painted)[1].get<double>();
            arrival_to_paint.push_back(paint - arrived);
            if ((*painted)[2].is_number()) arrival_to_dom.push_back((*painted)[2].get<double>() - arrived);
        }
        return true;
    }

    // p50_ms, p99_ms, max_ms (page_ ones from the arrival, dom_ ones from the arrival until the DOM
    // held the effect: the desk's side and the batch; the rest of page_ is layout and paint),
    // samples, lost; the p95 of each beside them.
    void report(benchmark::State& state) const {
        state.counters["samples"] = static_cast<double>(sent_to_paint.size());
        state.counters["lost"] = lost;
        tolvane::bench::count_percentiles(state, sent_to_paint);
        if (!sent_to_paint.empty())
            state.counters["max_ms"] = *std::max_element(sent_to_paint.begin(), sent_to_paint.end());
        tolvane::bench::count_percentiles(state, arrival_to_paint, "page_");
        tolvane::bench::count_percentiles(state, arrival_to_dom, "dom_");
        for (const auto& [prefix, samples] : {std::pair{"", &sent_to_paint}, std::pair{"page_", &arrival_to_paint},
                                              std::pair{"dom_", &arrival_to_dom}})
            if (!samples->empty()) state.counters[std::string(prefix) + "p95_ms"] = tolvane::bench::percentile(*samples, 95);
    }
};

}  // namespace bench_support
