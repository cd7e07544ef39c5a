// The flash and scroll scripts of the store, run in headless Chromium on a cue list shaped like
// the main window's (rows 40 px apart in a 200 px high scroll container).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/state/play_gate.hpp"
#include "engine/state/selection.hpp"
#include "reactive/testing/headless_chromium.hpp"

namespace {

namespace fs = std::filesystem;

// A script of the store with its `args`, as the page runs it.
std::string with_args(std::string_view script, const std::string& args) {
    return "{ const args = " + args + ";\n" + std::string(script) + "\n}\n";
}

std::string reveal(std::uint64_t row, bool only_if_needed, std::string_view selected_id = {}) {
    using namespace tolvane::engine::state;
    return with_args(reveal_row_script(), reveal_row_args(row, only_if_needed, selected_id));
}

// Runs `script` on the test page, then `probe` (an expression) `probe_ms` later; its JSON text.
std::optional<std::string> run_on_cue_list(const std::string& script, const std::string& probe, int probe_ms = 500) {
#ifndef TOLVANE_CHROMIUM
    (void)script;
    (void)probe;
    (void)probe_ms;
    return std::nullopt;
#else
    if (!fs::exists(TOLVANE_CHROMIUM)) return std::nullopt;
    fs::path dir = fs::temp_directory_path() / ("tolvane-state-page-" + std::to_string(::getpid()));
    std::string page = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><style>
#cue-list-scroll { height: 200px; overflow: auto; --element-height: 30px; --padding: 4px;
  --border-width: 2px; --separator-spacing: 2px; }
.row { height: 40px; position: relative; }
</style></head><body><div id="cue-list-scroll"></div><script>
const list = document.getElementById("cue-list-scroll");
for (let i = 0; i < 100; i++) {
  const row = document.createElement("div");
  row.className = "row";
  const overlay = document.createElement("div");
  overlay.id = "cue-row-overlay-" + i;
  row.appendChild(overlay);
  list.appendChild(row);
}
)" + script + R"(
setTimeout(() => {
  const out = document.createElement("pre");
  out.id = "result";
  out.textContent = JSON.stringify()" + probe + R"();
  document.body.appendChild(out);
}, )" + std::to_string(probe_ms) + R"();
</script></body></html>)";
    const std::string dump = reactive::testing::dump_page(TOLVANE_CHROMIUM, dir, page, " --virtual-time-budget=5000");
    auto start = dump.find("<pre id=\"result\">");
    if (start == std::string::npos) return std::string("no result");
    start += 17;
    return dump.substr(start, dump.find("</pre>", start) - start);
#endif
}

TEST(PageScripts, RevealCentresTheRowAndLeavesAVisibleOneAlone) {
    auto centred = run_on_cue_list(reveal(50, false), "list.scrollTop");
    if (!centred) GTEST_SKIP() << "no browser";
    EXPECT_EQ(*centred, "1920");  // row top 2000 + half a row - half the list
    auto kept = run_on_cue_list("list.scrollTop = 1900;\n" + reveal(49, true), "list.scrollTop");
    EXPECT_EQ(*kept, "1900");
    auto below = run_on_cue_list(reveal(20, true), "list.scrollTop");
    EXPECT_EQ(*below, "640");  // just far enough: the row's bottom at the list's bottom
}

// Given the row the selection moved to, the list scrolls in the step that highlights the row (its
// mutation observer runs before the page paints), not before; a newer reveal replaces one still
// waiting, which then never scrolls; a highlight that never comes is waited for half a second.
TEST(PageScripts, RevealOfANewSelectionScrollsAsTheRowIsHighlighted) {
    const std::string script = R"(
window._seen = [];
const seen = (what) => window._seen.push(what + " " + list.scrollTop);
[...list.children].forEach((r, i) => { r.id = "cue-" + i; });
list.children[3].classList.add("selected");
)" + reveal(50, false, "cue-50") + R"(
seen("sent");
setTimeout(() => {
  seen("100 ms later");
  list.children[50].classList.add("selected");
  Promise.resolve().then(() => seen("highlighted"));
}, 100);
setTimeout(() => {
  list.scrollTop = 0;
)" + reveal(60, false, "cue-60") + reveal(20, true, "cue-3") + R"(
  seen("replaced");
  list.children[60].classList.add("selected");
  setTimeout(() => seen("replaced one highlighted"), 50);
}, 200);
setTimeout(() => {
)" + reveal(30, false, "cue-31") + R"(
  setTimeout(() => seen("400 ms without the highlight"), 400);
  setTimeout(() => seen("600 ms without it"), 600);
}, 400);
)";
    const auto seen = run_on_cue_list(script, "window._seen", 1500);
    if (!seen) GTEST_SKIP() << "no browser";
    EXPECT_EQ(*seen, R"(["sent 0","100 ms later 0","highlighted 1920","replaced 640","replaced one highlighted 640",)"
                     R"("400 ms without the highlight 640","600 ms without it 1120"])");
}

// A row the selection moved to that is not in the page yet (far from the rows there) is waited
// for: the list scrolls in the step that brings it in highlighted, not before, when the page would
// show a stretch of the list without rows. Reveals sent faster than the page's edits come each
// scroll to their row as its highlight comes, the older first, also after the newest has given up
// waiting and scrolled to its row.
TEST(PageScripts, RevealsWaitForTheirRowsAndEachHighlightScrollsToItsRow) {
    const std::string script = R"(
window._seen = [];
const seen = (what) => window._seen.push(what + " " + list.scrollTop);
[...list.children].forEach((r, i) => { r.id = "cue-" + i; });
)" + reveal(50, false, "cue-far") + R"(
seen("sent");
setTimeout(() => {
  seen("100 ms later");
  const row = document.createElement("div");
  row.className = "row selected";
  row.id = "cue-far";
  list.insertBefore(row, list.children[50]);
  Promise.resolve().then(() => seen("came highlighted"));
}, 100);
setTimeout(() => {
)" + reveal(10, false, "cue-10") + reveal(80, false, "cue-80") + R"(
  seen("two sent");
  document.getElementById("cue-10").classList.add("selected");
  Promise.resolve().then(() => seen("older highlighted"));
  setTimeout(() => {
    document.getElementById("cue-80").classList.add("selected");
    Promise.resolve().then(() => seen("newer highlighted"));
  }, 50);
}, 200);
setTimeout(() => {
)" + reveal(40, false, "cue-40") + reveal(5, false, "cue-5") + R"(
  setTimeout(() => {
    seen("half a second later");
    document.getElementById("cue-40").classList.add("selected");
    Promise.resolve().then(() => seen("older highlighted then"));
  }, 600);
}, 300);
)";
    const auto seen = run_on_cue_list(script, "window._seen", 1500);
    if (!seen) GTEST_SKIP() << "no browser";
    EXPECT_EQ(*seen, R"(["sent 0","100 ms later 0","came highlighted 1920","two sent 1920","older highlighted 320",)"
                     R"("newer highlighted 3120","half a second later 120","older highlighted then 1520"])");
}

TEST(PageScripts, FlashAnimatesTheRowOverlayRedToTransparent) {
    auto flashed = run_on_cue_list(with_args(tolvane::engine::state::flash_row_script(), "3"),
                                   "(() => { const a = document.getElementById('cue-row-overlay-3').getAnimations();"
                                   " const k = a.length ? a[0].effect.getKeyframes() : [];"
                                   " return [a.length, k.map(f => f.backgroundColor), a.length ? a[0].effect.getTiming().duration : 0]; })()");
    if (!flashed) GTEST_SKIP() << "no browser";
    EXPECT_EQ(*flashed, R"x([1,["rgba(255, 0, 0, 0.5)","transparent"],800])x");
    auto missing = run_on_cue_list(with_args(tolvane::engine::state::flash_row_script(), "500"), "'no error'");
    EXPECT_EQ(*missing, R"("no error")");
}

}  // namespace
