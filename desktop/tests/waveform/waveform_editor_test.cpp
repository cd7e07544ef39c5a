// The waveform editor on the TestRenderer: what it draws for the fixture track, the drags (each
// move written at once, the envelope handed to the playing track, the point followed through a
// re-sort, foreign pointers ignored), Alt and Ctrl presses, the wheel, the menus and the
// automation clipboard, and the played part while the track plays.
#include <gtest/gtest.h>

#include <limits>

#include "editor_harness.hpp"

namespace waveform_test {
namespace {

// The expected x values come from a 400 px view of a 10 s file, 40 px a second. The viewBox adds a
// 7 px margin on each side, so it starts at -7 and is 400 + 14 = 414 wide.
TEST(WaveformEditor, DrawsTheTrackOnTheMeasuredArea) {
    Editor e;
    EXPECT_EQ(e.root_class(), "waveform touch-drag   ");
    EXPECT_EQ(e.attr("#wf-scroll-a", "style"), "height: 140px; --fill: 0");
    EXPECT_EQ(e.attr("#wf-scroll-a", "data-started-at"), "");
    EXPECT_EQ(e.attr("svg", "viewBox"), "-7 0 414 140");
    EXPECT_EQ(e.attr("svg", "width"), "414");
    EXPECT_NE(e.attr("#wfpath-a", "d"), "") << "the path of the analysed peaks";
    EXPECT_EQ(e.attr("use", "href"), "#wfpath-a");
    // Start 2 s, end 8 s and 1 s fades on a 10 s file across 400 px.
    for (const auto& [cx, cy] : std::vector<std::pair<std::string, std::string>>{
             {"80", "133.5"}, {"320", "133.5"}, {"120", "6.5"}, {"280", "6.5"}}) {
        // The trim handles sit low in the drawing at the start (2 s, x 80) and the end (8 s, x
        // 320). The fade handles sit high, where the fade-in ends (2 + 1 = 3 s, x 120) and where
        // the fade-out begins (8 - 1 = 7 s, x 280).
        EXPECT_NE(e.handle(cx, cy), 0u) << cx << "," << cy;
    }
    // Positions are worked out in single precision, as the drawing's are: 3 / 10 x 400.
    EXPECT_NE(e.point("120.00001", "70"), 0u) << "3 s at 0 dB";
    EXPECT_NE(e.point("200", "82.6"), 0u) << "5 s at -6 dB";
    EXPECT_NE(e.find("text", {{"x", "261"}}), 0u) << "marker 7's name tag at 6 s";
    EXPECT_EQ(e.attr(".wf-scrollbar-thumb", "style"), "(none)") << "nothing to scroll at zoom 1";
}

TEST(WaveformEditor, DragsWriteEachMoveAndEndOnRelease) {
    struct Case {
        const char* what;
        std::string cx, cy;  // the grabbed handle
        double to_x;         // page x of the move
        // A pointer to member lets one loop check whichever time the case drags.
        Duration AudioTrack::*field;
        Duration expected;
    };
    // The fade-in handle at x 160 is 4 s, less the 2 s start: 2 s. The fade-out handle at x 300 is
    // 7.5 s, 500 ms before the 8 s end. The start at x 3 is within 4 px of the left edge and
    // becomes zero. The end at x 40 would be 1 s, so it is held 10 ms after the start, at 2010 ms.
    // The end at x 398 is within 4 px of the right edge and is stored as zero, which stands for
    // the end of the file.
    const std::vector<Case> cases{
        {"fade-in to 4 s", "120", "6.5", view_left + 160, &AudioTrack::fadein, Duration::from_secs(2)},
        {"fade-out from 7.5 s", "280", "6.5", view_left + 300, &AudioTrack::fadeout, Duration::from_millis(500)},
        {"start near the left edge", "80", "133.5", view_left + 3, &AudioTrack::start, Duration{}},
        {"end past the start's limit", "320", "133.5", view_left + 40, &AudioTrack::end, Duration::from_millis(2010)},
        {"end near the right edge", "320", "133.5", view_left + 398, &AudioTrack::end, Duration{}},
    };
    for (const Case& c : cases) {
        // A new editor for each case, since a drag changes the times that limit the next one.
        Editor e;
        // The count is not tied to one editor, so it is read after this one has drawn its path and
        // only the drag's own builds could raise it.
        const std::uint64_t builds = wf::waveform_path_build_count();
        e.press(e.handle(c.cx, c.cy), Editor::mouse(0, 0));
        EXPECT_NE(e.root_class().find("waveform-dragging"), std::string::npos) << c.what;
        e.move_to(c.to_x, 50);
        EXPECT_EQ(e.audio().*c.field, c.expected) << c.what;
        e.release();
        EXPECT_EQ(e.root_class().find("waveform-dragging"), std::string::npos) << c.what;
        // A drag still listening would show here: the fade-in case would go from 2 s to 3 s, as x
        // 200 is 5 s.
        e.move_to(c.to_x + 40, 50);
        EXPECT_EQ(e.audio().*c.field, c.expected) << c.what << ": no move after the release";
        EXPECT_EQ(wf::waveform_path_build_count(), builds) << c.what << ": the path is never rebuilt by a drag";
    }
}

TEST(WaveformEditor, APointDraggedPastItsNeighbourIsFollowedAndReachesThePlayingTrack) {
    Editor e;
    // The press gives the height the drag is measured from. Moving at the same page y 100 keeps
    // the point at 0 dB, whatever its own y in the drawing.
    e.press(e.point("120.00001", "70"), Editor::mouse(0, 100));
    e.move_to(view_left + 240, 100);  // to 6 s, past the point at 5 s
    ASSERT_EQ(e.audio().envelope.size(), 2u);
    // The list stays sorted by position, so the dragged point has gone from index 0 to index 1. A
    // drag that kept index 0 would move the 5 s point on the next move.
    EXPECT_EQ(e.audio().envelope[0], (EnvelopePoint{5.0f, -6.0f}));
    EXPECT_EQ(e.audio().envelope[1], (EnvelopePoint{6.0f, 0.0f}));
    EXPECT_NE(e.find("text", {{"x", "240"}}), 0u) << "the level label follows the pointer";
    e.move_to(view_left + 260, 100);
    EXPECT_EQ(e.audio().envelope[1], (EnvelopePoint{6.5f, 0.0f})) << "the drag goes on with the re-sorted point";
    EXPECT_EQ(e.audio().envelope[0], (EnvelopePoint{5.0f, -6.0f}));
    // Two moves so far and two envelopes handed to the playing track: one for each move and none
    // for the press.
    ASSERT_EQ(e.live.size(), 2u);
    EXPECT_EQ(e.live.back().first, "a");
    EXPECT_EQ(e.live.back().second, e.audio().envelope);
    // 63 px below the middle line is -30 dB; the label shows it.
    e.move_to(view_left + 260, 100 + 63);
    EXPECT_EQ(e.audio().envelope[1].db, -30.0f);
    EXPECT_NE(e.find("text", {{"x", "260"}}), 0u);
    e.release();
    // A query for all text elements also finds the marker's name tag, hence one and not zero.
    EXPECT_EQ(e.r->dom().query_all("text").size(), 1u) << "the label goes with the release; the name tag stays";
}

TEST(WaveformEditor, ASegmentMovesBothEndsAndATouchDragListensToItsOwnPointer) {
    Editor e;
    reactive::PointerData touch;
    touch.pointer_id = 5;
    touch.is_primary = true;
    // The touch goes to the scroll element before the mouse press that starts the drag. That is
    // how the drag learns to follow pointer 5, as the mouse event itself is given no pointer id.
    e.r->dispatch("#wf-scroll-a", "pointerdown", touch);
    // The line between the two points, 10 px lower.
    e.press(e.find("line", {{"x1", "120.00001"}, {"x2", "200"}}), Editor::mouse(0, 100));
    e.message(R"({"type":"mousemove","pageX":177,"pageY":110.5,"pointerId":9})");
    EXPECT_EQ(e.audio().envelope[0].db, 0.0f) << "another finger's move is ignored";
    e.message(R"({"type":"mousemove","pageX":177,"pageY":110.5,"pointerId":5})");
    // The pointer went from page y 100 to 110.5, and 10.5 px at 63 px for 30 dB is 5 dB. Both ends
    // drop by that amount, from 0 to -5 and from -6 to -11, so the slope between them is kept.
    EXPECT_NEAR(e.audio().envelope[0].db, -10.5f / 63 * 30, 1e-4);
    EXPECT_NEAR(e.audio().envelope[1].db, -6.0f - 10.5f / 63 * 30, 1e-4);
    EXPECT_EQ(e.audio().envelope[0].position, 3.0f) << "positions stay";
    e.message(R"({"type":"mouseup","pointerId":9})");
    EXPECT_NE(e.root_class().find("waveform-dragging"), std::string::npos) << "another finger's release";
    // A cancelled pointer ends the drag just as a release does, and it too must carry the drag's
    // own pointer id.
    e.message(R"({"type":"pointercancel","pointerId":5})");
    EXPECT_EQ(e.root_class().find("waveform-dragging"), std::string::npos) << "cancelled by the system";
    // A move without pageY, a message without a type and text that is not JSON: the level must
    // still be the -5 dB the drag last wrote.
    e.message(R"({"type":"mousemove","pageX":1})");
    e.message(R"({"pageX":1})");
    e.message("not json");
    EXPECT_NEAR(e.audio().envelope[0].db, -5.0f, 1e-4) << "malformed messages change nothing";
}

TEST(WaveformEditor, AltAddsAndAltShiftDeletesPointsButAHandleOnlyDrags) {
    Editor e;
    // Alt+press on the empty content at 6 s, 2 px below the middle line: snapped to 0 dB.
    e.press(e.r->id_of(".waveform-content"), Editor::mouse(view_left + 240, view_top + 72, {.alt = true}));
    // Unsnapped, 2 px below the middle would be about -0.95 dB. The new point at 6 s sorts after
    // those at 3 s and 5 s, so it is at index 2.
    ASSERT_EQ(e.audio().envelope.size(), 3u);
    EXPECT_EQ(e.audio().envelope[2], (EnvelopePoint{6.0f, 0.0f}));
    EXPECT_EQ(e.live.size(), 1u);

    // The point is found by its drawn position, and the one left at index 0 is then the former
    // second point at 5 s.
    e.press(e.point("120.00001", "70"), Editor::mouse(0, 0, {.alt = true, .shift = true}));
    ASSERT_EQ(e.audio().envelope.size(), 2u);
    EXPECT_EQ(e.audio().envelope[0].position, 5.0f);

    // The handle is at 3 s, where the point has just been deleted, so a press that also counted
    // for the content would bring the size back to 3.
    e.press(e.handle("120", "6.5"), Editor::mouse(view_left + 120, view_top + 6.5, {.alt = true}));
    EXPECT_EQ(e.audio().envelope.size(), 2u) << "Alt on a handle grabs it and adds no point under it";
    EXPECT_NE(e.root_class().find("waveform-dragging"), std::string::npos);
}

TEST(WaveformEditor, CtrlShowsTheTimeAndSeeksWithinTheTrimmedRegion) {
    Editor e;
    const auto content = e.r->id_of(".waveform-content");
    e.press(content, Editor::mouse(view_left + 200, 60));
    EXPECT_TRUE(e.seeks.empty()) << "a plain press does nothing";
    // Ctrl reaches the editor as a key message. The mouse events below carry no modifier, so the
    // state kept from this message is what turns presses into seeks.
    e.message(R"({"type":"keydown","code":"ControlLeft","ctrl":true})");
    // The readout needs a pointer position as well as the key, and this move supplies it.
    e.r->dispatch(content, "mousemove", Editor::mouse(view_left + 200, 60));
    e.r->render();
    EXPECT_NE(e.root_class().find("wf-mod-ctrl"), std::string::npos);
    EXPECT_NE(e.find("text", {{"x", "200"}}), 0u) << "the readout box centred on the pointer";
    EXPECT_EQ(e.r->dom().query_all("text").size(), 2u) << "the time line and the marker's tag";
    e.press(e.handle("120", "6.5"), Editor::mouse(view_left + 200, 60));
    EXPECT_EQ(e.root_class().find("waveform-dragging"), std::string::npos) << "Ctrl+press grabs no handle";
    ASSERT_EQ(e.seeks.size(), 1u) << "but reaches the content's seek";
    e.press(content, Editor::mouse(view_left + 200, 60));
    ASSERT_EQ(e.seeks.size(), 2u);
    // The seek is a fraction of the trimmed region and not of the file: (5 - 2) / (8 - 2) = 0.5.
    EXPECT_DOUBLE_EQ(e.seeks[1], 0.5) << "5 s in the region from 2 s to 8 s";
    e.press(content, Editor::mouse(view_left + 40, 60));
    EXPECT_EQ(e.seeks.size(), 2u) << "1 s lies before the start";
    e.message(R"({"type":"keyup","code":"ControlLeft"})");
    EXPECT_EQ(e.root_class(), "waveform touch-drag   ");
    EXPECT_EQ(e.r->dom().query_all("text").size(), 1u) << "the readout goes with Ctrl";
}

TEST(WaveformEditor, TheWheelZoomsAboutThePointerAndTheScrollbarFollows) {
    Editor e;
    // The render between the two writes matters: it settles the zoom change, which re-centres the
    // scroll at 200. Written before that render, the 300 would itself be re-centred.
    e.zoom.write(2.0);
    e.r->render();
    e.scroll.write(300.0);
    e.r->render();
    reactive::WheelData wheel;
    wheel.ctrl_key = true;
    wheel.delta_y = -100;
    wheel.client_x = view_left + 100;
    // Read after the two renders above, so that the difference counts the wheel step alone.
    const std::uint64_t builds = wf::waveform_path_build_count();
    const std::string outline = e.attr("#wfpath-a", "d");
    EXPECT_TRUE(e.r->dispatch(".waveform-content", "wheel", wheel)) << "the page never scrolls itself";
    e.r->render();
    EXPECT_EQ(wf::waveform_path_build_count(), builds + 1)
        << "one outline for the step's zoom, scroll and kept zoom, not one for each";
    EXPECT_NE(e.attr("#wfpath-a", "d"), outline);
    // A turn of -100 multiplies the zoom by e^0.5, about 1.6487. The content under the pointer, at
    // 300 + 100 = 400, moves to about 659.49, and taking off the pointer's 100 px leaves the
    // scroll below.
    EXPECT_DOUBLE_EQ(e.zoom.peek(), 3.2974425414002564);
    EXPECT_DOUBLE_EQ(e.scroll.peek(), 559.4885082800513) << "kept in place: not re-centred by the zoom change";

    // The reset also clears the Ctrl flag, so this turn scrolls. Three lines at 20 px each add 60.
    wheel = {};
    wheel.delta_y = 3;
    wheel.delta_mode = 1;  // lines
    e.r->dispatch(".waveform-content", "wheel", wheel);
    e.r->render();
    EXPECT_DOUBLE_EQ(e.scroll.peek(), 619.4885082800513);

    // The window's zoom-to-fit: the scroll is pulled back into range after the render.
    e.zoom.write(1.0);
    e.r->render();
    // At zoom 1 the content is as wide as the view, so 0 is the only offset in range.
    EXPECT_EQ(e.scroll.peek(), 0.0);
    EXPECT_EQ(e.attr(".wf-scrollbar-thumb", "style"), "(none)");

    e.zoom.write(4.0);
    e.r->render();
    // The centre at 200 px becomes 800 at zoom 4, less half the view: 600. That is half of the
    // largest offset, 1600 - 400 = 1200, so the 100 px thumb is halfway along its 300 px of
    // travel.
    EXPECT_EQ(e.scroll.peek(), 600.0) << "the command's zoom keeps the centre of the view";
    EXPECT_EQ(e.attr(".wf-scrollbar-thumb", "style"), "left: 150px; width: 100px;");
    reactive::MouseData at = Editor::mouse(0, 0);
    // The track press is read from the offset within the track. Centring the thumb on 390 would
    // put its left edge at 340, which is held at 300.
    at.offset_x = 390;
    e.press(e.r->id_of(".wf-scrollbar-track"), at);
    EXPECT_EQ(e.scroll.peek(), 1200.0) << "the thumb centred on the press, held at the track's end";
    EXPECT_EQ(e.attr(".wf-scrollbar-thumb", "style"), "left: 300px; width: 100px;");
    e.press(e.r->id_of(".wf-scrollbar-thumb"), Editor::mouse(300, 0));
    e.move_to(270, 0);
    EXPECT_EQ(e.scroll.peek(), 1080.0) << "30 px of thumb travel is 120 px of content";
    e.release();
}

TEST(WaveformEditor, MenusOfAMarkerAPointAndTheWaveform) {
    Editor e;
    // The marker's transparent hit area begins 3 px left of its line at x 240.
    e.r->dispatch(e.find("rect", {{"x", "237.00002"}, {"fill", "transparent"}}), "contextmenu", Editor::mouse(257, 60));
    e.r->render();
    EXPECT_EQ(e.menu(), (std::vector<std::string>{"Remove marker m7", "Copy automation", "Paste automation"}));
    e.choose("Remove marker m7");
    EXPECT_TRUE(e.audio().markers.empty());
    EXPECT_EQ(e.audio().syncmarker, 0) << "the sync marker went with it";

    e.r->dispatch(e.point("200", "82.6"), "contextmenu", Editor::mouse(217, 102));
    e.r->render();
    EXPECT_EQ(e.menu(), (std::vector<std::string>{"Delete automation point", "Add marker", "Set start time here",
                                                  "Set end time here", "Copy automation", "Paste automation"}));
    e.choose("Add marker");
    ASSERT_EQ(e.audio().markers.size(), 1u);
    // The menu takes the point's own time.
    EXPECT_EQ(e.audio().markers[0].position, Duration::from_secs(5)) << "at the point's time";
    // Marker 7 was removed above, so numbering begins again at 1.
    EXPECT_EQ(e.audio().markers[0].id, 1) << "one above every id in use in the cue";

    e.r->dispatch(".waveform-content", "contextmenu", Editor::mouse(view_left + 40, 60));
    e.r->render();
    EXPECT_EQ(e.menu(), (std::vector<std::string>{"Add marker", "Add automation point here", "Set start time here",
                                                  "Set end time here", "Copy automation", "Paste automation"}));
    e.choose("Set start time here");
    EXPECT_EQ(e.audio().start, Duration::from_secs(1));

    // The copy is taken while both points exist. One is then deleted, so the paste has something
    // to restore.
    e.r->dispatch(".waveform-content", "contextmenu", Editor::mouse(view_left + 40, 60));
    e.r->render();
    e.choose("Copy automation");
    e.r->dispatch(e.point("120.00001", "70"), "contextmenu", Editor::mouse(137, 90));
    e.r->render();
    e.choose("Delete automation point");
    EXPECT_EQ(e.audio().envelope.size(), 1u);
    e.r->dispatch(".waveform-content", "contextmenu", Editor::mouse(view_left + 40, 60));
    e.r->render();
    e.choose("Paste automation");
    // The paste replaces the envelope. Merging it with the remaining 5 s point would have left
    // that point twice.
    EXPECT_EQ(e.audio().envelope, (std::vector<EnvelopePoint>{{3.0f, 0.0f}, {5.0f, -6.0f}}));
    EXPECT_EQ(e.live.back().second, e.audio().envelope) << "the playing track follows the paste";
}

// With the cue's ids at the top, "Add marker" refuses and says so, as "Add marker at playhead"
// does, instead of giving the new marker an id another marker has.
TEST(WaveformEditor, AddMarkerRefusesWhenNoMarkerIdIsFree) {
    Track track = fixture_track();
    // A new id is one above the highest in use, and nothing fits above the largest 32-bit value.
    // The unused ids between 7 and that value are not searched.
    track.audio()->markers.push_back({marker_id_value(std::numeric_limits<std::uint32_t>::max()), Duration::from_secs(7)});
    Editor e(std::move(track));
    e.r->dispatch(".waveform-content", "contextmenu", Editor::mouse(view_left + 40, 60));
    e.r->render();
    e.choose("Add marker");
    EXPECT_EQ(e.audio().markers.size(), 2u) << "no marker added";
    std::vector<std::string> notices;
    for (const auto& n : (*e.h).peek().notifications) notices.push_back(n.text);
    // Comparing the whole list also proves that the refusal is announced once.
    EXPECT_EQ(notices, std::vector<std::string>{"No free marker id in this cue"});
}

TEST(WaveformEditor, ThePlayedPartFollowsTheLiveTrack) {
    Editor e;
    auto state = std::make_shared<playback::TrackState>();
    // The positions count 48000 to the second: 480000 is the 10 s file, 96000 is 2 s and 384000 is
    // 8 s.
    state->length = 480000;
    state->start_point = 96000;
    state->end_point = 384000;
    (*e.h).field(&GlobalStore::live_playback, StoreField::live_playback).update([&](playback::LivePlayback& l) {
        playback::LiveCue cue;
        playback::LiveTrack track;
        track.kind = playback::LiveTrackKind::Sounding;
        track.shared = state;
        track.started_at_ms = 123;
        track.length = Duration::from_millis(456);
        cue.tracks["a"] = track;
        l.live_cues["c1"] = cue;
        // The live track sits inside its cue, and this second map leads from the track's id to
        // that cue. Both are filled in the same update.
        l.track_cues["a"] = "c1";
    });
    e.r->render();
    EXPECT_EQ(e.root_class(), "waveform touch-drag playing  ");
    // While the track plays the style sets no --fill; at rest it sets it to 0.
    EXPECT_EQ(e.attr("#wf-scroll-a", "style"), "height: 140px; ");
    EXPECT_EQ(e.attr("#wf-scroll-a", "data-started-at"), "123");
    EXPECT_EQ(e.attr("#wf-scroll-a", "data-duration"), "456");
    EXPECT_EQ(e.attr("#wf-scroll-a", "data-fill-width"), "240.00002");
    // The segment from 0.2 to 0.8 of the file, in single precision.
    EXPECT_TRUE(e.has("rect", {{"x", "80"}, {"style", "width: calc(var(--fill, 0) * 240.00002px);"}})) << "the clip";
    // The playhead is 2 px wide and the 1 px taken off centres it on the played edge: at half fill
    // its left side is at 80 + 120 - 1 = 199.
    EXPECT_NE(e.find("rect", {{"style", "x: calc(80px + var(--fill, 0) * 240.00002px - 1px);"}}), 0u)
        << "the playhead";

    (*e.h).field(&GlobalStore::live_playback, StoreField::live_playback).write({});
    e.r->render();
    EXPECT_EQ(e.root_class(), "waveform touch-drag   ");
    EXPECT_EQ(e.attr("#wf-scroll-a", "data-started-at"), "");
    EXPECT_EQ(e.attr("#wf-scroll-a", "data-fill-width"), "");
    EXPECT_FALSE(e.has("rect", {{"width", "2"}, {"fill", "var(--playing-color)"}})) << "no playhead";
}

}  // namespace
}  // namespace waveform_test
