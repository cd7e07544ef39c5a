// The row component on the TestRenderer: its element structure per row and list kind, the fill and
// seek attributes, the waveform latch, the pointer handlers and the row and group menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "row_harness.hpp"

using namespace shared_ui;
using namespace shared_ui::components;
using namespace shared_ui::testing;

namespace {

using CueRow = RowHarness<FixtureRows>;
using Strings = std::vector<std::string>;

std::vector<FixtureRecord> cues(std::size_t count) { return fixture_records(count); }

// The fill pair is a start in epoch milliseconds and a length in milliseconds, and it agrees with
// the durations: 90'000 ms is 90 s, which is 30 s elapsed plus 60 s remaining. The tests below
// compute their expected labels from these numbers, so change them together.
const FixturePlay playing_30_of_90{.fill = {1'700'000'000'000, 90'000},
                                   .elapsed = core::Duration::from_secs(30),
                                   .remaining = core::Duration::from_secs(60),
                                   .length = core::Duration::from_secs(90)};

}  // namespace

TEST(CueRow, HeaderRowShowsColumnTitles) {
    // The header is a row with no index and no items, so the component has no record to read and
    // shows fixed titles instead.
    CueRow h({}, std::nullopt, [](auto& p) {
        p.items.reset();
        p.has_menu = false;
        p.seekable = false;
    });
    EXPECT_EQ(h.attribute(".cue-row", "class"), "cue-row horizontal  placeholder        ");
    // The id is present but empty. The harness would answer "<no attribute>" if the row left it
    // out.
    EXPECT_EQ(h.attribute(".cue-row", "id"), "");
    EXPECT_EQ(h.texts(".number"), Strings{"#"});
    EXPECT_EQ(h.texts(".fill"), Strings{"Name"});
    EXPECT_EQ(h.texts(".timestamp"), (Strings{"Elapsed", "Remaining", "Length"}));
    EXPECT_EQ(h.attribute("div.group-badge", "class"), "group-badge none spacer");
    EXPECT_FALSE(h.has(".cue-row-overlay"));
    EXPECT_FALSE(h.has(".error-icons"));
    EXPECT_EQ(h.r.dom().query_all("button").size(), 4u) << "play, handle, settings, remove keep the columns";
}

TEST(CueRow, RecordRowOfTheMainList) {
    auto records = cues(3);
    records[1].group = "g2";
    records[1].number = 0;
    // The literal is split because a hex escape takes as many hex digits as follow it, and the "a"
    // of "and" is one. The name mixes one-byte and two-byte letters so that a byte count and a
    // letter count give different results.
    records[1].name = "\xC3\x91" "and\xC3\xBA";  // five letters, seven bytes
    records[1].pinned = true;
    CueRow h(records, 1, [](auto& p) {
        // The badge takes its colour from the group entry whose id matches the record, so "g2"
        // gives 5, the number stored in that entry and not its place in the list.
        p.groups = {{"g1", "Band", 3}, {"g2", "Choir", 5}};
        p.selected = true;
    });
    EXPECT_EQ(h.attribute(".cue-row", "id"), "cue-1");
    EXPECT_EQ(h.attribute(".cue-row", "style"), "") << "a row that never played has no fill to drop";
    EXPECT_EQ(h.attribute(".cue-row", "data-started-at"), "");
    // Number 0 is padded to three digits like other numbers and is not treated as missing.
    EXPECT_EQ(h.texts(".number"), Strings{"000"});
    EXPECT_EQ(h.attribute("div.group-badge", "class"), "group-badge group-color-5 ");
    EXPECT_EQ(h.attribute(".fill", "class"), "label fill nowrap-elipsis  marquee");
    EXPECT_EQ(h.attribute(".marquee-text", "style"), "--chars: 5") << "the selected row's marquee";
    EXPECT_EQ(h.attribute(".fill", "style"), "<no attribute>") << "on the name alone, which has nothing below it";
    EXPECT_EQ(h.texts(".marquee-text"), Strings{records[1].name});
    EXPECT_EQ(h.attribute(".cue-row-overlay", "id"), "cue-row-overlay-1");
    EXPECT_EQ(h.attribute(".icon-error", "class"), "icon-error  info") << "the fixture's pinned indicator";
    // Elapsed and remaining are empty on an idle row, but their elements stay. The length comes
    // from the record, 90 s.
    EXPECT_EQ(h.texts(".timestamp"), (Strings{"", "", "00:01:30"}));
    EXPECT_TRUE(h.has(img_with("icons/play.svg")));
    EXPECT_TRUE(h.has(img_with("icons/settings.svg")));

    // A cue whose group no longer exists shows the empty badge.
    h.store.update([](auto& v) { v[1].group = "deleted"; });
    h.r.render();
    EXPECT_EQ(h.attribute("div.group-badge", "class"), "group-badge none ");
}

// A ghost has its own id prefix, so it can be on the page next to the real row "cue-2" without a
// duplicate id. It also has no overlay and, with the menu turned off, a right click opens nothing.
TEST(CueRow, GhostRow) {
    CueRow h(cues(3), 2, [](auto& p) {
        p.ghost = true;
        p.has_menu = false;
        p.style = "--end-index: 4;";
    });
    EXPECT_EQ(h.attribute(".cue-row", "id"), "cue-row-ghost-cue-2");
    EXPECT_EQ(h.attribute(".cue-row", "class"), "cue-row horizontal      ghost    ");
    EXPECT_EQ(h.attribute(".cue-row", "style"), "--end-index: 4;");
    EXPECT_FALSE(h.has(".cue-row-overlay"));
    h.fire(".cue-row", "contextmenu", mouse(0, 2, 10, 10));
    EXPECT_FALSE(h.has(".context-menu-popup"));
}

// The strip keeps the play button, the times and the waveform and drops the parts that serve a
// list: number, badge, indicators, settings, remove and handle. The record is pinned so that the
// missing indicator is due to the list kind and not to a clean status.
TEST(CueRow, StripOfTheEditCueWindow) {
    auto records = cues(1);
    records[0].pinned = true;
    CueRow h(records, 0, [](auto& p) {
        p.list_kind = ListKind::Strip;
        p.has_menu = false;
        p.selected = true;
    });
    EXPECT_EQ(h.attribute(".cue-row", "class"), "cue-row horizontal   preview selected      ");
    // One empty string means that the name element is there without text. An empty list would mean
    // that the element itself is gone.
    EXPECT_EQ(h.texts(".fill"), Strings{""}) << "no name text";
    EXPECT_FALSE(h.has(".number"));
    EXPECT_FALSE(h.has("div.group-badge"));
    EXPECT_FALSE(h.has(".error-icons"));
    EXPECT_TRUE(h.has(img_with("icons/play.svg")));
    EXPECT_FALSE(h.has(img_with("icons/settings.svg")));
    EXPECT_FALSE(h.has(img_with("icons/x.svg")));
    EXPECT_FALSE(h.has(img_with("icons/align-justify.svg")));
    EXPECT_EQ(h.texts(".timestamp"), (Strings{"", "", "00:01:30"}));
    EXPECT_EQ(h.attribute("svg", "class"), "row-wave show") << "the strip always shows its waveform";
}

TEST(CueRow, PanelRowOfAPlainType) {
    // The plain type goes through the same component with other traits. Its name gets the left
    // padding, which the main list's name in the test above does not have, and it has neither time
    // labels nor a play button.
    RowHarness<PlainRows> h({{"out-1", "Main PA"}}, 0, [](auto& p) {
        p.list_kind = ListKind::Panel;
        p.has_menu = false;
        p.seekable = false;
    });
    h.play("out-1", playing_30_of_90);  // a plain row is never active, whatever the playback says
    EXPECT_EQ(h.attribute(".cue-row", "class"), "cue-row horizontal          ");
    EXPECT_EQ(h.attribute(".fill", "class"), "label fill nowrap-elipsis padding-left ");
    EXPECT_EQ(h.texts(".marquee-text"), Strings{"Main PA"});
    EXPECT_FALSE(h.has(".timestamp"));
    EXPECT_FALSE(h.has(img_with("icons/play.svg")));
    EXPECT_TRUE(h.has(img_with("icons/align-justify.svg")));
    EXPECT_TRUE(h.has(img_with("icons/x.svg")));
}

TEST(CueRow, PlayingRowHandsItsFillAnchorToThePage) {
    CueRow h(cues(2), 1);
    h.play("cue-1", playing_30_of_90);
    EXPECT_EQ(h.attribute(".cue-row", "class"), "cue-row horizontal        playing  ");
    // While a row plays, the component hands over only the start time and the length and leaves
    // the style empty. Writing --fill here as well would compete with the value the page sets.
    EXPECT_EQ(h.attribute(".cue-row", "data-started-at"), "1700000000000");
    EXPECT_EQ(h.attribute(".cue-row", "data-duration"), "90000");
    EXPECT_EQ(h.attribute(".cue-row", "style"), "") << "the page owns --fill";
    EXPECT_EQ(h.texts(".timestamp"), (Strings{"00:00:30", "-00:01:00", "00:01:30"}));
    EXPECT_TRUE(h.has(img_with("icons/square.svg")));
    // The played copy of the waveform is as wide as the measured waveform, the 400 the harness
    // sets as wave_width. It keeps the full width and its clip decides how much of it shows.
    EXPECT_EQ(h.attribute("svg.played", "style"), "width: 400px;");

    h.set([](auto& p) { p.wave_width = 0; });
    EXPECT_FALSE(h.has(".row-wave-clip")) << "no clipped copy on an unmeasured list";

    // After the stop the page no longer updates the row, so the last fill would stay. The row
    // therefore writes a fill of 0 itself, but only because it has played before.
    h.stop("cue-1");
    EXPECT_EQ(h.attribute(".cue-row", "data-started-at"), "");
    EXPECT_EQ(h.attribute(".cue-row", "style"), "--fill: 0") << "drops the fill the page wrote";
    EXPECT_EQ(h.attribute(".marquee-text", "style"), "") << "only a marquee carries the name's length";
    EXPECT_TRUE(h.has(img_with("icons/play.svg")));
}

TEST(CueRow, SeekedRowShowsTheSoughtPosition) {
    CueRow h(cues(1), 0);
    h.play("cue-0", playing_30_of_90);
    // The sought position belongs to the list and reaches the row through this signal. At 0.5 of a
    // 90 s cue, both elapsed and remaining become 45 s, in place of the 30 s and 60 s of the
    // playback.
    h.seek_fraction.write(0.5);
    h.set([](auto& p) {
        p.seeking = true;
        p.seek_armed = true;
    });
    EXPECT_EQ(h.attribute(".cue-row", "class"), "cue-row horizontal        playing seeking ");
    // The fill is appended to the row's own style after a separator. That style is empty here,
    // which is why the text starts with "; ".
    EXPECT_EQ(h.attribute(".cue-row", "style"), "; --fill: 0.5");
    EXPECT_EQ(h.attribute(".cue-row", "data-started-at"), "") << "the page leaves a seeked row alone";
    EXPECT_EQ(h.attribute(".cue-row", "data-duration"), "");
    EXPECT_EQ(h.texts(".timestamp"), (Strings{"00:00:45", "-00:00:45", "00:01:30"}));
    EXPECT_EQ(h.attribute(".seek-time-bar", "style"), "left: 50%;");
    EXPECT_EQ(h.texts(".seek-time-bar"), Strings{"00:00:45.0"}) << "no timecode source: the time only";

    // The list moves the position; the row follows it.
    h.playback->state.update([](auto& s) { s.timecodes["tc"] = "10:00:11:05"; });
    h.seek_fraction.write(0.25);
    h.r.render();
    EXPECT_EQ(h.attribute(".cue-row", "style"), "; --fill: 0.25");
    // The bar holds the time and the timecode as separate texts, which the harness joins without a
    // space. The time is 0.25 of 90 s, or 22.5 s.
    EXPECT_EQ(h.texts(".seek-time-bar"), Strings{"00:00:22.5TC 10:00:11:05"});
}

TEST(CueRow, HoverWithTheModifierShowsTheSeekBar) {
    auto records = cues(2);
    // Record 1 gets a zero length for the last part of the test, where the row is pointed at it.
    records[1].length = {};
    CueRow h(records, 0);
    h.fire(".cue-row", "pointermove", pointer("mouse", 200));
    EXPECT_FALSE(h.has(".seek-time-bar")) << "not armed";
    EXPECT_EQ(h.attribute("svg", "class"), "row-wave ");

    // No move follows the arming, yet the bar appears at (200 - 100) / 400 = 25%. The earlier move
    // was remembered while the row was not armed, so pressing the modifier over a resting mouse is
    // enough.
    h.set([](auto& p) { p.seek_armed = true; });
    EXPECT_EQ(h.attribute(".seek-time-bar", "style"), "left: 25%;");
    EXPECT_EQ(h.texts(".seek-time-bar"), Strings{"00:00:22.5"});
    EXPECT_EQ(h.attribute("svg", "class"), "row-wave show");

    // An x of 9000 is far beyond the waveform's right edge at 500, and the fraction stops at 1.
    h.fire(".cue-row", "pointermove", pointer("mouse", 9000));
    EXPECT_EQ(h.attribute(".seek-time-bar", "style"), "left: 100%;");
    h.fire(".cue-row", "pointermove", pointer("touch", 200));
    EXPECT_EQ(h.attribute(".seek-time-bar", "style"), "left: 100%;") << "only the mouse hovers";

    // Leaving the row drops the remembered position as well as the bar, although the row is still
    // armed.
    h.fire(".cue-row", "mouseleave");
    EXPECT_FALSE(h.has(".seek-time-bar"));
    EXPECT_EQ(h.attribute("svg", "class"), "row-wave ");

    // A cue of length zero has nothing to seek in.
    h.set([](auto& p) {
        p.index = 1;
        p.report_index = 1;
    });
    h.fire(".cue-row", "pointermove", pointer("mouse", 200));
    EXPECT_FALSE(h.has(".seek-time-bar"));
}

TEST(CueRow, HoverFractionNeedsASeekableRowAndAMeasuredWidth) {
    CueRow h(cues(1), 0, [](auto& p) { p.seek_armed = true; });
    h.fire(".cue-row", "pointermove", pointer("mouse", 200));
    ASSERT_EQ(h.attribute(".seek-time-bar", "style"), "left: 25%;");

    // With a width of 0 no fraction can be computed, so the move to 500, which would otherwise be
    // 100%, leaves the stored 25% as it was.
    h.set([](auto& p) { p.wave_width = 0; });
    h.fire(".cue-row", "pointermove", pointer("mouse", 500));
    EXPECT_EQ(h.attribute(".seek-time-bar", "style"), "left: 25%;") << "unmeasured: unchanged";

    // A move over a row that does not seek clears the position it held.
    h.set([](auto& p) {
        p.seekable = false;
        p.wave_width = 400;
    });
    EXPECT_FALSE(h.has(".seek-time-bar"));
    // This move would be (300 - 100) / 400 = 50% on a seekable row. Here it erases the stored
    // position, so making the row seekable again brings no bar back until the next move.
    h.fire(".cue-row", "pointermove", pointer("mouse", 300));
    h.set([](auto& p) { p.seekable = true; });
    EXPECT_FALSE(h.has(".seek-time-bar"));
    // A press needs no earlier hover position. It reports the raw page x, 300, and leaves it to
    // the handler to turn that into a position.
    h.fire(".cue-row", "mousedown", mouse(300));
    EXPECT_EQ(h.take_log(), Strings{"seek 0 300 mouse"});
}

// Each case sets the three switches and sends one kind of press, then compares the log and whether
// the default was prevented. A seek needs a seekable and armed row and, for the mouse, button 0.
// Touch and pen fall back to a touch press when no seek can start and touch presses are enabled.
TEST(CueRow, PressesStartASeekOrATouchPress) {
    struct Case {
        bool seekable, armed, touch_enabled;
        std::string type;
        std::int64_t button;
        Strings log;
        bool prevented;
    };
    const Case cases[] = {
        {true, true, false, "mouse", 0, {"seek 0 150 mouse"}, false},
        {true, true, false, "mouse", 2, {}, false},
        {true, false, false, "mouse", 0, {}, false},
        {false, true, false, "mouse", 0, {}, false},
        // Touch and pen: a seek when armed, and then no touch press.
        {true, true, true, "touch", 0, {"seek 0 150 7"}, true},
        {true, true, true, "pen", 0, {"seek 0 150 7"}, true},
        {true, false, true, "touch", 0, {"touch 0"}, true},
        {false, true, true, "touch", 0, {"touch 0"}, true},
        {true, false, false, "touch", 0, {}, false},
    };
    for (const Case& c : cases) {
        CueRow h(cues(1), 0, [&](auto& p) {
            p.seekable = c.seekable;
            p.seek_armed = c.armed;
            p.touch_press_enabled = c.touch_enabled;
        });
        bool prevented = false;
        if (c.type == "mouse") {
            // A mouse press produces a pointerdown before its mousedown, so both are sent. The log
            // must hold one seek, marked "mouse" and not pointer 7, which shows that the
            // pointerdown of a mouse is ignored and the mousedown does the work.
            h.fire(".cue-row", "pointerdown", pointer("mouse", 150, 7));
            prevented = h.fire(".cue-row", "mousedown", mouse(150, c.button));
        } else {
            // Touch and pen start from the pointerdown and pass on their pointer id, 7, so the
            // seek can be tied to that finger or pen.
            prevented = h.fire(".cue-row", "pointerdown", pointer(c.type, 150, 7));
        }
        EXPECT_EQ(h.take_log(), c.log) << c.type << " seekable " << c.seekable << " armed " << c.armed;
        EXPECT_EQ(prevented, c.prevented) << c.type;
    }
}

TEST(CueRow, PressOnARowWhoseRecordIsGoneDoesNothing) {
    CueRow h(cues(2), 1, [](auto& p) {
        p.seek_armed = true;
        p.touch_press_enabled = true;
    });
    // The store shrinks without a render, so the mousedown is dispatched while the row still
    // points at index 1 of a list with one record. The handlers have to look the record up again
    // and give up when it is gone.
    h.store.update([](auto& v) { v.pop_back(); });
    h.fire(".cue-row", "mousedown", mouse(150));
    h.fire(".cue-row", "pointerdown", pointer("touch", 150));
    EXPECT_EQ(h.take_log(), Strings{});
}

TEST(CueRow, ButtonsActWithoutSelectingTheRow) {
    CueRow h(cues(3), 2, [](auto& p) { p.row_drag_state = 2; });
    // If a button let its click through to the row, a "click 2" would follow each entry in the
    // log.
    h.fire(img_with("icons/play.svg"), "click");
    h.fire(img_with("icons/settings.svg"), "click");
    h.fire(img_with("icons/x.svg"), "click");
    EXPECT_EQ(h.take_log(), (Strings{"play 2", "edit 2", "remove 2"}));

    // The handle's press starts a drag; its click still reaches the row.
    h.fire(img_with("icons/align-justify.svg"), "mousedown", mouse(0, 0));
    // Button 2 on the handle must not start a drag, so the two presses leave a single "handle 2"
    // in the log.
    h.fire(img_with("icons/align-justify.svg"), "mousedown", mouse(0, 2));
    h.fire(img_with("icons/align-justify.svg"), "click", mouse());
    EXPECT_EQ(h.take_log(), (Strings{"handle 2", "click 2"}));

    h.fire(".cue-row", "mouseenter", mouse());
    h.fire(".fill", "click");
    // The first number of "enter 2 2" is the row's index and the second is the side that on_enter
    // receives.
    EXPECT_EQ(h.take_log(), (Strings{"enter 2 2", "click 2"}));
}

TEST(CueRow, WaveformIsComputedOnceShownAndKeptAfterwards) {
    auto records = cues(2);
    records[0].peaks = {0.5f};
    CueRow h(records, 0);
    // The counter is static and shared by the tests in this program, so it has to be reset before
    // it can be compared with 0.
    FixtureRows::wave_requests = 0;
    h.r.render();
    EXPECT_EQ(h.attribute("polygon", "points"), "") << "a row that never played has no waveform";
    EXPECT_EQ(h.attribute("svg", "viewBox"), "0 0 0 2");
    EXPECT_EQ(FixtureRows::wave_requests, 0);

    h.play("cue-0", playing_30_of_90);
    EXPECT_EQ(h.attribute("svg", "class"), "row-wave show");
    EXPECT_EQ(h.attribute("svg", "viewBox"), "0 0 1 2");
    // Each peak takes one unit of width and is drawn around the middle line at y = 1, scaled by
    // 0.7. A peak of 0.5 gives 1 - 0.35 = 0.65 above and 1.35 below, and the view box is one unit
    // wide for one peak.
    EXPECT_EQ(h.attribute("polygon", "points"), "0,0.650 1,1 0,1.350 ");
    EXPECT_EQ(h.attribute("svg.played", "viewBox"), "0 0 1 2");

    // Stopped: the waveform stays and still follows the cue.
    h.stop("cue-0");
    EXPECT_EQ(h.attribute("svg", "class"), "row-wave ");
    EXPECT_EQ(h.attribute("polygon", "points"), "0,0.650 1,1 0,1.350 ");
    EXPECT_FALSE(h.has("svg.played"));
    // The waveform is now hidden but already computed once, so new peaks must still reach it. A
    // peak of 0 sits on the middle line at 1.000, and a peak of 1 reaches 0.300 and 1.700.
    h.store.update([](auto& v) { v[0].peaks = {0.0f, 1.0f}; });
    h.r.render();
    EXPECT_EQ(h.attribute("polygon", "points"), "0,1.000 1,0.300 2,1 1,1.700 0,1.000 ");
    // The count is taken here and compared later, so the test does not depend on how many requests
    // the earlier steps needed.
    const int requests = FixtureRows::wave_requests;

    // Another cue's changes do not ask for this one's overview again.
    h.store.lens().at(1).update([](auto& c) { c.name = "Renamed"; });
    h.r.render();
    EXPECT_EQ(FixtureRows::wave_requests, requests);
}

TEST(CueRow, MenuTargetsTheSelectionOnlyWhenTheRowIsInIt) {
    auto records = cues(4);
    records[2].pinned = true;
    CueRow h(records, 0);
    // Record 2 starts pinned and record 1 does not, which makes the selection mixed. Index 7
    // stands for a selection that is older than the list.
    h.selection.write({1, 2, 7});  // 7 is past the end
    h.r.render();

    // Row 0 is not selected: it alone is the target.
    h.fire(".cue-row", "contextmenu", mouse(0, 2, 30, 40));
    EXPECT_EQ(h.attribute(".context-menu-popup", "style"), "left: 30px; top: 40px;");
    EXPECT_EQ(h.menu_labels(), (Strings{"Copy", "Paste", "Mark as finished", "Pin"}));
    auto items = h.r.dom().query_all(".context-menu-item");
    // Entry 3 is "Pin". Record 0 becomes pinned and record 1, which is selected, stays as it was.
    h.fire(items[3]->id, "click");
    EXPECT_EQ(h.store.peek()[0].pinned, true);
    EXPECT_EQ(h.store.peek()[1].pinned, false);
    EXPECT_FALSE(h.has(".context-menu-popup")) << "the menu closes after the action";
    EXPECT_EQ(h.take_log(), Strings{}) << "a menu click does not reach the row";

    // Row 1 is selected: the selection is the target; one pinned and one not offers both.
    h.set([](auto& p) {
        p.index = 1;
        p.report_index = 1;
    });
    h.fire(".cue-row", "contextmenu", mouse(0, 2, 30, 40));
    EXPECT_EQ(h.menu_labels(), (Strings{"Copy", "Paste", "Mark as finished", "Pin", "Unpin"}));
    // The menu was closed and opened again, so its entries have to be queried anew before their
    // ids are used.
    items = h.r.dom().query_all(".context-menu-item");
    // Pinning a mixed selection sets both records to pinned. It does not toggle each one, which
    // would have unpinned record 2.
    h.fire(items[3]->id, "click");
    EXPECT_TRUE(h.store.peek()[1].pinned);
    EXPECT_TRUE(h.store.peek()[2].pinned);
    EXPECT_EQ(h.store.peek().size(), 4u) << "the index past the end is skipped";

    // All targets finished: only the way back.
    h.store.update([](auto& v) { v[1].finished = v[2].finished = true; });
    h.fire(".cue-row", "contextmenu", mouse(0, 2, 30, 40));
    EXPECT_EQ(h.menu_labels(), (Strings{"Copy", "Paste", "Mark as unfinished", "Unpin"}));
    EXPECT_TRUE(h.attribute(".cue-row", "class").find("finished") != std::string::npos);
    items = h.r.dom().query_all(".context-menu-item");
    h.fire(items[0]->id, "click");
    h.fire(".cue-row", "contextmenu", mouse(0, 2, 30, 40));
    items = h.r.dom().query_all(".context-menu-item");
    h.fire(items[1]->id, "click");
    // Copy and paste report the row that was clicked, once, even though two records are selected.
    EXPECT_EQ(h.take_log(), (Strings{"copy 1", "paste 1"}));
}

// The list lets a row's menu out over the window only while the row says a menu is open.
TEST(CueRow, ARowIsMarkedWhileOneOfItsMenusIsOpen) {
    for (const char* opener : {".cue-row", "div.group-badge"}) {
        CueRow h(cues(1), 0, [](auto& p) { p.groups = {{"g1", "Band", 3}}; });
        // The mark has to be the last word of the class text, so the check looks at the end of the
        // text and not just for the word anywhere in it.
        const auto marked = [&] { return h.attribute(".cue-row", "class").ends_with(" menu-open"); };
        EXPECT_FALSE(marked()) << opener;
        h.fire(opener, "contextmenu", mouse(0, 2, 5, 6));
        ASSERT_TRUE(h.has(".context-menu-popup")) << opener;
        EXPECT_TRUE(marked()) << opener << ": " << h.attribute(".cue-row", "class");
        // A click on the overlay behind the popup closes the menu without choosing an entry.
        h.fire(".context-menu-overlay.open", "click");
        EXPECT_FALSE(h.has(".context-menu-popup")) << opener;
        EXPECT_FALSE(marked()) << opener << ": the mark goes with the menu";
    }
}

TEST(CueRow, FinishedAndPinnedEntriesOnlyInTheMainList) {
    CueRow h(cues(1), 0, [](auto& p) { p.list_kind = ListKind::Remote; });
    h.fire(".cue-row", "contextmenu", mouse(0, 2, 1, 1));
    EXPECT_EQ(h.menu_labels(), (Strings{"Copy", "Paste"}));
}

TEST(CueRow, GroupMenuOpensInsteadOfTheRowMenu) {
    // The badge lies inside the row, so the event could open both menus. The count of one popup
    // below shows that the badge's menu keeps the row's from opening.
    CueRow h(cues(1), 0, [](auto& p) { p.groups = {{"g1", "Band", 3}, {"g2", "Choir", 5}}; });
    const bool prevented = h.fire("div.group-badge", "contextmenu", mouse(0, 2, 5, 6));
    EXPECT_TRUE(prevented);
    EXPECT_EQ(h.menu_labels(), (Strings{"None", "Band", "Choir"}));
    EXPECT_EQ(h.r.dom().query_all(".context-menu-popup").size(), 1u) << "not the row menu too";
    auto items = h.r.dom().query_all(".context-menu-item");
    // The entries are "None" followed by the groups in order, so entry 2 is "Choir" with the id
    // "g2". "None", entry 0, reports an empty group id.
    h.fire(items[2]->id, "click");
    h.fire("div.group-badge", "contextmenu", mouse(0, 2, 5, 6));
    items = h.r.dom().query_all(".context-menu-item");
    h.fire(items[0]->id, "click");
    EXPECT_EQ(h.take_log(), (Strings{"group 0 'g2'", "group 0 ''"}));

    // Outside the main list the badge has no menu and the row's own opens.
    h.set([](auto& p) { p.list_kind = ListKind::Remote; });
    h.fire("div.group-badge", "contextmenu", mouse(0, 2, 5, 6));
    EXPECT_EQ(h.menu_labels(), (Strings{"Copy", "Paste"}));
}

TEST(CueRow, StatusFollowsTheIndexAndTheStore) {
    auto records = cues(2);
    records[1].pinned = true;
    CueRow h(records, 0);
    EXPECT_FALSE(h.has(".error-icons"));
    // The same row component is pointed at another record. The status must be worked out again for
    // index 1 and not kept from index 0.
    h.set([](auto& p) {
        p.index = 1;
        p.report_index = 1;
    });
    EXPECT_TRUE(h.has(".error-icons-row"));
    h.store.update([](auto& v) { v[1].pinned = false; });
    h.r.render();
    EXPECT_FALSE(h.has(".error-icons"));

    // Another store handed to the row: the status reads the record there.
    auto other = cues(2);
    other[1].pinned = true;
    // The index stays 1 and record 1 of the first store is no longer pinned, so the indicator can
    // only come from the new store.
    reactive::Store<std::vector<FixtureRecord>> moved(other);
    h.set([&](auto& p) { p.items = moved.lens(); });
    EXPECT_TRUE(h.has(".error-icons-row"));
}

// The fixture's rows, counting the row's renders (each render takes the row context once).
struct CountingRows : FixtureRows {
    static inline int renders = 0;
    // This hides the function of the same name in the base. The row calls it through its traits
    // type, so the hiding is enough and nothing needs to be virtual.
    static Context use_row_context() {
        ++renders;
        return 0;
    }
};

TEST(CueRow, HoverRendersOnlyASeekReadyRow) {
    RowHarness<CountingRows> h(cues(1), 0);
    // Mounting the row has already counted a render, so the counter starts from 0 only after
    // construction.
    CountingRows::renders = 0;
    h.fire(".cue-row", "pointerenter", pointer("mouse"));
    h.fire(".cue-row", "pointermove", pointer("mouse", 200));
    h.fire(".cue-row", "pointermove", pointer("mouse", 210));
    h.fire(".cue-row", "mouseleave");
    EXPECT_EQ(CountingRows::renders, 0) << "the mouse passing over a row that cannot seek now";

    // Changing the props renders the row too, so the counter is reset once more before the move is
    // measured.
    h.set([](auto& p) { p.seek_armed = true; });
    CountingRows::renders = 0;
    h.fire(".cue-row", "pointermove", pointer("mouse", 200));
    EXPECT_EQ(CountingRows::renders, 1);
    EXPECT_EQ(h.attribute(".seek-time-bar", "style"), "left: 25%;");
}

TEST(CueRow, TrackRowPreviewEntryAndIcon) {
    RowHarness<TrackRows> h({{"t-1", "Click", true}, {"t-2", "Drums", false}}, 0, [](auto& p) {
        p.list_kind = ListKind::Tracks;
        p.seekable = false;
    });
    // The image sits in a div.icon, so the theme's filter recolours it as it does every icon.
    EXPECT_EQ(h.r.html_of("div.icon"),
              "<div class=\"icon\"><img draggable=\"false\" src=\"" + icon_src("icons/audio-lines.svg") + "\"></div>");
    h.set([](auto& p) {
        p.index = 1;
        p.report_index = 1;
    });
    EXPECT_EQ(h.attribute("img", "src"), icon_src("icons/file-output.svg"));
    h.set([](auto& p) {
        p.index = 0;
        p.report_index = 0;
    });
    EXPECT_FALSE(h.has(".number"));
    EXPECT_FALSE(h.has(img_with("icons/play.svg")));
    // Track "t-1" is previewing, but without a handler the row does not follow previews, so the
    // menu offers nothing for it.
    h.playback->state.update([](auto& s) { s.previewing = {"t-1"}; });
    h.fire(".cue-row", "contextmenu", mouse(0, 2, 1, 1));
    EXPECT_EQ(h.menu_labels(), (Strings{"Copy", "Paste"})) << "no preview handler, no entry";

    // Giving the row a preview handler makes its status track previews.
    h.set([log = h.log](auto& p) {
        p.on_preview = [log](std::size_t i) { log->push_back("preview " + std::to_string(i)); };
    });
    EXPECT_EQ(h.menu_labels(), (Strings{"Copy", "Paste", "Stop preview"}));
    auto items = h.r.dom().query_all(".context-menu-item");
    // The handler only logs the call and does not change the playback state. The next step
    // therefore clears the preview by hand to get the other label.
    h.fire(items[2]->id, "click");
    EXPECT_EQ(h.take_log(), Strings{"preview 0"});

    h.playback->state.update([](auto& s) { s.previewing.clear(); });
    h.fire(".cue-row", "contextmenu", mouse(0, 2, 1, 1));
    EXPECT_EQ(h.menu_labels(), (Strings{"Copy", "Paste", "Preview track"}));
}

TEST(CueRow, TrackRowIgnoresTheFlagEntries) {
    RowHarness<TrackRows> h({{"t-1", "Click", true}}, 0);  // in the main list for the entries
    h.fire(".cue-row", "contextmenu", mouse(0, 2, 1, 1));
    EXPECT_EQ(h.menu_labels(), (Strings{"Copy", "Paste", "Mark as finished", "Pin"}));
    auto items = h.r.dom().query_all(".context-menu-item");
    h.fire(items[3]->id, "click");
    // A track record has no pinned or finished field. The entries are offered in the main list,
    // but choosing one leaves the record equal to what it was.
    EXPECT_EQ(h.store.peek()[0], (TrackRows::Record{"t-1", "Click", true}));
}
