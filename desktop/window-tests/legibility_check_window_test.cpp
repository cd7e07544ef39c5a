// The legibility check itself on small fixtures in a real WebKitGTK page under a private X display,
// styled by the shared sheets: each fixture is a fault the check must name (cut text, a clipped or
// off-window box, a name broken inside a word, a scrolling name without a fade, a field narrower
// than its placeholder or showing the start of a path, a tooltip wrapped early, an ellipsis in a
// popup that could grow, controls on top of each other, text over a control, low contrast, an
// ellipsis in a text that must show whole) or a layout it must leave alone (an ellipsis, a
// scrolling box, a marquee that fades, a message breaking an address, something hidden, a popup
// over the window, large text at 3:1). Only a laid-out page has the boxes and
// colours it measures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "support/component_window.hpp"
#include "support/legibility.hpp"
#include "support/watchdog.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace legibility_check_window_test {

namespace {

using json = nlohmann::json;

// One row of the table that drive runs under both themes. Many rows come in pairs that differ in
// one property and carry opposite expectations, which fixes where the check draws its line: #888
// on white is about 3.54:1, accepted at 24px and reported as "contrast" at 16px. When a limit in
// the check moves, both rows of its pair need another look. Sizes and offsets are set inline so
// that a case rests as little as possible on its surroundings.
struct Case {
    // Used only in the failure message, together with the theme and the raw findings, so it should
    // identify the row by itself.
    const char* what;
    // An HTML fragment that becomes the whole content of the fixture element. Rows with several
    // elements use adjacent raw literals, which the language joins into one string, so no comma
    // may stand between the pieces. Numbers matter here: in the scrolled list, the box covers
    // 100px to 400px from the top and its last row starts at 100 + 400 = 500px, outside the list
    // yet still within a window 600px high.
    const char* html;
    // Compared as one whole string, so number and order count as well as the kind. An empty string
    // demands that nothing is found, and a second cut text in a fixture would give "cut|cut" and
    // fail a row that expects "cut". The two buttons at 0 and 40px, each 80px wide, share the
    // strip from 40px to 80px and must give a single "overlap" for the pair, not one for each
    // button.
    const char* kinds;  // the kinds of finding expected, in the check's order, joined by "|"
    // A CSS selector handed to the script. The default lets ordinary rows stop after three values,
    // and for those an ellipsis can be an accepted way to shorten a text. With ".choice" the same
    // markup is judged more strictly: at 60px wide its ellipsis counts as "cut", while at 200px
    // the text fits and nothing is reported.
    const char* whole = "";  // the texts that must show whole, without an ellipsis
};

// Fixed colours where the case is not about contrast: text on the theme's own background.
constexpr Case cases[] = {
    {"text wider than its clipping box", R"(<div style="width:60px;overflow:hidden;white-space:nowrap">Thunder roll under the dialogue</div>)", "cut"},
    {"the same with an ellipsis", R"(<div style="width:60px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis">Thunder roll under the dialogue</div>)", ""},
    {"an ellipsis past the window's edge", R"(<div style="position:fixed;right:-80px;top:0;width:160px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis">002 Act1_Scene2_Thunderstorm_Rolling</div>)", "cut"},
    {"an ellipsis in a span past its clipping list", R"(<div style="width:100px;overflow:hidden"><div style="width:160px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis"><span>002 Act1_Scene2_Thunderstorm_Rolling</span></div></div>)", "cut"},
    {"a row scrolled below its list", R"(<div style="position:fixed;top:100px;height:300px;overflow:auto"><div style="height:400px"></div><div>Interval music</div></div>)", ""},
    {"the same in a scrolling box", R"(<div style="width:60px;overflow:auto;white-space:nowrap">Thunder roll under the dialogue</div>)", ""},
    {"a scrolling name that fades where it is cut", R"(<div class="marquee" style="width:60px;overflow:hidden;white-space:nowrap;-webkit-mask-image:linear-gradient(to left, transparent, #000 8px);"><span>Thunder roll under the dialogue</span></div>)", ""},
    {"a scrolling name cut without a sign", R"(<div class="marquee" style="width:60px;overflow:hidden;white-space:nowrap"><span>Thunder roll under the dialogue</span></div>)", "cut"},
    {"a name broken inside a word", R"(<div style="width:70px;overflow-wrap:anywhere">mono_voice_10s</div>)", "cut"},
    {"a name broken at its spaces", R"(<div style="width:70px">mono voice 10s</div>)", ""},
    {"a word too wide for its lines ending in an ellipsis", R"(<div style="width:70px;display:-webkit-box;-webkit-box-orient:vertical;-webkit-line-clamp:2;overflow:hidden;text-overflow:ellipsis">Preshow announcement</div>)", ""},
    {"a message breaking an address", R"(<div class="alert-content" style="width:70px;overflow-wrap:anywhere">/home/operator/shows</div>)", ""},
    {"a field that keeps its end in view showing its start", R"(<input class="show-end" style="width:80px" value="/home/operator/Shows/Act1_Scene2.wav">)", "cut"},
    {"a field that keeps its end in view with a short text", R"(<input class="show-end" style="width:240px" value="/shows/Act1.wav">)", ""},
    {"a tooltip wrapped after two words", R"(<div class="tooltip" style="opacity:1;left:0;top:0;width:70px">Add several outputs at once</div>)", "cut"},
    {"a tooltip wrapped at its widest", R"(<div class="tooltip" style="opacity:1;left:0;top:0;max-width:120px">Add several outputs at once</div>)", ""},
    {"an inline text cut by its parent", R"(<div style="width:60px;height:30px;overflow:hidden;white-space:nowrap"><span>Thunder roll under the dialogue</span></div>)", "cut"},
    {"text taller than its box", R"(<div style="width:200px;height:10px;overflow:hidden;font-size:18px">Stand by</div>)", "cut"},
    {"a name clamped to two lines", R"(<div style="width:120px;display:-webkit-box;-webkit-box-orient:vertical;-webkit-line-clamp:2;overflow:hidden">Thunder roll, long and low under the dialogue of the storm scene</div>)", ""},
    {"a clamped name in a box too short for its lines", R"(<div style="width:120px;height:30px;display:-webkit-box;-webkit-box-orient:vertical;-webkit-line-clamp:2;overflow:hidden">Thunder roll, long and low under the dialogue of the storm scene</div>)", "cut"},
    {"digits whose line is taller than their clip", R"(<div style="height:70px;overflow:hidden"><div style="font-size:72px;line-height:1">12:00</div></div>)", ""},
    {"digits cut by their clip", R"(<div style="height:45px;overflow:hidden"><div style="font-size:72px;line-height:1">12:00</div></div>)", "cut"},
    {"text past the window's edge", R"(<div style="position:fixed;left:-30px;top:0;white-space:nowrap">-00:01:02.003</div>)", "cut"},
    {"hidden, transparent and empty boxes", R"(<div style="visibility:hidden;width:10px;overflow:hidden">Hidden name here</div>)"
                                            R"(<div style="opacity:0;width:10px;overflow:hidden">Faded name here</div>)"
                                            R"(<div style="display:none">Gone</div>)", ""},
    {"two buttons on top of each other", R"(<button style="position:fixed;left:0;top:0;width:80px">Go</button>)"
                                         R"(<button style="position:fixed;left:40px;top:0;width:80px">Stop</button>)", "overlap"},
    {"two buttons side by side", R"(<button style="width:80px">Go</button><button style="width:80px">Stop</button>)", ""},
    {"a label over a field", R"(<input style="position:fixed;left:0;top:0;width:120px" value="12">)"
                             R"(<span style="position:fixed;left:10px;top:4px">Gain</span>)", "text over control"},
    {"a badge on its button's corner", R"(<div style="position:relative;width:40px;margin:10px"><button style="width:40px;height:40px">B</button>)"
                                       R"(<span class="notification-badge" style="position:absolute;right:-4px;top:-4px">150</span></div>)", ""},
    {"a badge over the next button", R"(<button style="position:fixed;left:44px;top:0;width:40px;height:40px">Go</button>)"
                                     R"(<div style="position:fixed;left:0;top:0;width:40px"><button style="width:40px;height:40px">B</button>)"
                                     R"(<span class="notification-badge" style="position:absolute;right:-24px;top:4px">150</span></div>)", "text over control"},
    {"a popup over a button", R"(<button style="position:fixed;left:0;top:0;width:80px">Go</button>)"
                              R"(<div class="popup-button-content" style="position:fixed;left:0;top:0;visibility:visible"><button>Name</button></div>)", ""},
    {"a tooltip left over a popup's label", R"(<div class="popup-button-content" style="position:fixed;left:0;top:0;visibility:visible"><span>Name</span></div>)"
                                            R"(<div class="tooltip" style="opacity:1;left:0;top:0">Add several outputs</div>)", "tooltip over"},
    {"a tooltip faded out", R"(<div class="popup-button-content" style="position:fixed;left:0;top:0;visibility:visible"><span>Name</span></div>)"
                            R"(<div class="tooltip" style="left:0;top:0">Add several outputs</div>)", ""},
    {"a field narrower than its placeholder", R"(<input style="width:40px" placeholder="Enter new tag name">)", "cut"},
    {"a field as wide as its placeholder", R"(<input style="width:240px" placeholder="Enter new tag name">)", ""},
    {"an ellipsis in a popup with room to grow", R"(<div class="popup-button-content" style="position:fixed;left:0;top:0;max-width:400px;visibility:visible">)"
                                                 R"(<div style="width:60px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis">Storm and thunder</div></div>)", "cut"},
    {"an ellipsis in a popup's column of a set width", R"(<div class="popup-button-content" style="position:fixed;left:0;top:0;max-width:400px;visibility:visible">)"
                                                       R"(<div style="width:60px;overflow-x:hidden"><div style="overflow:hidden;white-space:nowrap;text-overflow:ellipsis">Desk speakers and thunder</div></div></div>)", ""},
    {"an ellipsis in a popup as wide as it may be", R"(<div class="popup-button-content" style="position:fixed;left:0;top:0;width:60px;max-width:60px;visibility:visible">)"
                                                    R"(<div style="overflow:hidden;white-space:nowrap;text-overflow:ellipsis">Storm and thunder</div></div>)", ""},
    {"an ellipsis in a choice that must show whole", R"(<div class="choice" style="width:60px"><div style="overflow:hidden;white-space:nowrap;text-overflow:ellipsis">Default Output</div></div>)", "cut", ".choice"},
    {"a choice that must show whole and does", R"(<div class="choice" style="width:200px"><div style="overflow:hidden;white-space:nowrap;text-overflow:ellipsis">Default Output</div></div>)", "", ".choice"},
    {"grey on grey", R"(<div style="background:#888;color:#777">Sample Rate</div>)", "contrast"},
    {"a faint text through a translucent box", R"(<div style="background:#fff"><div style="background:rgba(0,0,0,0.1);color:#aaa">Bit Depth</div></div>)", "contrast"},
    {"large text at 3.5:1", R"(<div style="background:#fff;color:#888;font-size:24px">Act 1</div>)", ""},
    {"small text at 3.5:1", R"(<div style="background:#fff;color:#888;font-size:16px">Act 1</div>)", "contrast"},
    {"a disabled button's text", R"(<button disabled style="background:#eee;color:#ccc">Delete</button>)", ""},
};

// Reduces the findings to the form used in the table. An empty array gives an empty string, which
// is what the rows for layouts to be left alone expect.
std::string kinds(const json& found) {
    std::string out;
    // The separator goes in front of each kind except the first, so two findings "cut" and
    // "contrast" become "cut|contrast" with no bar at either end. A finding without a kind turns
    // into "?", which no row expects, so it fails its case instead of vanishing from the list.
    for (const auto& f : found) out += (out.empty() ? "" : "|") + f.value("kind", std::string("?"));
    return out;
}

// The page takes no input, so its properties are empty and any two values compare equal.
struct PageProps {
    bool operator==(const PageProps&) const = default;
};
// The component declares the element without children. The fixtures are written into it by script
// from drive, outside the component's own tree, so the id here must match the one the scripts look
// up.
reactive::Element page(const PageProps&) { return reactive::el("div").attr("id", "fixture").build(); }

// Works through the table in a single page. The first wait matters because the fixture element has
// to exist before markup can be assigned to it; the same script sets a theme class on each
// attempt.
runtime::Task<void> drive(webview_shell::Shell& shell) {
    auto context = shell.context(1);
    (void)co_await page_waits::ask_until(
        context, "document.body.className = 'light'; return !!document.getElementById('fixture')",
        [](const json& v) { return v == true; });
    // Assigning className replaces the whole list of classes, so "light" does not linger on the
    // body while the dark pass runs.
    for (const char* theme : {"light", "dark"}) {
        // Writing innerHTML discards the previous fixture, so no box of one case can overlap or be
        // counted in the next. The markup passes through a JSON dump, which quotes it and escapes
        // its many double quotes, making it a valid JavaScript string literal.
        for (const Case& c : cases) {
            (void)co_await webview_shell::testing::ask(
                context, "document.body.className = '" + std::string(theme) +
                             "'; document.getElementById('fixture').innerHTML = " + json(c.html).dump() +
                             "; return null");
            // Built anew for each case because the selector for texts that must show whole changes
            // from row to row.
            const std::string script = webview_shell::testing::legibility_script("body", c.whole);
            // The findings are awaited before the loop moves on, so they belong to the fixture
            // just written and not to its successor.
            const json found = co_await page_waits::ask_json(context, script);
            // A mismatch is recorded and the loop continues, so one run lists each failing row in
            // both themes. The ASSERT forms could not be used here, since they expand to a plain
            // return, which a coroutine does not allow.
            EXPECT_EQ(kinds(found), c.kinds) << c.what << " (" << theme << "): " << found.dump();
        }
    }
    // Reached after mismatches too, since a failed expectation does not leave the loops.
    webview_shell::testing::shut_down(shell);
}

// All rows share one window, so a case may change only what the next one overwrites: the body's
// class and the fixture's content.
TEST(LegibilityCheck, NamesCutOverlappingAndFaintTextAndLeavesIntendedLayoutsAlone) {
    // Started before the window is opened, so the limit spans the opening as well as both passes
    // over the table.
    watchdog::start(120);
    runtime::UiExecutor executor;
    // The lambda hands back the task made by drive, which needs nothing but the shell. The verdict
    // on each row comes from the expectations inside that task.
    component_window::run(executor, reactive::component(page, PageProps{}),
                          {"Tolvane legibility check", "legibility-check", std::pair{800, 600}},
                          [&](webview_shell::Shell& shell) { return drive(shell); });
}

}  // namespace

}  // namespace legibility_check_window_test
