// The browser remote on a phone, judged on the boxes Chromium lays out: phones 360, 390 and 430
// px wide, held upright and on their side, in light and dark. A show as a theatre has it (names
// of thirty and more letters, two groups, two pinned cues, one cue playing, the first selected)
// on each screen: the list shows every cue's number and at least 20 letters of its name and gives
// no room to a column without content, the selected row's sliding name stays off the number and
// the group badge; the transport's buttons, the screen buttons and the rows are a finger wide and
// tall; the pads and the pinned pads are too, with their names to read; the volume slider says its level in dB; the monitor shows the playing cue's number and
// name; and each screen passes the windows' legibility check (no text cut, nothing over a control,
// 4.5:1 contrast). Each look is photographed into $TOLVANE_E2E_SCREENSHOTS when it is set.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "remote_page_fixture.hpp"
#include "show_xml.hpp"
#include "webview_shell/testing/layout_scripts.hpp"

namespace remote_phone_layout_test {

namespace {

using namespace remote_browser_test;
namespace show = process_test_support;

constexpr const char* playing_cue = "cue-2";

// A control track that sends after ten minutes: its cue plays until it is stopped.
std::string waiting_track(const std::string& id) {
    return "<control name=\"Cue light\" id=\"" + id +
           "\" trigger=\"ImmediateWithDelay\" delay=\"00:10:00\" marker=\"0\" device=\"\" cmd_family=\"Resolume\" "
           "cmd_type=\"Custom\" cmd_value=\"/standby\"/>";
}

struct PhoneCue {
    const char* name;
    const char* group;
    bool pinned;
};
constexpr PhoneCue phone_cues[] = {
    {"Preshow announcement and house music", "music", false},
    {"Rain on the roof, long loop under act one", "fx", true},
    {"Thunder roll under the storm dialogue", "fx", false},
    {"Interval music from the foyer speakers", "music", true},
    {"Birdsong as the storm ends", "", false},
    {"Curtain call applause", "", false},
    {"Exit music for the audience", "music", false},
    {"Doorbell", "", false},
};

std::string phone_show() {
    std::string cues;
    int number = 0;
    for (const PhoneCue& cue : phone_cues) {
        ++number;
        const std::string id = fmt::format("cue-{}", number);
        cues += show::cue_xml(id, cue.name, number, waiting_track("trk-" + std::to_string(number)), "", false, cue.group,
                              cue.pinned);
    }
    const std::string groups = show::group_xml("music", "Music and ambience", 1) + show::group_xml("fx", "Sound effects", 5);
    return show::project_xml(show::output_xml("out-1", "Main") + show::output_xml("out-2", "Delay line stage left"), cues,
                             "out-1", "<tags/>", groups);
}

struct Look {
    int width;
    int height;
    bool dark;
    std::string name() const {
        return fmt::format("{}x{}-{}", width, height, dark ? "dark" : "light");
    }
};

// Each phone upright and on its side, in both themes.
std::vector<Look> phone_looks() {
    std::vector<Look> looks;
    for (const auto& [w, h] : {std::pair{360, 800}, std::pair{390, 844}, std::pair{430, 932}})
        for (const bool dark : {false, true}) {
            looks.push_back({w, h, dark});
            looks.push_back({h, w, dark});
        }
    return looks;
}

// Page helpers every check below starts with: boxes, the part of an element that its own
// overflow, its clipping ancestors and the window let through, and how many of an element's
// first characters show there (an ellipsis takes the room of the characters it stands for).
constexpr const char* box_helpers = R"js(
const near = 0.5;
const rect = (e) => e.getBoundingClientRect();
const intersect = (a, b) => ({left: Math.max(a.left, b.left), top: Math.max(a.top, b.top),
                              right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom)});
const overlaps = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > near &&
                           Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > near;
const inner = (a) => { const b = rect(a);
  return {left: b.left + a.clientLeft, top: b.top + a.clientTop,
          right: b.left + a.clientLeft + a.clientWidth, bottom: b.top + a.clientTop + a.clientHeight}; };
const clipOf = (e) => {
  let c = {left: 0, top: 0, right: innerWidth, bottom: innerHeight};
  for (let a = e; a && a !== document.documentElement; a = a.parentElement) {
    const cs = getComputedStyle(a);
    if (cs.overflowX !== 'visible' || cs.overflowY !== 'visible') c = intersect(c, inner(a));
  }
  return c;
};
const shownBox = (e) => { const cs = getComputedStyle(e), r = rect(e);
  return cs.display !== 'none' && cs.visibility === 'visible' && r.width > 0 && r.height > 0; };
const fmtBox = (r) => [r.left, r.top, r.right, r.bottom].map(Math.round).join(',');
const textNodes = (e) => { const out = [], walk = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) out.push(n); return out; };
const measure = document.createElement('canvas').getContext('2d');
const shownChars = (e) => {
  const clip = clipOf(e), cs = getComputedStyle(e);
  measure.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
  const cut = e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1;
  const ellipsis = cut && cs.textOverflow === 'ellipsis' || cut && parseInt(cs.webkitLineClamp, 10) > 0
      ? measure.measureText('\u2026').width : 0;
  const chars = [];
  const range = document.createRange();
  for (const n of textNodes(e))
    for (let i = 0; i < n.textContent.length; ++i) {
      range.setStart(n, i); range.setEnd(n, i + 1);
      chars.push(range.getBoundingClientRect());
    }
  const inside = chars.filter((r) => r.top >= clip.top - near && r.bottom <= clip.bottom + near);
  const lastLine = Math.max(...inside.map((r) => r.bottom));
  let shown = 0;
  for (const r of chars) {
    const right = Math.abs(r.bottom - lastLine) < 1 ? clip.right - ellipsis : clip.right;
    if (r.left < clip.left - near || r.right > right + near || r.top < clip.top - near || r.bottom > clip.bottom + near) break;
    ++shown;
  }
  return shown;
};
const want = (text, least) => Math.min([...text].length, least);
)js";

// The list's faults in view (the rows wholly inside the list's window): a row whose number is cut or whose name shows fewer than 20 of its
// characters (all of a shorter one), measured with the selected row's sliding name at its start;
// a cell without content that is laid out with a width (the header's too, when no row fills its
// column); and the selected name, as it slides, over its row's number or group badge.
constexpr const char* list_faults = R"js(
const faults = [];
const within = (a, b) => a.left >= b.left - near && a.right <= b.right + near && a.top >= b.top - near &&
                         a.bottom <= b.bottom + near;
const rows = [...document.querySelectorAll('.cue-list .cue-row[id]')].filter((r) => shownBox(r) &&
    within(rect(r), clipOf(r.parentElement)));
if (rows.length < 4) faults.push(`only ${rows.length} rows in view`);
const animations = document.getAnimations().filter((a) => a.effect && a.effect.target &&
    a.effect.target.classList.contains('marquee-text'));
for (const a of animations) { a.pause(); a.currentTime = 0; }
const cells = (row) => [...row.children].filter((c) => getComputedStyle(c).position !== 'absolute' &&
    getComputedStyle(c).display !== 'none');
const emptyCell = (c) => !c.matches('button, .button, .group-badge') && c.textContent.trim() === '' &&
    !c.querySelector('img, svg, button');
for (const row of rows) {
  const number = row.querySelector(':scope > .number'), name = row.querySelector(':scope > .label.fill');
  const text = name ? name.textContent.trim() : '';
  if (!number || shownChars(number) < number.textContent.trim().length)
    faults.push(`${row.id}: number "${number ? number.textContent : ''}" cut`);
  const shown = name ? shownChars(name) : 0;
  if (shown < want(text, 20))
    faults.push(`${row.id}: ${shown} characters of "${text}" in ${Math.round(rect(name).width)} px`);
  for (const c of cells(row))
    if (emptyCell(c) && rect(c).width > 0)
      faults.push(`${row.id}: empty ${c.className} takes ${Math.round(rect(c).width)} px`);
}
const header = document.querySelector('.cue-list-header .cue-row');
if (header) for (const c of cells(header)) {
  if (!c.classList.contains('timestamp')) continue;
  const column = [...c.classList].filter((k) => k !== 'label').map((k) => '.' + k).join('');
  const filled = [...document.querySelectorAll(`.cue-list .cue-row[id] > ${column}`)].some((x) => x.textContent.trim());
  if (!filled && rect(c).width > 0) faults.push(`header "${c.textContent.trim()}" over an empty column`);
}
const selected = document.querySelector('.cue-list .cue-row.selected');
const slide = animations.find((a) => selected && selected.contains(a.effect.target));
if (selected && slide) {
  const name = selected.querySelector(':scope > .label.fill'), clip = clipOf(name);
  const others = [...selected.querySelectorAll(':scope > .number, :scope > .group-badge')];
  const end = slide.effect.getComputedTiming().duration;
  for (const at of [0, 0.25, 0.5, 0.75, 1]) {
    slide.currentTime = at * end;
    for (const n of textNodes(name)) {
      const range = document.createRange();
      range.selectNodeContents(n);
      const seen = intersect(range.getBoundingClientRect(), clip);
      for (const o of others)
        if (seen.right > seen.left && overlaps(seen, rect(o)))
          faults.push(`selected name at ${at * 100}% of its slide ${fmtBox(seen)} over ${o.className} ${fmtBox(rect(o))}`);
    }
  }
}
for (const a of animations) a.play();
return faults;
)js";

// The pads' faults, in the grid and the pinned strip: a pad narrower or lower than a finger
// (44 px), or whose name shows fewer than 10 of its characters (all of a shorter one).
constexpr const char* pad_faults = R"js(
const faults = [];
const pads = [...document.querySelectorAll('.pad-grid .pad:not(.empty)')].filter(shownBox);
if (pads.length < 10) faults.push(`only ${pads.length} pads`);
for (const pad of pads) {
  const where = pad.closest('.pinned-strip') ? 'pinned pad' : 'pad';
  const name = pad.querySelector('.pad-name'), text = name ? name.textContent.trim() : '';
  const r = rect(pad);
  if (r.width < 44 || r.height < 44) faults.push(`${where} "${text}" ${Math.round(r.width)}x${Math.round(r.height)} px`);
  const shown = name ? shownChars(name) : 0;
  if (shown < want(text, 10)) faults.push(`${where} "${text}": ${shown} characters shown`);
}
return faults;
)js";

// What a finger presses on the list's screen narrower or lower than a finger (44 px), measured on
// the boxes as laid out: the screen buttons, the transport's buttons (GO among them) and the rows.
constexpr const char* finger_faults = R"js(
const faults = [];
const targets = [...document.querySelectorAll('.mobile-bar .button, .transport .button, .cue-list .cue-row[id]')]
    .filter(shownBox);
if (!targets.some((t) => t.closest('.transport-go'))) faults.push('no GO button');
for (const t of targets) {
  const r = rect(t), what = t.closest('.transport-go') ? 'GO' : t.closest('.cue-row') ? `row ${t.id}` :
      `button "${t.getAttribute('aria-label') || t.title || t.querySelector('img')?.getAttribute('src') || t.textContent.trim()}"`;
  if (r.width < 44 - near || r.height < 44 - near) faults.push(`${what} ${Math.round(r.width)}x${Math.round(r.height)} px`);
}
return faults;
)js";

// The monitor's faults: a playing cue's line whose number is cut or whose name shows fewer than 20
// of its characters (all of a shorter one).
constexpr const char* monitor_faults = R"js(
const faults = [];
const lines = [...document.querySelectorAll('.monitor-screen .content > .horizontal')].filter(shownBox);
if (lines.length === 0) faults.push('no playing cue shown');
for (const line of lines) {
  const number = line.querySelector(':scope > .number'), name = line.querySelector(':scope > .label.fill');
  const text = name ? name.textContent.trim() : '';
  if (!number || shownChars(number) < number.textContent.trim().length) faults.push(`number of "${text}" cut`);
  const shown = name ? shownChars(name) : 0;
  if (shown < want(text, 20)) faults.push(`${shown} characters of "${text}" in ${Math.round(rect(name).width)} px`);
}
return faults;
)js";

std::string page_function(const std::string& body) { return "(() => {" + std::string(box_helpers) + body + "})()"; }

class RemotePhone : public RemoteBrowserTest {
protected:
    void SetUp() override {
        desk_.emplace(false);
        show_cues_ = std::size(phone_cues);
        desk_->write_show(phone_show());
        open();
        if (HasFatalFailure()) return;
        require_app();
        if (HasFatalFailure()) return;
        ASSERT_EQ(desk_->action({{"type", "play_cue"}, {"id", playing_cue}}), 204);
        ASSERT_TRUE(wait_until([&] { return desk_->cue_playing(playing_cue); }, 10s)) << desk_->log_text();
    }

    // The page as `look`'s phone shows it, on `screen` (a mode picker button's label) once
    // `drawn` (a page expression) holds.
    void show_as(const Look& look, const std::string& screen, const std::string& drawn) {
        ASSERT_TRUE(browser_->evaluate(fmt::format("localStorage.setItem('remote_dark_mode', '{}'); true", look.dark ? 1 : 0)));
        ASSERT_TRUE(browser_->emulate_device(look.width, look.height, 3, true));
        ASSERT_TRUE(browser_->reload(30s));
        require_app();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(browser_->wait_until(
            fmt::format("document.body.classList.contains('{}')", look.dark ? "dark" : "light"), 10s));
        press({screen}, true);
        if (HasFatalFailure()) return;
        const auto shown = browser_->wait_until(drawn, 10s);
        ASSERT_TRUE(shown) << screen << " never showed: " << shown.error();
    }

    // The page script's findings once the page has settled (the names measure themselves a frame
    // or two after a change): polled for a few seconds until there are none, then the last.
    std::vector<std::string> faults(const std::string& script) {
        Json found = Json::array();
        const auto until = std::chrono::steady_clock::now() + 3s;
        do {
            const auto answer = browser_->evaluate(page_function(script));
            if (!answer) return {"the page script failed: " + answer.error()};
            found = *answer;
            if (found.is_array() && found.empty()) return {};
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < until);
        std::vector<std::string> out;
        for (const auto& f : found) out.push_back(f.is_string() ? f.get<std::string>() : f.dump());
        return out;
    }

    // The windows' legibility check over the remote's page.
    void expect_legible(const std::string& what) {
        const auto found = browser_->evaluate("(() => {" + webview_shell::testing::legibility_script(".remote") + "})()");
        ASSERT_TRUE(found) << what << ": " << found.error();
        for (const auto& f : *found)
            ADD_FAILURE() << what << ": " << f.value("kind", "") << " at " << f.value("path", "") << " \""
                          << f.value("text", "") << "\": " << f.value("detail", "");
    }
};

TEST_F(RemotePhone, TheListShowsEveryCuesNumberAndNameAndNoEmptyColumn) {
    for (const Look& look : phone_looks()) {
        SCOPED_TRACE(look.name());
        show_as(look, "Cue list", "document.querySelector('.cue-list .cue-row.playing') !== null");
        if (HasFatalFailure()) return;
        shot("phone-list-" + look.name());
        for (const std::string& fault : faults(list_faults)) ADD_FAILURE() << fault;
        expect_legible("list");
    }
}

TEST_F(RemotePhone, PadsAndPinnedPadsAreAFingerWideWithTheirNames) {
    for (const Look& look : phone_looks()) {
        SCOPED_TRACE(look.name());
        show_as(look, "Pads", "document.querySelector('.pinned-strip .pad:not(.empty)') && document.querySelector('.pad.playing')");
        if (HasFatalFailure()) return;
        shot("phone-pads-" + look.name());
        for (const std::string& fault : faults(pad_faults)) ADD_FAILURE() << fault;
        expect_legible("pads");
    }
}

TEST_F(RemotePhone, TheTransportTheScreenButtonsAndTheRowsAreAFingerWideAndTall) {
    for (const Look& look : phone_looks()) {
        SCOPED_TRACE(look.name());
        show_as(look, "Cue list", "document.querySelector('.cue-list .cue-row.playing') !== null");
        if (HasFatalFailure()) return;
        for (const std::string& fault : faults(finger_faults)) ADD_FAILURE() << fault;
    }
}

// The output volumes say each output's level in dB on its slider, and follow the desk.
TEST_F(RemotePhone, TheVolumeSlidersSayTheirLevelInDb) {
    ASSERT_EQ(desk_->action({{"type", "set_output_volume"}, {"id", "out-2"}, {"volume", 0.5}}), 204);
    const std::string levels =
        "[...document.querySelectorAll('.output-volumes .slider-labeled')].filter(shownBox).map((s) => {"
        " const db = [...s.querySelectorAll('*')].find((e) => /^-?\\d+ dB$/.test(e.textContent.trim()));"
        " if (!db) return 'no level'; const t = rect(db), r = rect(s);"
        " return t.left >= r.left && t.right <= r.right && t.top >= r.top && t.bottom <= r.bottom && shownChars(db) ==="
        " db.textContent.trim().length ? db.textContent.trim() : 'cut ' + db.textContent.trim(); })";
    for (const Look& look : phone_looks()) {
        SCOPED_TRACE(look.name());
        show_as(look, "Cue list", "document.querySelector('.cue-list .cue-row') !== null");
        if (HasFatalFailure()) return;
        press({"Output volume"}, true);
        if (HasFatalFailure()) return;
        const auto shown = browser_->wait_until(page_function("return " + levels + ".join('|') === '0 dB|-6 dB'"), 10s);
        EXPECT_TRUE(shown) << browser_->evaluate(page_function("return " + levels)).value_or(Json()).dump();
        shot("phone-volumes-" + look.name());
        expect_legible("volumes");
    }
    // A volume set on the desk shows on the open slider.
    ASSERT_EQ(desk_->action({{"type", "set_output_volume"}, {"id", "out-1"}, {"volume", 0.25}}), 204);
    EXPECT_TRUE(browser_->wait_until(page_function("return " + levels + ".join('|') === '-12 dB|-6 dB'"), 10s))
        << browser_->evaluate(page_function("return " + levels)).value_or(Json()).dump();
}

TEST_F(RemotePhone, TheMonitorShowsThePlayingCuesNameAndIsLegible) {
    for (const Look& look : phone_looks()) {
        SCOPED_TRACE(look.name());
        show_as(look, "Monitor", "document.body.innerText.includes('Rain on the roof')");
        if (HasFatalFailure()) return;
        shot("phone-monitor-" + look.name());
        for (const std::string& fault : faults(monitor_faults)) ADD_FAILURE() << fault;
        expect_legible("monitor");
    }
}

}  // namespace

}  // namespace remote_phone_layout_test
