// The flash and scroll scripts of the store, run in headless Chromium on a cue list shaped like
// the main window's (rows 40 px apart in a 200 px high scroll container).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "engine/state/play_gate.hpp"
#include "engine/state/selection.hpp"
#include "reactive/testing/headless_chromium.hpp"

namespace {

namespace fs = std::filesystem;

// Runs `script` on the test page, then `probe` (an expression) 500 ms later; its JSON text.
std::optional<std::string> run_on_cue_list(const std::string& script, const std::string& probe) {
#ifndef TOLVANE_CHROMIUM
    (void)script;
    (void)probe;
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
}, 500);
</script></body></html>)";
    const std::string dump = reactive::testing::dump_page(TOLVANE_CHROMIUM, dir, page, " --virtual-time-budget=5000");
    auto start = dump.find("<pre id=\"result\">");
    if (start == std::string::npos) return std::string("no result");
    start += 17;
    return dump.substr(start, dump.find("</pre>", start) - start);
#endif
}

TEST(PageScripts, RevealCentresTheRowAndLeavesAVisibleOneAlone) {
    using tolvane::engine::state::reveal_row_script;
    auto centred = run_on_cue_list(reveal_row_script(50, false), "list.scrollTop");
    if (!centred) GTEST_SKIP() << "no browser";
    EXPECT_EQ(*centred, "1920");  // row top 2000 + half a row - half the list
    auto kept = run_on_cue_list("list.scrollTop = 1900;\n" + reveal_row_script(49, true), "list.scrollTop");
    EXPECT_EQ(*kept, "1900");
    auto below = run_on_cue_list(reveal_row_script(20, true), "list.scrollTop");
    EXPECT_EQ(*below, "640");  // just far enough: the row's bottom at the list's bottom
}

TEST(PageScripts, FlashAnimatesTheRowOverlayRedToTransparent) {
    auto flashed = run_on_cue_list(tolvane::engine::state::flash_row_script(3),
                                   "(() => { const a = document.getElementById('cue-row-overlay-3').getAnimations();"
                                   " const k = a.length ? a[0].effect.getKeyframes() : [];"
                                   " return [a.length, k.map(f => f.backgroundColor), a.length ? a[0].effect.getTiming().duration : 0]; })()");
    if (!flashed) GTEST_SKIP() << "no browser";
    EXPECT_EQ(*flashed, R"x([1,["rgba(255, 0, 0, 0.5)","transparent"],800])x");
    auto missing = run_on_cue_list(tolvane::engine::state::flash_row_script(500), "'no error'");
    EXPECT_EQ(*missing, R"("no error")");
}

}  // namespace
