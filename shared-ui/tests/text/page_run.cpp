/*
 * Runs a scenario in headless Chromium with time under its control. A script placed after the
 * page's markup replaces Date.now, setTimeout, the animation-frame calls and
 * document.activeElement, so timers fire only through advance() and frames only through frame().
 * Without TOLVANE_CHROMIUM at build time nothing runs and the result is empty, which lets a caller
 * skip its test.
 */
#include "page_run.hpp"

#include <unistd.h>

#include <filesystem>

#include "reactive/testing/headless_chromium.hpp"

namespace text_tests {

std::optional<std::string> run_on_virtual_clock(const std::string& body_html, const std::string& scenario) {
#ifndef TOLVANE_CHROMIUM
    (void)body_html;
    (void)scenario;
    return std::nullopt;
#else
    // The process id keeps test programs that run at the same time out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("text-page-" + std::to_string(::getpid()));
    // The replacements come after body_html, so an inline script in that markup would still get
    // the real clock. frame() empties the queue before it calls anything: a callback that asks for
    // another frame waits for the next frame().
    return reactive::testing::run_noted_scenario(TOLVANE_CHROMIUM, dir, body_html + R"js(<script>
let now = 1000000;
const timers = [];
Date.now = () => now;
window.setTimeout = (f, ms) => { timers.push({ at: now + (ms || 0), seq: timers.length, f }); return timers.length; };
const advance = (ms) => {
  const end = now + ms;
  for (;;) {
    timers.sort((a, b) => a.at - b.at || a.seq - b.seq);
    if (timers.length === 0 || timers[0].at > end) break;
    const t = timers.shift();
    now = t.at;
    t.f();
  }
  now = end;
};
let focused = document.body;
Object.defineProperty(document, 'activeElement', { get: () => focused, configurable: true });
const focus = (el) => { focused = el; };
const blur = () => { focused = document.body; };
const type = (el, text) => { el.value = text; el.dispatchEvent(new Event('input')); };
const run = (script) => { (new Function('return (async () => {' + script + '\n})();'))(); };
const frames = new Map();
let nextFrame = 1;
window.requestAnimationFrame = (f) => { const id = nextFrame++; frames.set(id, f); return id; };
window.cancelAnimationFrame = (id) => { frames.delete(id); };
const frame = () => { const due = [...frames.values()]; frames.clear(); for (const f of due) f(now); };
const settle = async () => { await Promise.resolve(); await Promise.resolve(); };
</script>)js",
                                                 scenario);
#endif
}

}  // namespace text_tests
