// The Batch Edit Cues window on a private X display, opened by the menu's opener over a show of
// twelve cues in three groups with three of them multi-selected: its title and size, the pick
// list beside the form, the footer below both, the three picked rows marked; then the Cue tab.
// Photographed in both themes (/tmp/batch-edit-{tracks,cue}-{light,dark}.png, and into
// $TOLVANE_E2E_SCREENSHOTS when set). Escape closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "support/window_harness.hpp"
#include "ui/windows/batch_edit/batch_edit_window.hpp"

namespace batch_edit_window_test {

namespace {

using namespace window_harness;

// A theatre show: pre-show music, the acts' cues, the bows; a few analysed audio files so the
// list shows their lengths.
void load_show(state::AppStore& store) {
    // One line of the show. An empty group leaves the cue outside the three groups, and seconds is
    // turned into a frame count further down.
    struct Row {
        const char* name;
        const char* group;
        double seconds;
    };
    // The order matters: a row's place gives its cue number and id, and the selection written at
    // the end picks by position. Adding or moving rows changes the counts, names and summary that
    // drive expects.
    const Row rows[] = {
        {"House music", "g-pre", 1200}, {"Preshow announcement", "g-pre", 42.5}, {"Walk-in sting", "g-pre", 6},
        {"Act 1 opening", "g-act", 185}, {"Storm ambience", "g-act", 300}, {"Thunder 1", "g-act", 4.2},
        {"Thunder 2", "g-act", 5.1}, {"Door slam", "g-act", 1.3}, {"Interval music", "", 900},
        {"Act 2 opening", "g-act", 210}, {"Bows", "g-bows", 95}, {"Exit music", "g-bows", 600},
    };
    std::vector<engine::Cue> cues;
    // Numbers start at 1 while positions in the vector start at 0, so cue-5 sits at index 4.
    std::uint32_t number = 1;
    for (const Row& r : rows) {
        engine::Cue c;
        c.id = fmt::format("cue-{}", number);
        c.name = r.name;
        // The increment has to come after the id is formatted, so that cue-1 also carries number
        // 1.
        c.number = number++;
        c.group = r.group;
        engine::Track t;
        // Built from the cue's id, which keeps track ids distinct across the show.
        t.id = c.id + "-audio";
        t.name = r.name;
        engine::AudioTrack audio;
        audio.path = fmt::format("/shows/tempest/audio/{}.wav", r.name);
        // Must match the id of an output added to the project below.
        audio.output = "o-main";
        engine::SourceInfo info;
        info.samplerate = 48000;
        // Length in frames at the 48000 rate set above, with any fraction cut off: 42.5 seconds
        // gives 2040000 frames.
        info.frames = static_cast<std::uint64_t>(r.seconds * 48000);
        info.loudness = -20;
        audio.sourceinfo = info;
        t.kind = audio;
        c.tracks.push_back(std::move(t));
        cues.push_back(std::move(c));
    }
    // The cues, their groups and their outputs go in as one update, so the ids that refer to each
    // other arrive together. The local vector is moved from here and must not be used afterwards.
    store.project().update([&](engine::project::Project& p) {
        p.cues = std::move(cues);
        // The first field of each entry is the id that the rows name as their group.
        p.groups = {{"g-pre", "Preshow", 0}, {"g-act", "Acts", 1}, {"g-bows", "Bows", 2}};
        engine::Output main, mon;
        main.id = "o-main";
        main.name = "Main L/R";
        mon.id = "o-mon";
        mon.name = "Stage monitors";
        p.outputs = {main, mon};
    });
    // These are zero-based positions, not cue numbers: 4, 5 and 6 are Storm ambience, Thunder 1
    // and Thunder 2, the names drive expects to find marked.
    store.multi_selection().write({4, 5, 6});
}

// Answers null until the list, form and footer all exist, so the caller can poll it while the page
// is still rendering. Each rectangle is left, top, width, height, which is why the checks read
// index 1 for a top edge and index 3 for a height.
constexpr const char* layout_script = R"js(
const rect = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
const list = document.querySelector('.import-columns > :first-child');
const form = document.querySelector('.form-grid');
const footer = document.querySelector('.bottom-bar');
if (!list || !form || !footer) return null;
const labels = [...form.querySelectorAll(':scope > .label, :scope > div > .label')].map(e => e.textContent);
return {inner: [window.innerWidth, window.innerHeight], list: rect(list), form: rect(form), footer: rect(footer),
        rows: document.querySelectorAll('.cue-row').length,
        picked: [...document.querySelectorAll('.cue-row.multi-selected .nowrap-elipsis')].map(e => e.textContent),
        summary: document.querySelector('.footer-summary')?.textContent,
        apply: document.querySelector('.alert-button-submit button')?.textContent, labels};
)js";

// Runs the steps in sequence on one window: open, measure, photograph the first tab, switch tab,
// photograph again, close. Each step relies on the page state the previous one left.
runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    const auto desk = co_await window_harness::desk(shell);
    co_await tolvane::ui::windows::main::open_menu_window(tolvane::ui::windows::main::SecondaryWindow::batch_edit,
                                                          &store, desk.windows,
                                                          tolvane::ui::windows::batch_edit::batch_edit_window_root);
    // Read only after the opener has finished, since the opener is what puts the window in the
    // store.
    const auto handle = store.peek().batch_edit_window.lock();
    auto window = co_await window_harness::shown(shell, handle, 30s);
    if (!window) co_return;
    EXPECT_EQ(window->webview().title(), "Tolvane - Batch Edit Cues");
    // Existence is not enough: the twelve rows must be there and the form must have a height, or
    // the rectangles would be measured before layout. The object test comes first because a null
    // answer has no fields to read.
    const json g = co_await ask_until(window, layout_script, [](const json& v) {
        return v.is_object() && v["rows"].get<int>() >= 12 && v["form"][3].get<double>() > 0;
    });
    EXPECT_TRUE(g.is_object()) << g.dump();
    // Without the object the lookups below have nothing to read, so the run is stopped here.
    if (!g.is_object()) {
        window_harness::stop(shell, window);
        co_return;
    }
    // The desk is 1280 x 800: 80 % of it is over the floor of 900 x 600.
    EXPECT_EQ(g["inner"], json::parse("[1024, 640]"));
    EXPECT_EQ(g["summary"], "3 of 12 cues selected");
    EXPECT_EQ(g["apply"], "Apply to 3 cues");
    EXPECT_EQ(g["picked"], json::parse(R"(["Storm ambience","Thunder 1","Thunder 2"])"));
    // The form's left edge must reach the list's right edge, left plus width, give or take one
    // pixel for rounding.
    EXPECT_GT(g["form"][0].get<double>(), g["list"][0].get<double>() + g["list"][2].get<double>() - 1)
        << "the form beside the pick list " << g.dump();
    EXPECT_GT(g["footer"][1].get<double>(), g["form"][1].get<double>()) << "the footer below the columns";
    // The window is 640 high, so 641 allows one pixel of rounding at the bottom edge.
    EXPECT_LE(g["footer"][1].get<double>() + g["footer"][3].get<double>(), 641.0) << "the footer inside the window";
    // Seven settings in page order. Two get a value below, which leaves the five unset ones that
    // the next wait counts.
    EXPECT_EQ(g["labels"], json::parse(R"(["Trigger","Delay","Output","Click Output","Volume","Fade In","Fade Out"])"));

    const std::string x_window = co_await window_harness::x_window("Batch Edit Cues");
    // A value in two rows, so the photographs show both states.
    (void)co_await ask_json(window, "[...document.querySelectorAll('.form-grid button')].filter(b => b.textContent === "
                                    "\"Don't change\").slice(0, 2).forEach(b => b.click()); return null");
    (void)co_await ask_until(window, "return document.querySelectorAll('.form-grid .unset').length",
                             [](const json& v) { return v == 5; });
    co_await window_harness::photograph_themes(window, x_window, "batch-edit-tracks-");
    (void)co_await ask_json(window, "[...document.querySelectorAll('.tab-btn')].find(b => b.textContent === "
                                    "'Cue').click(); return null");
    // The click returns before the new tab has rendered, so wait for its 14 labels in place of the
    // seven before photographing.
    const json cue = co_await ask_until(window, "return document.querySelector('.form-grid').querySelectorAll(':scope > .label, :scope > div > .label').length",
                                        [](const json& v) { return v == 14; });
    EXPECT_EQ(cue, 14);
    co_await window_harness::photograph_themes(window, x_window, "batch-edit-cue-");

    // Escape closes the window once its key bridge listens.
    (void)co_await ask_until(window, "return Object.keys(window).some(k => k.endsWith('_keydown'))",
                             [](const json& v) { return v == true; });
    (void)co_await ask_json(window, "window.dispatchEvent(new KeyboardEvent('keydown', {code: 'Escape'})); return null");
    // Lets go of the window before waiting for it to disappear. Nothing after this may use it, so
    // the final stop takes the shell alone.
    window.reset();
    // One window remains because the desk was opened first and stays, so the count falls from two
    // to one.
    EXPECT_TRUE(co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; }, 10s))
        << "Escape did not close it";
    window_harness::stop(shell);
}

TEST(BatchEditWindow, OpensOverTheMultiSelectionWithTheListBesideTheFormAndClosesOnEscape) {
    // Started first so that it covers the setup as well as the run.
    watchdog::start(150);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    load_show(store);
    // The 1280 by 800 desk is what the expected inner size of 1024 by 640 is worked out from, so
    // the two change together.
    EXPECT_EQ(window_harness::run(store, "tolvane-batch-edit-window", {1280, 800}, drive), 0);
}

}  // namespace

}  // namespace batch_edit_window_test
