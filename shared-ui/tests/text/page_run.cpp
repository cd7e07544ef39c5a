#include "page_run.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "reactive/testing/headless_chromium.hpp"

namespace text_tests {

std::optional<std::string> run_on_virtual_clock(const std::string& body_html, const std::string& scenario) {
#ifndef TOLVANE_CHROMIUM
    (void)body_html;
    (void)scenario;
    return std::nullopt;
#else
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("text-page-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "page.html") << "<!doctype html><html><body>" << body_html << R"js(<script>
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
const lines = [];
const note = (text) => lines.push(text);
(async () => {
try {
)js" << scenario << R"js(
} catch (e) { note('failure: ' + e); }
const out = document.createElement('pre');
out.id = 'out';
out.textContent = lines.join('\n');
document.body.appendChild(out);
})();
</script></body></html>)js";
    const std::string dump = reactive::testing::headless_dump_dom(TOLVANE_CHROMIUM, dir / "page.html", dir / "profile");
    std::filesystem::remove_all(dir);
    const std::string open = "<pre id=\"out\">";
    const std::size_t start = dump.find(open);
    if (start == std::string::npos) return std::nullopt;
    const std::size_t end = dump.find("</pre>", start);
    std::string text = dump.substr(start + open.size(), end - start - open.size());
    // The dump escapes the text; the notes only ever hold "&" and "<" from the page's values.
    for (auto [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
#endif
}

}  // namespace text_tests
