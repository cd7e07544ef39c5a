// The browser remote in headless Chromium against the running desk with a 500-cue show, timed
// by the page's own clock (run under xvfb-run, in the release build; the private PulseAudio
// daemon, when PULSE_CLIENTCONFIG points at one, gives the show an output to play on):
//   ListPainted/cold|warm  from navigation to the list's visible rows painted (performance.now()
//                          after the frame that shows them), a fresh profile for every load or
//                          one browser loading again; p50/p90 over 20 loads
//   ServedSize             the page's script and WebAssembly as the desk serves them, raw and
//                          with Accept-Encoding: gzip
//   PlayToRow              a cue starting to play: from the event stream's message to its row
//                          changed in the page (a MutationObserver's time); p50/p99
#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>

#include "cdp/browser.hpp"
#include "remote_desk.hpp"

#include "../../core/bench/percentiles.hpp"

namespace {

using cdp::Browser;
using cdp::Json;
using remote_browser_test::RemoteDesk;
using tolvane::bench::percentile;
using namespace std::chrono_literals;

constexpr std::size_t show_size = 500;
// A cue whose row is on screen at once.
constexpr std::string_view played_cue = "cue-c3";

// The desk with the 500-cue show, started once for the whole run; null when it
// failed (`why`).
RemoteDesk* desk(std::string& why) {
    static std::unique_ptr<RemoteDesk> running;
    static std::string failure;
    if (!running && failure.empty()) {
        auto made = std::make_unique<RemoteDesk>(true);
        std::vector<remote_browser_test::ShowCue> cues;
        for (std::size_t i = 1; i <= show_size; ++i)
            cues.push_back({"c" + std::to_string(i), "Cue " + std::to_string(i), "tone"});
        if (!made->make_tone(440, "tone")) failure = "ffmpeg made no tone";
        made->write_show(cues);
        if (failure.empty() && !made->start()) failure = "cannot start " TOLVANE_BINARY;
        if (failure.empty() && made->wait_for_cues(show_size).size() != show_size)
            failure = "the desk did not list the show:\n" + made->log_text();
        if (failure.empty()) running = std::move(made);
    }
    why = failure;
    return running.get();
}

// Installed before the page's own scripts: the time of the first frame after
// the list shows its visible rows with their names, the time of every event
// stream message (before the page's own handler sees it), and the time each row
// first turns "playing".
constexpr std::string_view probes = R"(
window.__rowsPaintedAt = null;
window.__messageTimes = [];
window.__playingAt = {};
const NativeEventSource = window.EventSource;
window.EventSource = class extends NativeEventSource {
  constructor(...args) {
    super(...args);
    this.addEventListener('message', () => window.__messageTimes.push(performance.now()));
  }
};
new MutationObserver(() => {
  const now = performance.now();
  for (const row of document.querySelectorAll('.cue-list .cue-row.playing'))
    if (!(row.id in window.__playingAt)) window.__playingAt[row.id] = now;
  for (const id of Object.keys(window.__playingAt))
    if (!document.querySelector('.cue-list .cue-row.playing[id="' + id + '"]')) delete window.__playingAt[id];
  if (window.__rowsPaintedAt === null) {
    const named = Array.from(document.querySelectorAll('.cue-list .cue-row .marquee-text')).filter(e => e.textContent.trim());
    if (named.length >= 10) {
      window.__rowsPaintedAt = 0;
      requestAnimationFrame(() => setTimeout(() => { window.__rowsPaintedAt = performance.now(); }));
    }
  }
}).observe(document, {subtree: true, childList: true, attributes: true, attributeFilter: ['class'], characterData: true});
)";

// The first "<prefix><lower-case hex><suffix>" in `text`, or empty.
std::string hashed_name(std::string_view text, std::string_view prefix, std::string_view suffix) {
    for (auto at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1)) {
        auto end = at + prefix.size();
        while (end < text.size() && std::string_view("0123456789abcdef").find(text[end]) != std::string_view::npos) ++end;
        if (end > at + prefix.size() && text.substr(end, suffix.size()) == suffix)
            return std::string(text.substr(at, end + suffix.size() - at));
    }
    return {};
}

cdp::Result<Browser> browser_with_probes(const std::filesystem::path& profile = {}) {
    cdp::LaunchOptions options;
    options.user_data_dir = profile;
    auto browser = Browser::launch(options);
    if (!browser) return browser;
    if (auto added = browser->call("Page.addScriptToEvaluateOnNewDocument", {{"source", probes}}); !added)
        return core::unexpected(added.error());
    return browser;
}

// One load of the page; the milliseconds from navigation to the rows painted.
cdp::Result<double> load(Browser& browser, const std::string& url) {
    if (auto blank = browser.navigate("about:blank", 20s); !blank) return core::unexpected(blank.error());
    if (auto loaded = browser.navigate(url, 30s); !loaded) return core::unexpected(loaded.error());
    auto painted = browser.wait_until("window.__rowsPaintedAt", 30s);
    if (!painted) return core::unexpected("the page never painted its rows (is the remote's page built?): " + painted.error());
    return painted->get<double>();
}

void ListPainted(benchmark::State& state) {
    const bool cold = state.range(0) == 0;
    std::string why;
    RemoteDesk* running = desk(why);
    if (running == nullptr) return state.SkipWithError(why.c_str());
    // The warm profile lives beside the desk's folders and goes with them.
    const auto warm_profile = running->root() / "warm-profile";
    std::optional<Browser> warm;
    std::vector<double> samples;
    for (auto _ : state) {
        std::optional<Browser> fresh;
        if (cold || !warm) {
            auto launched = browser_with_probes(cold ? std::filesystem::path() : warm_profile);
            if (!launched) return state.SkipWithError(launched.error().c_str());
            (cold ? fresh : warm).emplace(std::move(*launched));
            // The warm browser's first load fills its cache; it is not counted.
            if (!cold)
                if (auto first = load(*warm, running->url()); !first) return state.SkipWithError(first.error().c_str());
        }
        auto ms = load(cold ? *fresh : *warm, running->url());
        if (!ms) return state.SkipWithError(ms.error().c_str());
        samples.push_back(*ms);
        state.SetIterationTime(*ms / 1000.0);
    }
    state.counters["p50_ms"] = percentile(samples, 50);
    state.counters["p90_ms"] = percentile(samples, 90);
}
BENCHMARK(ListPainted)->Arg(0)->Arg(1)->ArgName("warm")->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void ServedSize(benchmark::State& state) {
    std::string why;
    RemoteDesk* running = desk(why);
    if (running == nullptr) return state.SkipWithError(why.c_str());
    double raw = 0, gzip = 0, wasm_raw = 0;
    std::string missing;
    for (auto _ : state) {
        raw = gzip = wasm_raw = 0;
        const auto index = remote_browser_test::http(running->port(), "GET", "/");
        std::vector<std::string> paths;
        const std::string script = hashed_name(index.body, "remote-vqh", ".js");
        if (script.empty()) return state.SkipWithError("the page names no remote-vqh*.js");
        paths.push_back("/assets/" + script);
        // The start page hands the module's name to the script (locateFile).
        if (const std::string wasm = hashed_name(index.body, "remote_bg-vqh", ".wasm"); !wasm.empty())
            paths.push_back("/assets/" + wasm);
        else
            missing =
                "the page names no remote_bg-vqh*.wasm (the desk serves the "
                "stand-in page)";
        for (const auto& path : paths) {
            const auto plain = remote_browser_test::http(running->port(), "GET", path);
            const auto packed = remote_browser_test::http(running->port(), "GET", path, {}, {{"Accept-Encoding", "gzip"}});
            if (plain.status != 200 || packed.status != 200) return state.SkipWithError(("cannot fetch " + path).c_str());
            raw += static_cast<double>(plain.body.size());
            gzip += static_cast<double>(packed.body.size());
            if (path.ends_with(".wasm")) wasm_raw = static_cast<double>(plain.body.size());
        }
    }
    state.counters["raw_bytes"] = raw;
    state.counters["gzip_bytes"] = gzip;
    state.counters["wasm_raw_bytes"] = wasm_raw;
    if (!missing.empty()) state.SkipWithError(missing.c_str());
}
BENCHMARK(ServedSize)->Iterations(1)->Unit(benchmark::kMillisecond);

void PlayToRow(benchmark::State& state) {
    std::string why;
    RemoteDesk* running = desk(why);
    if (running == nullptr) return state.SkipWithError(why.c_str());
    const std::string cue(played_cue);
    if (!running->settle(cue))
        return state.SkipWithError(("the desk does not play " + cue + ":\n" + running->log_text()).c_str());
    auto launched = browser_with_probes();
    if (!launched) return state.SkipWithError(launched.error().c_str());
    Browser& browser = *launched;
    if (auto ms = load(browser, running->url()); !ms) return state.SkipWithError(ms.error().c_str());
    const std::string playing_at = "window.__playingAt[" + Json(cue).dump() + "]";
    std::vector<double> samples;
    for (auto _ : state) {
        if (running->action({{"type", "play_cue"}, {"id", cue}}) != 204) return state.SkipWithError("play_cue refused");
        auto changed = browser.wait_until(playing_at, 10s);
        if (!changed) return state.SkipWithError(("the row never turned playing: " + changed.error()).c_str());
        // The message that brought the change: the last one before the row changed.
        auto message = browser.evaluate("window.__messageTimes.filter(t => t <= " + playing_at + ").pop() ?? null");
        if (!message || message->is_null()) return state.SkipWithError("no event stream message before the row changed");
        const double ms = changed->get<double>() - message->get<double>();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        running->action({{"type", "stop_all"}});
        if (!browser.wait_until("!(" + Json(cue).dump() + " in window.__playingAt)", 10s))
            return state.SkipWithError("the row kept playing");
    }
    state.counters["p50_ms"] = percentile(samples, 50);
    state.counters["p99_ms"] = percentile(samples, 99);
}
BENCHMARK(PlayToRow)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
