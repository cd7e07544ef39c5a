// The main cue list in a real WebKitGTK window under a private X display, over a real application
// store of 10,000 cues: real wheel events scroll it and only a window of rows is ever in the page,
// with the rows where the scroll position puts them, down to the last record; a playing row's
// progress fill grows; Ctrl and hover show the seek bar and a click reports the seek; a drag by the
// handle reports the reorder; a desktop file drop reports its paths and insert position; the row
// menu opened at the window's bottom-right corner stays inside the window; a change of interface
// size keeps the row at the top of the view, or the last row at the end. Input comes from
// xdotool; the page is read with page queries. Screenshots go to /tmp/cue-list-*.png (and into
// $TOLVANE_LIST_SCREENSHOTS when set) for a developer to compare with the intended look.
#include <gtest/gtest.h>

#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"
#include "components/cue_list/cue_list.hpp"
#include "components/tooltip/tooltip.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/row_playback.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/element.hpp"
#include "reactive/hooks.hpp"
#include "row_playback/row_playback.hpp"
#include "runtime/time.hpp"
#include "ui/components/rows/row_types.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "support/component_window.hpp"
#include "support/legibility.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace cue_list_window_test {

using namespace std::chrono_literals;
using namespace tolvane::engine;
using state::GlobalStore;
using state::StoreField;
using shared_ui::components::CueListProps;
using shared_ui::components::GroupEntry;
using shared_ui::components::ListKind;
using tolvane::ui::components::rows::CueRows;
using json = nlohmann::json;

namespace {

constexpr int window_width = 1000;
constexpr int window_height = 720;
constexpr const char* window_title = "Tolvane cue list window test";
constexpr std::size_t cue_count = 10'000;
constexpr int pitch = 53;     // element height 40 + padding 10 + border 1 + 2 x separator spacing 1
constexpr int overscan = 16;  // ceil(800 / 53)

// What the list reported to its owner.
struct Probe {
    bool mounted = false;
    std::vector<std::pair<std::size_t, bool>> clicks;
    std::vector<std::pair<std::size_t, std::size_t>> reorders;
    std::vector<std::pair<std::size_t, double>> seeks;
    std::vector<std::pair<std::vector<std::string>, std::optional<std::size_t>>> drops;
    std::vector<std::string> other;  // every other report, as "handler index"
};

struct ListWindowProps {
    state::AppStore* store;
    Probe* probe;
    bool operator==(const ListWindowProps&) const = default;
};

std::string cue_id(std::size_t index) { return fmt::format("cue-{}", index); }

std::vector<Group> show_groups() {
    return {{"strings", "Strings", 1}, {"brass", "Brass", 3}, {"sfx", "Sound effects", 5}};
}

std::vector<Cue> generated_cues() {
    static const char* const names[] = {"House lights to half", "Overture",
                                        "Thunder roll, long and low under the dialogue", "Doorbell", "Rain bed",
                                        "Scene change", "Bows"};
    static const char* const groups[] = {"strings", "", "brass", "", "sfx", "", ""};
    std::vector<Cue> cues(cue_count);
    for (std::size_t i = 0; i < cue_count; ++i) {
        Cue& cue = cues[i];
        cue.id = cue_id(i);
        cue.name = fmt::format("{} {}", names[i % 7], i + 1);
        cue.number = static_cast<std::uint32_t>(i + 1);
        cue.group = groups[i % 7];
        cue.pinned = i % 13 == 6;
        cue.finished = i % 17 == 1;
    }
    return cues;
}

// The main window's cue list over the store, with handlers that only record.
reactive::Element list_window(const ListWindowProps& props) {
    state::AppStore& store = *props.store;
    Probe* probe = props.probe;
    reactive::use_hook([&store] {
        reactive::provide_context(shared_ui::components::TooltipStore());
        reactive::provide_context(shared_ui::RowPlaybackHandle{std::make_shared<state::EngineRowPlayback>(store)});
        reactive::provide_context(tolvane::ui::components::rows::DeskRowsContext{&store});
        return 0;
    });
    auto mounted = reactive::use_event_handler([probe](reactive::Event&) { probe->mounted = true; });
    auto other = [probe](const char* name) {
        return [probe, name](std::size_t index) { probe->other.push_back(fmt::format("{} {}", name, index)); };
    };

    std::vector<GroupEntry> groups;
    for (const Group& group : store.peek().project.groups) groups.push_back({group.id, group.name, group.color});
    CueListProps<CueRows> list{
        .items = store.cues(),
        .only_index = std::nullopt,
        .selection = {0, 3, 4},
        .selected = 0,
        .groups = std::move(groups),
        .hidden = {},
        .filter_text = {},
        .on_row_click = reactive::use_callback<std::size_t, bool>(
            [probe](std::size_t index, bool additive) { probe->clicks.emplace_back(index, additive); }),
        .on_remove = reactive::use_callback<std::size_t>(other("remove")),
        .on_play_toggle = reactive::use_callback<std::size_t>(other("play")),
        .on_file_drop = reactive::use_callback<std::vector<std::string>, std::optional<std::size_t>>(
            [probe](std::vector<std::string> paths, std::optional<std::size_t> index) {
                probe->drops.emplace_back(std::move(paths), index);
            }),
        .on_edit = reactive::use_callback<std::size_t>(other("edit")),
        .on_reorder = reactive::use_callback<std::size_t, std::size_t>(
            [probe](std::size_t source, std::size_t target) { probe->reorders.emplace_back(source, target); }),
        .on_seek = reactive::use_callback<std::size_t, double>(
            [probe](std::size_t index, double fraction) { probe->seeks.emplace_back(index, fraction); }),
        .on_copy = reactive::use_callback<std::size_t>(other("copy")),
        .on_paste = reactive::use_callback<std::optional<std::size_t>>([probe](std::optional<std::size_t> index) {
            probe->other.push_back(fmt::format("paste {}", index ? std::to_string(*index) : "none"));
        }),
        .on_set_group = reactive::use_callback<std::size_t, std::string>([probe](std::size_t index, std::string group) {
            probe->other.push_back(fmt::format("group {} {}", index, group));
        }),
        .on_preview = {},  // a cue list previews nothing
        .seekable = true,
        .has_menu = true,
        .list_kind = ListKind::Main,
    };

    auto root = reactive::el("div");
    root.attr("id", "list-window")
        .attr("style", "position:absolute;inset:0;display:flex;flex-direction:column;padding:var(--padding)");
    root.on("mounted", mounted);
    root.child(reactive::component(&shared_ui::components::cue_list<CueRows>, std::move(list)))
        .child(reactive::component(shared_ui::components::global_tooltip, shared_ui::components::GlobalTooltipProps{}));
    return reactive::Element(root.build());
}

// ---- outside programs, run without blocking the window's loop --------------------------------



runtime::Task<void> screenshot(const std::string& window, const std::string& name) {
    EXPECT_TRUE(co_await webview_shell::testing::screenshot(window, name, "TOLVANE_LIST_SCREENSHOTS")) << "no screenshot /tmp/" << name;
}

// ---- page queries -------------------------------------------------------------------------------

using webview_shell::DesktopHandle;
using webview_shell::testing::wait_until;
using webview_shell::testing::inside_window_script;
using webview_shell::testing::pointer_to;
using webview_shell::testing::run_program;

using page_waits::ask_json;
using page_waits::ask_until;
using page_waits::two_frames;

// The list as the page holds it. `rows` are the record rows of the scrolled window in the scroll
// element (not the ghost), `other_rows` those of the selected row's window when the list renders
// it apart (a spacer between the two), `cue_rows` every ".cue-row" of the page; `shown` is the row
// the page shows at the middle of the row slot one below the top of the viewport (slot
// floor(scrollTop / 53) + 1), to check that the rendered rows stand where the scroll position puts them.
constexpr const char* list_state_script = R"js(
const s = document.getElementById('cue-list-scroll');
if (!s) return null;
const r = s.getBoundingClientRect();
const probe = s.querySelector('.cue-list-probe');
const slot = Math.floor(s.scrollTop / 53) + 1;
const at = document.elementFromPoint(r.left + r.width / 2, r.top + 1 + slot * 53 + 25 - s.scrollTop);
const shown = at && at.closest('.cue-row');
const runs = [[]];
for (const e of s.children) {
  if (e.classList.contains('cue-list-spacer') && runs[runs.length - 1].length > 0) runs.push([]);
  else if (e.classList.contains('cue-row') && !e.classList.contains('ghost')) runs[runs.length - 1].push(e);
}
const rows = runs.find(run => run.includes(shown)) || runs[0];
const all = runs.reduce((n, run) => n + run.length, 0);
return {scroll_top: s.scrollTop, client_height: s.clientHeight, rows: rows.length, other_rows: all - rows.length,
        cue_rows: document.querySelectorAll('.cue-row').length,
        headers: document.querySelectorAll('.cue-list-header > .cue-row').length,
        first: rows.length ? rows[0].id : '', last: rows.length ? rows[rows.length - 1].id : '',
        pitch: rows.length > 1 ? rows[1].offsetTop - rows[0].offsetTop : 0,
        slot, shown: shown ? shown.id : '', dragging: s.classList.contains('dragging'),
        selected: (s.querySelector('.cue-row.selected') || {}).id || '',
        left: r.left, top: r.top, right: r.right, bottom: r.bottom,
        content_width: probe ? probe.getBoundingClientRect().width : 0};
)js";

struct ListState {
    double scroll_top = 0;
    double client_height = 0;
    std::size_t rows = 0;
    std::size_t other_rows = 0;
    std::size_t cue_rows = 0;
    std::size_t headers = 0;
    std::string first, last, shown, selected;
    long pitch = 0;
    std::size_t slot = 0;
    bool dragging = false;
    double left = 0, top = 0, right = 0, bottom = 0, content_width = 0;
    std::string text;  // the page's answer, for failure messages

    static std::optional<ListState> of(const json& v) {
        if (!v.is_object()) return std::nullopt;
        ListState s;
        s.scroll_top = v.value("scroll_top", 0.0);
        s.client_height = v.value("client_height", 0.0);
        s.rows = v.value("rows", 0u);
        s.other_rows = v.value("other_rows", 0u);
        s.cue_rows = v.value("cue_rows", 0u);
        s.headers = v.value("headers", 0u);
        s.first = v.value("first", "");
        s.last = v.value("last", "");
        s.shown = v.value("shown", "");
        s.selected = v.value("selected", "");
        s.pitch = std::lround(v.value("pitch", 0.0));
        s.slot = v.value("slot", 0u);
        s.dragging = v.value("dragging", false);
        s.left = v.value("left", 0.0);
        s.top = v.value("top", 0.0);
        s.right = v.value("right", 0.0);
        s.bottom = v.value("bottom", 0.0);
        s.content_width = v.value("content_width", 0.0);
        s.text = v.dump();
        return s;
    }

    // The most rows the list may hold for this viewport: the visible rows, the overscan above and
    // below, and the ten rows of slack that keep the window still between steps.
    std::size_t span() const { return static_cast<std::size_t>(std::ceil(client_height / pitch)) + 2 * overscan + 10; }

    // The first record the list renders at this scroll position.
    std::size_t expected_first() const {
        std::size_t start = static_cast<std::size_t>(scroll_top / pitch);
        start = start < overscan ? 0 : (start - overscan) / 10 * 10;
        return std::min(start, cue_count - span());
    }

    // Where the selected row's window meets the scrolled one, no spacer parts them and the page
    // reads the two as one run of rows: the scrolled window is then the part of the run this scroll
    // position asks for, and the rest is the selected row's, which must hold the selected row.
    ListState with_windows_apart() const {
        ListState s = *this;
        const auto index = [](const std::string& id) -> std::optional<std::size_t> {
            if (id.rfind("cue-", 0) != 0) return std::nullopt;
            return static_cast<std::size_t>(std::stoul(id.substr(4)));
        };
        const std::size_t start = expected_first(), n = span();
        const auto a = index(first), b = index(last), chosen = index(selected);
        if (rows <= n || !a || !b || !chosen || *b - *a + 1 != rows) return s;
        if (start < *a || start + n - 1 > *b || *chosen < *a || *chosen > *b) return s;
        if (*chosen >= start && *chosen < start + n) return s;
        s.other_rows += rows - n;
        s.rows = n;
        s.first = cue_id(start);
        s.last = cue_id(start + n - 1);
        return s;
    }

    // Empty when the page shows the window of rows this scroll position asks for; else what differs.
    std::string window_problems() const { return with_windows_apart().problems_as_read(); }

    std::string problems_as_read() const {
        std::string problems;
        if (pitch != 53) problems += fmt::format(" pitch {};", pitch);
        if (headers != 1) problems += fmt::format(" {} header rows;", headers);
        if (rows != span()) problems += fmt::format(" {} rows for a span of {};", rows, span());
        if (other_rows > span()) problems += fmt::format(" {} rows beside the window;", other_rows);
        if (cue_rows > rows + other_rows + 1) problems += fmt::format(" {} .cue-row elements for {} rows;", cue_rows, rows);
        const std::size_t start = expected_first();
        if (first != cue_id(start)) problems += fmt::format(" first row {}, expected {};", first, cue_id(start));
        if (rows > 0 && last != cue_id(start + rows - 1)) problems += fmt::format(" last row {} after {} rows;", last, rows);
        if (shown != cue_id(slot)) problems += fmt::format(" slot {} shows '{}';", slot, shown);
        return problems;
    }
};

// Records the last 40 pointer events the page dispatches: type, the row under them, place, Ctrl.
constexpr const char* pointer_log_script = R"(
window._pointerLog = [];
if (!window._pointerLogging) {
  window._pointerLogging = true;
  for (const type of ['pointermove', 'pointerenter', 'mousedown', 'keydown'])
    document.addEventListener(type, (e) => {
      const r = e.target && e.target.closest ? e.target.closest('.cue-row') : null;
      window._pointerLog.push([type, r ? r.id : (e.target && e.target.id) || '', e.clientX, e.clientY, e.ctrlKey]);
      if (window._pointerLog.length > 40) window._pointerLog.shift();
    }, {capture: true, passive: true});
}
return null;)";

runtime::Task<std::optional<ListState>> list_state(DesktopHandle context) {
    co_return ListState::of(co_await ask_json(std::move(context), list_state_script));
}

// The rectangle of an element as [left, top, right, bottom], or null.
std::string rect_script(const std::string& selector) {
    return "const e = document.querySelector('" + selector +
           "'); if (!e) return null; const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];";
}

struct Rect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double cx() const { return (left + right) / 2; }
    double cy() const { return (top + bottom) / 2; }
};

runtime::Task<std::optional<Rect>> rect_of(DesktopHandle context, std::string selector) {
    const json v = co_await ask_json(std::move(context), rect_script(selector));
    if (!v.is_array() || v.size() != 4) co_return std::nullopt;
    co_return Rect{v[0].get<double>(), v[1].get<double>(), v[2].get<double>(), v[3].get<double>()};
}

std::string has_class_script(const std::string& selector, const std::string& name) {
    return "const e = document.querySelector('" + selector + "'); return !!e && e.classList.contains('" + name + "');";
}


// ---- the checks ---------------------------------------------------------------------------------

struct Driver {
    webview_shell::Shell& shell;
    state::AppStore& store;
    Probe& probe;
    DesktopHandle context;
    std::string window;
    int wheels_sent = 0;

    // Waits until the page shows the window of rows its scroll position asks for, at an offset of
    // at least `min_top`; the last state otherwise.
    runtime::Task<std::optional<ListState>> settled_window(double min_top, std::chrono::seconds limit = 30s) {
        const auto started = std::chrono::steady_clock::now();
        std::optional<ListState> state;
        while (std::chrono::steady_clock::now() - started < limit) {
            state = co_await list_state(context);
            if (state && state->scroll_top >= min_top && state->window_problems().empty()) break;
            co_await runtime::sleep(50ms);
        }
        co_return state;
    }

    runtime::Task<void> expect_window(double min_top, const std::string& what) {
        const auto started = std::chrono::steady_clock::now();
        auto state = co_await settled_window(min_top);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (!state) {
            ADD_FAILURE() << what << ": no list in the page";
            co_return;
        }
        EXPECT_GE(state->scroll_top, min_top) << what << ": " << state->text;
        EXPECT_EQ(state->window_problems(), "") << what << ": " << state->text;
        std::printf("%s: scrollTop %.0f, %zu rows from %s, span %zu (settled in %lld ms)\n", what.c_str(),
                    state->scroll_top, state->rows, state->first.c_str(), state->span(),
                    static_cast<long long>(waited.count()));
    }

    // Real wheel clicks over the list, 20 a round, until it has scrolled past `min_top`. The page
    // counts the wheel events it handled, so each round ends when the page has seen all of its
    // clicks and the scroll position no longer moves behind the test's back.
    runtime::Task<void> wheel_to(double min_top) {
        (void)co_await ask_json(context, "if (!window._listWheelCounting) { window._listWheelCounting = true; "
                                         "window._listWheels = 0; window.addEventListener('wheel', () => "
                                         "{ ++window._listWheels; }, {capture: true, passive: true}); } return null");
        auto state = co_await list_state(context);
        if (!state) co_return;
        (void)co_await run_program(pointer_to(window, (state->left + state->right) / 2, (state->top + state->bottom) / 2));
        for (int round = 0; round < 60 && state && state->scroll_top < min_top; ++round) {
            const double before = state->scroll_top;
            (void)co_await run_program("xdotool click --repeat 20 --delay 15 5");
            wheels_sent += 20;
            const json seen = co_await ask_until(context, "return window._listWheels",
                                                 [&](const json& v) { return v.is_number() && v.get<int>() >= wheels_sent; });
            if (!seen.is_number() || seen.get<int>() < wheels_sent) {
                ADD_FAILURE() << "the page saw " << seen.dump() << " of " << wheels_sent << " wheel clicks";
                co_return;
            }
            state = co_await list_state(context);
            if (!state || state->scroll_top <= before) {
                ADD_FAILURE() << "20 wheel clicks did not scroll the list from " << before;
                co_return;
            }
        }
    }

    // Row 2's handle pressed, moved over rows 3, 4 and 5 and released.
    runtime::Task<void> drag_by_the_handle() {
        auto handle = co_await rect_of(context, "#cue-2 .touch-drag");
        auto row2 = co_await rect_of(context, "#cue-2");
        if (!handle || !row2) {
            ADD_FAILURE() << "no handle on row 2";
            co_return;
        }
        (void)co_await run_program(pointer_to(window, handle->cx(), handle->cy()) + " && xdotool mousedown 1");
        EXPECT_EQ(co_await ask_until(context, has_class_script("#cue-list-scroll", "dragging"),
                                     [](const json& v) { return v == true; }),
                  json(true))
            << "the press on the handle started no drag";
        for (int target = 3; target <= 5; ++target) {
            (void)co_await run_program(pointer_to(window, row2->cx(), row2->cy() + (target - 2) * pitch));
            EXPECT_EQ(co_await ask_until(context, has_class_script("#" + cue_id(target), "shift-up"),
                                         [](const json& v) { return v == true; }),
                      json(true))
                << "row " << target << " did not make room";
        }
        EXPECT_EQ(co_await ask_json(context, "return document.querySelectorAll('.cue-row.ghost').length"), json(1));
        co_await two_frames(context);
        co_await screenshot(window, "cue-list-drag.png");
        (void)co_await run_program("xdotool mouseup 1");
        EXPECT_TRUE(co_await wait_until([&] { return !probe.reorders.empty(); }, 20s)) << "no reorder reported";
        EXPECT_EQ(probe.reorders, (std::vector<std::pair<std::size_t, std::size_t>>{{2, 5}}));
        EXPECT_EQ(co_await ask_until(context, has_class_script("#cue-list-scroll", "dragging"),
                                     [](const json& v) { return v == false; }),
                  json(false));
        EXPECT_TRUE(probe.clicks.empty()) << "the drag's release reported a click on row " << probe.clicks.front().first;
    }

    // A cue of the window plays: its row's fill grows with the wall clock.
    runtime::Task<std::size_t> playing_row(std::size_t index) {
        const std::int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count();
        store.field(&GlobalStore::live_playback, StoreField::live_playback).update([&](playback::LivePlayback& live) {
            playback::LiveCue& cue = live.live_cues[cue_id(index)];
            cue.started_at_ms = now_ms - 6'000;
            cue.length = core::Duration::from_secs(60);
            cue.elapsed = core::Duration::from_secs(6);
            cue.remaining = core::Duration::from_secs(54);
        });
        // A row that shows its waveform widens the waveform's clip and shows the edge beside it (the
        // played part ends where the edge's clip path cuts it); one without a waveform writes its
        // own "--fill".
        const std::string fill = "const e = document.getElementById('" + cue_id(index) +
                                 "'); if (!e || !e.classList.contains('playing')) return null; "
                                 "const edge = e.querySelector(':scope > .row-wave-edge'); "
                                 "const cut = edge && /inset\\(\\S+ ([\\d.]+)px/.exec(edge.style.clipPath); "
                                 "if (edge) return (parseFloat(edge.style.left) + parseFloat(edge.style.width) - (cut ? parseFloat(cut[1]) : 0)) / e.clientWidth; "
                                 "const clip = e.querySelector(':scope > .row-wave-clip'); "
                                 "return clip ? parseFloat(clip.style.width) / 100 : parseFloat(e.style.getPropertyValue('--fill'));";
        const json first = co_await ask_until(context, fill, [](const json& v) { return v.is_number() && v.get<double>() > 0; });
        EXPECT_TRUE(first.is_number()) << "the row never played: " << first.dump();
        if (first.is_number()) {
            EXPECT_GT(first.get<double>(), 0.09);  // 6 s of 60 s had passed at the anchor
            EXPECT_LT(first.get<double>(), 0.5);
            const json later = co_await ask_until(context, fill, [&](const json& v) {
                return v.is_number() && v.get<double>() > first.get<double>();
            });
            EXPECT_TRUE(later.is_number() && later.get<double>() > first.get<double>())
                << "--fill stayed at " << first.get<double>() << ": " << later.dump();
        }
        co_return index;
    }

    // The list's state once its scroll position has held for two frames in a row.
    runtime::Task<std::optional<ListState>> settled_list_state() {
        auto state = co_await list_state(context);
        for (int tries = 0; tries < 200 && state; ++tries) {
            co_await two_frames(context);
            auto again = co_await list_state(context);
            if (!again || again->scroll_top == state->scroll_top) co_return again;
            state = std::move(again);
        }
        co_return state;
    }

    // The page's record of pointer events (target row, place, Ctrl) since pointer_log_script ran,
    // the element under (x, y) now and the list's scroll position.
    runtime::Task<std::string> pointer_report(double x, double y) {
        const json v = co_await ask_json(
            context, fmt::format("const e = document.elementFromPoint({}, {}); const r = e && e.closest('.cue-row'); "
                                 "return {{log: window._pointerLog || [], under: e ? e.tagName + '.' + e.className : null, "
                                 "row: r ? r.id : null, scroll: document.getElementById('cue-list-scroll').scrollTop}};",
                                 x, y));
        co_return v.dump();
    }

    // Ctrl held: hovering the playing row shows the seek bar under the pointer; a click reports it.
    runtime::Task<void> seek_on(std::size_t index) {
        const std::string row = "#" + cue_id(index);
        // What the page saw of the pointer, for the failure messages below.
        (void)co_await ask_json(context, pointer_log_script);
        (void)co_await run_program("xdotool windowfocus --sync " + window + " && xdotool keydown ctrl");
        EXPECT_EQ(co_await ask_until(context, has_class_script(row, "seek-ready"), [](const json& v) { return v == true; }),
                  json(true))
            << "Ctrl did not arm seeking";
        // The row is measured where it rests: a wheel scroll's smooth animation can still be moving
        // the list on a loaded machine, and a pointer sent to where the row was finds another one.
        auto state = co_await settled_list_state();
        auto rect = co_await rect_of(context, row);
        if (!state || !rect) {
            ADD_FAILURE() << "no row " << index << " to seek";
            co_return;
        }
        const double x = state->left + std::round(state->content_width * 0.3);
        (void)co_await run_program(pointer_to(window, x, rect->cy()));
        const double expected = (std::lround(x) - state->left) / state->content_width;
        const json bar = co_await ask_until(context,
                                            "const b = document.querySelector('" + row +
                                                " .seek-time-bar'); return b ? parseFloat(b.style.left) : null;",
                                            [](const json& v) { return v.is_number(); });
        EXPECT_TRUE(bar.is_number()) << "no seek bar on the hovered row " << row << " (pointer at " << x << ", "
                                     << rect->cy() << "): " << co_await pointer_report(x, rect->cy());
        if (bar.is_number()) {
            EXPECT_NEAR(bar.get<double>(), expected * 100, 0.5);
        }
        co_await two_frames(context);
        co_await screenshot(window, "cue-list-seek.png");
        (void)co_await run_program("xdotool mousedown 1");
        EXPECT_EQ(co_await ask_until(context, has_class_script(row, "seeking"), [](const json& v) { return v == true; }),
                  json(true))
            << "the press started no seek: " << co_await pointer_report(x, rect->cy());
        (void)co_await run_program("xdotool mouseup 1");
        EXPECT_TRUE(co_await wait_until([&] { return !probe.seeks.empty(); }, 20s)) << "no seek reported";
        if (!probe.seeks.empty()) {
            EXPECT_EQ(probe.seeks.front().first, index);
            EXPECT_NEAR(probe.seeks.front().second, expected, 0.005);
            EXPECT_EQ(probe.seeks.size(), 1u);
        }
        (void)co_await run_program("xdotool keyup ctrl");
        EXPECT_EQ(co_await ask_until(context, has_class_script(row, "seek-ready"), [](const json& v) { return v == false; }),
                  json(false))
            << "seeking stayed armed after Ctrl went up";
    }

    // Files from the desktop: the shell knows the drag's paths (GTK's drag data, here set through
    // the window context's drop-path state) and the page's drag events carry only the file names;
    // the drop reports the full paths and the record under the marker.
    runtime::Task<void> file_drop(std::size_t index) {
        const std::string folder = "/tmp/tolvane-list-window-drop";
        const std::vector<std::string> paths{folder + "/first take.wav", folder + "/second.wav"};
        context->drop_paths().set(paths);
        (void)co_await ask_json(context, R"js(
const s = document.getElementById('cue-list-scroll');
const row = document.getElementById(')js" + cue_id(index) + R"js(');
const r = row.getBoundingClientRect();
const transfer = new DataTransfer();
transfer.items.add(new File(['a'], 'first take.wav', {type: 'audio/wav'}));
transfer.items.add(new File(['b'], 'second.wav', {type: 'audio/wav'}));
window._listDrag = name => row.dispatchEvent(new DragEvent(name, {bubbles: true, cancelable: true,
    clientX: r.left + r.width / 2, clientY: r.top + 10, dataTransfer: transfer}));
window._listDrag('dragenter');
window._listDrag('dragover');
return null;)js");
        const json marker = co_await ask_until(context,
                                               "const m = document.querySelector('#cue-list-scroll > .cue-list-drop-marker'); "
                                               "return m && document.getElementById('cue-list-scroll').classList.contains('file-drag') "
                                               "? m.getAttribute('style') : null;",
                                               [&](const json& v) { return v == fmt::format("--slot: {};", index); });
        EXPECT_EQ(marker, json(fmt::format("--slot: {};", index))) << "the drop marker is not at the row";
        co_await two_frames(context);
        co_await screenshot(window, "cue-list-file-drag.png");
        (void)co_await ask_json(context, "window._listDrag('drop'); delete window._listDrag; return null;");
        EXPECT_TRUE(co_await wait_until([&] { return !probe.drops.empty(); }, 20s)) << "no drop reported";
        if (!probe.drops.empty()) {
            EXPECT_EQ(probe.drops.front().first, paths);
            EXPECT_EQ(probe.drops.front().second, std::optional<std::size_t>(index));
        }
        EXPECT_EQ(co_await ask_until(context, "return !document.querySelector('.cue-list-drop-marker')",
                                     [](const json& v) { return v == true; }),
                  json(true))
            << "the drop marker stayed";
    }

    // Where a row's menu overlay reaches: "row" when within its row, "window" when over the whole
    // window. Closed, the row holds it (each row in view is painted within its own box when the
    // list scrolls); open, it lies over the window to catch the click that closes the menu.
    static std::string overlay_reach_script(const std::string& id) {
        return "const row = document.getElementById('" + id + "'); const o = row && row.querySelector('.context-menu-overlay');"
               "if (!o) return null; const a = o.getBoundingClientRect(), r = row.getBoundingClientRect();"
               "if (a.width <= r.width + 0.5 && a.height <= r.height + 0.5) return 'row';"
               "return a.left <= 0 && a.top <= 0 && a.right >= innerWidth && a.bottom >= innerHeight ? 'window' : 'other';";
    }

    // A right click on the lowest whole row, at its right end: the menu would leave the window
    // to the right and below if it opened at the pointer.
    runtime::Task<void> row_menu_inside() {
        const json lowest = co_await ask_json(context, R"js(
const s = document.getElementById('cue-list-scroll');
const bottom = s.getBoundingClientRect().bottom;
const rows = [...s.children].filter(e => e.classList.contains('cue-row') && !e.classList.contains('ghost')
    && e.getBoundingClientRect().bottom <= bottom - 2);
const r = rows[rows.length - 1].getBoundingClientRect();
return [rows[rows.length - 1].id, r.right - 20, r.top + r.height / 2];)js");
        if (!lowest.is_array()) {
            ADD_FAILURE() << "no row for the menu";
            co_return;
        }
        const std::string id = lowest[0].get<std::string>();
        EXPECT_EQ(co_await ask_json(context, overlay_reach_script(id)), json("row"))
            << "the closed menu's overlay of " << id << " reaches past its row";
        (void)co_await run_program(pointer_to(window, lowest[1].get<double>(), lowest[2].get<double>()) + " && xdotool click 3");
        const std::string menu = "#" + id + " .context-menu-popup";
        EXPECT_EQ(co_await ask_until(context, inside_window_script(menu), [](const json& v) { return v == "inside"; }),
                  json("inside"))
            << "the menu of " << id;
        EXPECT_EQ(co_await ask_json(context, overlay_reach_script(id)), json("window"))
            << "the open menu's overlay of " << id << " does not cover the window";
        // The open menu is not cut to its row: its middle takes the pointer.
        EXPECT_EQ(co_await ask_json(context, "const m = document.querySelector('" + menu + "'); const r = m.getBoundingClientRect();"
                                             "return m.contains(document.elementFromPoint(r.left + r.width / 2, r.bottom - 4));"),
                  json(true))
            << "the open menu of " << id << " is cut to its row";
        const json entries = co_await ask_json(
            context, "return [...document.querySelectorAll('" + menu + " .context-menu-item')].map(e => e.textContent.trim())");
        EXPECT_TRUE(entries.is_array() && entries.size() >= 2 && entries[0] == "Copy" && entries[1] == "Paste")
            << entries.dump();
    }

    // The selected row's name scrolls only while it is wider than its cell: as the name grows
    // past the cell and shrinks again, and as the cell narrows with its row and widens again.
    runtime::Task<void> marquee_only_when_overflowing() {
        const std::string animations =
            "const t = document.querySelector('#cue-0 > .label.marquee > .marquee-text'); "
            "return t ? t.getAnimations().filter(a => a.playState === 'running').length : null;";
        auto expect_running = [&](int running, const char* what) -> runtime::Task<void> {
            co_await two_frames(context);
            const json seen = co_await ask_until(context, animations, [&](const json& v) { return v == running; });
            EXPECT_EQ(seen, json(running)) << what;
        };
        // The name moves by whole device pixels only, each interval of its slide a steps() one
        // (so the engine wakes at the next step, not every frame), and never more than a device
        // pixel off the sheet's path: a rest, the slide eased in and out, a rest at the far end,
        // the slide back. Sampled on the paused slide, which then runs on.
        const std::string stepped = R"js(
const t = document.querySelector('#cue-0 > .label.marquee > .marquee-text');
const a = t && t.getAnimations().find(a => a.animationName === 'cue-name-marquee');
if (!a) return null;
const cell = t.parentElement, c = getComputedStyle(cell);
const over = t.offsetWidth - cell.clientWidth + parseFloat(c.paddingLeft) + parseFloat(c.paddingRight);
const duration = a.effect.getComputedTiming().duration;
const frames = a.effect.getKeyframes();
const smooth = frames.slice(0, -1).filter(f => !f.easing.startsWith('steps('));
if (smooth.length) return 'an interval eased ' + smooth[0].easing + ' at ' + smooth[0].computedOffset;
const probe = document.body.appendChild(document.createElement('div'));
const end = 'translateX(' + -over + 'px)';
const path = probe.animate([{ offset: 0, transform: 'none' }, { offset: 0.075, transform: 'none', easing: 'ease-in-out' },
    { offset: 0.425, transform: end }, { offset: 0.575, transform: end, easing: 'ease-in-out' },
    { offset: 0.925, transform: 'none' }, { offset: 1, transform: 'none' }], duration);
const x = (animation, element, time) => {
    animation.currentTime = time;
    return new DOMMatrix(getComputedStyle(element).transform).m41 * devicePixelRatio;
};
a.pause();
path.pause();
let fault = 'ok';
for (let i = 0; i <= 2000 && fault === 'ok'; ++i) {
    const time = duration * i / 2000, at = x(a, t, time), on = x(path, probe, time);
    if (Math.abs(at - Math.round(at)) > 0.01) fault = 'at ' + at + ' device pixels ' + time + ' ms in';
    else if (Math.abs(at - on) > 1) fault = 'at ' + at + ' device pixels ' + time + ' ms in, the path at ' + on;
}
probe.remove();
a.play();
return fault;)js";
        auto expect_stepped = [&](const char* what) -> runtime::Task<void> {
            const json fault = co_await ask_json(context, stepped);
            EXPECT_EQ(fault, json("ok")) << what;
        };
        auto rename = [&](std::string name) {
            store.cues().at(0).update([&](Cue& cue) { cue.name = name; });
        };
        const std::string short_name = store.peek().project.cues[0].name;
        co_await expect_running(0, "a selected name that fits scrolls");
        std::string long_name;
        for (int i = 0; i < 12; ++i) long_name += "Thunder roll, long and low under the dialogue ";
        rename(long_name);
        co_await expect_running(1, "a selected name wider than its cell does not scroll");
        co_await expect_stepped("a long name");
        rename(short_name);
        co_await expect_running(0, "a name that fits again keeps scrolling");
        (void)co_await ask_json(context, "document.getElementById('cue-0').style.maxWidth = '360px'; return null");
        co_await expect_running(1, "the name in a cell narrowed with its row does not scroll");
        co_await expect_stepped("a name a little wider than its cell");
        (void)co_await ask_json(context, "document.getElementById('cue-0').style.maxWidth = ''; return null");
        co_await expect_running(0, "the name in a cell widened again keeps scrolling");
    }

    // A change of interface size changes the rows' pitch: with the selected row (cue 0) out of
    // view, the row at the top of the view stays there (`edge` "first"), or at the end of the list
    // the last row stays at the bottom ("last"), in each size and back, and the rendered rows
    // cover the view.
    runtime::Task<void> size_keeps_the_rows(std::string edge) {
        // The first and last rows whose middles are in view, where the view's top edge falls among
        // the rows (in rows from the list's start: the offset over the rows' pitch), and whether
        // the rows under the view's top and bottom edges are rendered record rows.
        const std::string rows_in_view = R"js(
const s = document.getElementById('cue-list-scroll');
const r = s.getBoundingClientRect();
const rows = [...s.children].filter(e => e.classList.contains('cue-row') && !e.classList.contains('ghost'));
const middle = (e) => { const b = e.getBoundingClientRect(); return (b.top + b.bottom) / 2; };
const inside = rows.filter(e => middle(e) >= r.top && middle(e) <= r.bottom);
const pitch = rows.length > 1 ? rows[1].getBoundingClientRect().top - rows[0].getBoundingClientRect().top : 0;
const row_at = (y) => { const e = document.elementFromPoint(r.left + r.width / 2, y); return e && e.closest('.cue-row'); };
return {first: inside.length ? inside[0].id : '', last: inside.length ? inside[inside.length - 1].id : '',
        top: pitch > 0 ? s.scrollTop / pitch : -1,
        covered: !!row_at(r.top + 4) && !!row_at(r.bottom - 4)};)js";
        // In the list, the top edge's place among the rows is kept to a twentieth of a row: the
        // page scrolls by whole pixels, so three changes of size can leave the offset a pixel from
        // where it began, which at a row's middle changes which row counts as the first in view
        // (scrolled to 12800 at the normal pitch of 53 px, row 241's middle is half a pixel above
        // the top). At the end of the list the last row stays the last in view.
        const bool at_top = edge == "first";
        auto holds = [at_top](const json& v, const json& was) {
            if (!v.value("covered", false)) return false;
            if (!at_top) return v.value("last", "") == was.value("last", "");
            return std::abs(v.value("top", -1.0) - was.value("top", -1.0)) <= 0.05;
        };
        auto state = co_await settled_list_state();
        const json before = co_await ask_json(context, rows_in_view);
        if (!state || before.value(edge, "") == "" || before.value("top", -1.0) < 0 || !before.value("covered", false)) {
            ADD_FAILURE() << "no " << edge << " row in the list's view: " << before.dump();
            co_return;
        }
        for (const auto& [name, cls] : {legibility::ui_sizes[2], legibility::ui_sizes[1], legibility::ui_sizes[0]}) {
            (void)co_await ask_json(context, legibility::size_script(cls));
            // One size at a time, as from the Settings window: the page has laid out and observed
            // the rows of each before the next.
            co_await two_frames(context);
            const json seen =
                co_await ask_until(context, rows_in_view, [&](const json& v) { return holds(v, before); });
            EXPECT_TRUE(holds(seen, before)) << "the " << edge << " row in the " << name << " size, scrolled to "
                                             << state->scroll_top << ": " << seen.dump() << ", before " << before.dump();
        }
    }

    runtime::Task<void> screenshots() {
        // The pointer off the rows, so the looks show no hover.
        (void)co_await run_program(pointer_to(window, window_width - 2, 2));
        for (const char* theme : {"light", "dark"}) {
            (void)co_await ask_json(context, fmt::format("document.body.className = '{}'; return null", theme));
            co_await two_frames(context);
            co_await legibility::expect_legible_in_every_size(context, "cue-list-" + std::string(theme));
            co_await screenshot(window, fmt::format("cue-list-{}.png", theme));
        }
    }

    runtime::Task<void> all();
};

runtime::Task<void> Driver::all() {
    // Nothing shows before the body names a theme.
    (void)co_await ask_json(context, "document.body.className = 'light'; return null");
    // At the top: rows 2 to 5 are there for the drag.
    co_await expect_window(0, "top of the list");
    co_await two_frames(context);
    co_await screenshot(window, "cue-list-top.png");
    co_await marquee_only_when_overflowing();
    co_await drag_by_the_handle();

    co_await wheel_to(2'000);
    co_await expect_window(2'000, "after wheel scrolling");
    co_await wheel_to(12'000);
    co_await expect_window(12'000, "after more wheel scrolling");

    auto state = co_await settled_list_state();
    if (!state) co_return;
    const std::size_t top = state->slot;  // the first whole row in view
    co_await seek_on(co_await playing_row(top + 2));
    co_await file_drop(top + 4);
    co_await row_menu_inside();
    co_await size_keeps_the_rows("first");
    co_await screenshots();

    // The end of the list (scrolled there by the page, not by 7,000 wheel clicks): the window
    // stops at the last record and the bottom spacer is empty.
    (void)co_await ask_json(context, "const s = document.getElementById('cue-list-scroll'); s.scrollTop = s.scrollHeight; return null");
    co_await expect_window((cue_count - 20) * pitch, "end of the list");
    EXPECT_EQ(co_await ask_json(context, "return document.querySelector('.cue-list-spacer.bottom').getAttribute('style')"),
              json("--rows: 0;"));
    co_await size_keeps_the_rows("last");
}

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store, Probe& probe) {
    Driver driver{shell, store, probe, shell.context(1), {}, 0};
    if (!co_await wait_until([&] { return probe.mounted; }, 60s)) {
        ADD_FAILURE() << "the list window never rendered";
        webview_shell::testing::shut_down(shell);
        co_return;
    }
    driver.window = co_await component_window::x_window(window_title);
    if (driver.window.empty()) {
        ADD_FAILURE() << "no list window on the display";
        webview_shell::testing::shut_down(shell);
        co_return;
    }
    (void)co_await run_program("xdotool windowfocus --sync " + driver.window);
    co_await driver.all();
    EXPECT_EQ(probe.other, std::vector<std::string>{});
    webview_shell::testing::shut_down(shell);
}

TEST(CueListWindow, TenThousandCuesWithRealInput) {
    // Never hang: a stuck page fails the test.
    watchdog::start(280);

    runtime::UiExecutor executor;
    GlobalStore initial;
    initial.project.groups = show_groups();
    initial.project.cues = generated_cues();
    state::AppStore store(std::move(initial), state::Services{});
    Probe probe;

    component_window::run(executor, reactive::component(list_window, ListWindowProps{&store, &probe}),
                          {window_title, "list-window", std::pair{window_width, window_height}},
                          [&](webview_shell::Shell& shell) { return drive(shell, store, probe); });
}

}  // namespace

}  // namespace cue_list_window_test
