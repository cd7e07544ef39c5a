// The Edit Cue window's header row and "Track" panel on a real application
// store: the new tracks of the six buttons and their file dialogs, the empty
// state, when the zoom group and the waveform area show, the zoom steps, the
// marker button and time labels following the live table, the timing form's
// lists, clamps and write rules, the track name's autoname rule and the
// tag-condition label.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panel_harness.hpp"
#include "ui/windows/edit_cue/track_buttons.hpp"

namespace {

using namespace panel_test;

// A dialog that stays open until the test answers it.
class HeldDialog final : public platform::FileDialog {
public:
    // The answer callback is dropped here and in save_file, so such a request can be counted but
    // not answered; open_files alone keeps its callback.
    void open_file(platform::FileDialogRequest request, platform::FileDialogAnswer) override {
        requests.push_back(std::move(request));
    }
    void save_file(platform::FileDialogRequest request, platform::FileDialogAnswer) override {
        requests.push_back(std::move(request));
    }
    void open_files(platform::FileDialogRequest request, platform::FileDialogMultiAnswer done) override {
        requests.push_back(std::move(request));
        // There is one slot: a second open_files call overwrites the callback of the first. A test
        // that holds two dialogs open must take the first callback out before it opens the second.
        pending = std::move(done);
    }
    // Needs an earlier open_files call, since it runs whatever is pending. The slot is emptied
    // before the callback runs, so a dialog opened from inside the callback can store its own
    // answer without losing it.
    void answer(std::vector<std::filesystem::path> files) { std::exchange(pending, {})(std::move(files)); }

    std::vector<platform::FileDialogRequest> requests;
    platform::FileDialogMultiAnswer pending;
};

// Lists the tracks in cue order as "kind name" pairs. A track that is neither audio, go nor
// control is reported as click without being asked, so a wrong kind could also show up under that
// word.
std::string kinds(const Cue& cue) {
    std::vector<std::string> out;
    for (const Track& t : cue.tracks) {
        const char* kind = t.audio() ? "audio" : t.go() ? "go" : t.control() ? "control" : "click";
        out.push_back(fmt::format("{} {}", kind, t.name));
    }
    return fmt::format("{}", fmt::join(out, ", "));
}

TEST(TrackButtons, AppendEmptyTracksOfEachKindAndLeaveTheSelectionAlone) {
    // The second argument is the selected index, so track 1 is selected, and the multi-selection
    // written next covers tracks 0 and 1. Both are compared again after the clicks.
    Panel p({audio("t1", "One"), audio("t2", "Two"), control("t3", "Three")}, 1);
    p.state.track_selection.write({0, 1});
    // looks finds a button by its hint and gives its icon name, followed by a state such as
    // "disabled" or "toggled" where one applies, or "(none)" when there is no such button.
    for (auto [hint, icon] : std::vector<std::pair<std::string, std::string>>{{"New track from file", "plus"},
                                                                              {"Add multitrack", "layers"},
                                                                              {"New audio track", "audio-lines"},
                                                                              {"New go track", "chevrons-up"},
                                                                              {"New control track", "binary"},
                                                                              {"New click track", "drum"}}) {
        EXPECT_EQ(p.looks(hint), icon) << hint;
    }

    // Each click appends at the end, so the new tracks take indices 3 to 6 in click order, and the
    // checks below rely on those positions.
    p.click("New audio track");
    p.click("New go track");
    p.click("New control track");
    p.click("New click track");
    EXPECT_EQ(kinds(p.cue()),
              "audio One, audio Two, control Three, audio Audio "
              "Track, go Go Track, control Control Track, "
              "click Click Track");
    EXPECT_EQ(p.track(3).audio()->output, "out-main");
    EXPECT_EQ(p.track(6).click()->output, "out-main");
    EXPECT_EQ(p.track(4).go()->target, "cue1") << "a go track made here targets its own cue";
    // Ids must differ even for tracks made right after one another, because live playback and the
    // waveform editor look a track up by its id.
    EXPECT_NE(p.track(3).id, p.track(5).id);
    // Appending shifts no existing index, so the selected index and the multi-selection still name
    // the same tracks as before.
    EXPECT_EQ(p.state.selected_track.peek(), 1u);
    EXPECT_EQ(p.state.track_selection.peek(), (std::vector<std::uint64_t>{0, 1}));
    // The harness keeps the edited cue at index 1, so the front cue is a different one and must
    // stay empty.
    EXPECT_EQ(p.store().peek().project.cues.front().tracks.size(), 0u) << "other cues are untouched";
}

TEST(TrackButtons, FileDialogsStartInTheProjectFolderAndACueGoneMeanwhileGetsNothing) {
    std::vector<std::pair<std::vector<std::filesystem::path>, std::string>> opened;
    Panel p({audio("t1", "One")}, 0, [&](reactive::VirtualDom& d) {
        // Puts a recorder in the place of the multitrack window's opener, so the test sees which
        // files and which cue would reach the window without opening one.
        d.provide_root_context(
            ec::MultitrackOpener{[&](std::vector<std::filesystem::path> files, std::string cue) -> runtime::Task<void> {
                opened.emplace_back(std::move(files), std::move(cue));
                co_return;
            }});
    });
    HeldDialog dialog;
    p.store().services().file_dialog = &dialog;
    p.store().field(&GlobalStore::project_path, StoreField::project_path).write("/shows/Gala.tvproject");

    // Cancelled: the multitrack window still gets the (empty) list, for this cue.
    p.click("Add multitrack");
    ASSERT_EQ(dialog.requests.size(), 1u);
    // The start folder is the project path without its file name: "/shows/Gala.tvproject" gives
    // "/shows".
    EXPECT_EQ(dialog.requests[0].start_folder, std::filesystem::path("/shows"));
    dialog.answer({});
    p.r->render();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].first.empty());
    EXPECT_EQ(opened[0].second, "cue1");

    // The cue is deleted while both dialogs are open: nothing is added and no
    // window opens.
    p.click("New track from file");
    // Takes the first dialog's callback out of the single slot, because the next click would
    // overwrite it and only one of the two dialogs could then be answered.
    auto from_file = std::exchange(dialog.pending, {});
    p.click("Add multitrack");
    // Replaces the whole cue list. The cue that both dialogs were opened for is gone, and another
    // cue now stands in the list that could receive the files by mistake.
    p.h.set_cues({make_cue("a")});
    p.r->render();
    // The later dialog is answered first, so neither callback can depend on the dialogs closing in
    // the order they opened.
    dialog.answer({"/m/x.wav"});
    from_file({"/m/one.wav", "/m/two.wav"});
    p.r->render();
    // Three requests in all: the cancelled multitrack dialog, the one for a track from file and
    // the second multitrack one. Answering them opens no further dialog.
    EXPECT_EQ(dialog.requests.size(), 3u);
    EXPECT_EQ(opened.size(), 1u);
    // The cue that remains must not get the tracks in place of the deleted one, which would happen
    // if the callback went by position and not by the cue's id.
    ASSERT_EQ(p.store().peek().project.cues.size(), 1u);
    EXPECT_TRUE(p.store().peek().project.cues[0].tracks.empty());
}

TEST(TrackPanel, ShowsTheEmptyStateWithoutASelectedTrack) {
    Panel p({});
    const std::string empty = "No tracks. Add one with the buttons above the track list.";
    // The whole markup is compared, so the panel may hold nothing besides the message, not even an
    // empty form.
    EXPECT_EQ(p.r->html_of(".panel"),
              "<div class=\"panel\"><div class=\"label empty-state\">" + empty + "</div></div>");
    EXPECT_EQ(p.looks("Zoom in"), "(none)");
    // The waveform area keeps its outer element and renders a placeholder node inside, so only its
    // content comes and goes.
    EXPECT_EQ(p.r->html_of(".waveform"), "<div class=\"waveform\"><!--placeholder--></div>");

    // The selected index is still 0 from the start. Nothing writes the selection here; the new
    // track simply takes that index and so becomes the one shown.
    p.click("New control track");
    EXPECT_EQ(p.text(".inset-label"), "Track") << "the new track at the selected index now shows";
    // With one track in the cue, index 1 is the first that lies past the end.
    p.select(1);
    EXPECT_EQ(p.text(".empty-state"), empty) << "an index past the end selects nothing";
}

TEST(ZoomGroup, ShowsWithTheWaveformOnlyForAnAnalysedAudioTrack) {
    Panel p({control("k", "Cmd"), audio("a", "Song")});
    EXPECT_EQ(p.looks("Zoom in"), "(none)") << "a control track";
    EXPECT_EQ(p.text(".inset-label"), "Track") << "the panel shows all the same";
    p.select(1);
    EXPECT_EQ(p.looks("Zoom in"), "(none)") << "not analysed yet";
    EXPECT_EQ(p.r->html_of(".waveform"), "<div class=\"waveform\"><!--placeholder--></div>");

    // An empty peaks object is enough. Whether the pointer is set decides that a track counts as
    // analysed, not what the peaks contain.
    p.edit_track(1, [](Track& t) { t.audio()->peaks = std::make_shared<const WaveformPeaks>(); });
    EXPECT_EQ(p.looks("Zoom in"), "zoom-in");
    EXPECT_EQ(p.looks("Zoom out"), "zoom-out");
    EXPECT_EQ(p.looks("Zoom to fit"), "maximize");
    EXPECT_EQ(p.looks("Add marker at playhead"), "map-pin-plus disabled") << "the track does not play";
    // The element's id ends in the track's id, here "a".
    EXPECT_NE(p.r->html_of("#wf-scroll-a"), "") << "the waveform editor of the track";
    EXPECT_EQ(p.r->html_of(".wf-time-label"), "") << "no time labels while the track is silent";

    // The way back counts too: zoom buttons left behind would act on a waveform that is no longer
    // drawn.
    p.edit_track(1, [](Track& t) { t.audio()->peaks.reset(); });
    EXPECT_EQ(p.looks("Zoom in"), "(none)") << "analysis cleared";
}

TEST(ZoomGroup, ZoomStepsByPowersOfTwoBetweenOneAndThirtyTwo) {
    // The last argument gives an analysed track. Without it the zoom buttons would not be there to
    // click.
    Panel p({audio("a", "Song", {}, true)});
    std::vector<double> seen;
    // Five steps reach 32, since 2 to the fifth is 32, and the sixth click has to stay there. The
    // way down has the same spare click at 1.
    for (int i = 0; i < 6; ++i) {
        p.click("Zoom in");
        seen.push_back(p.state.waveform_zoom.peek());
    }
    for (int i = 0; i < 6; ++i) {
        p.click("Zoom out");
        seen.push_back(p.state.waveform_zoom.peek());
    }
    EXPECT_EQ(fmt::format("{}", seen), "[2, 4, 8, 16, 32, 32, 16, 8, 4, 2, 1, 1]");
    // The loop above ended at 1, where zooming to fit would change nothing, so the zoom is moved
    // away first.
    p.state.waveform_zoom.write(8.0);
    p.click("Zoom to fit");
    EXPECT_EQ(p.state.waveform_zoom.peek(), 1.0);
}

TEST(ZoomGroup, MarkerButtonAndTimeLabelsFollowTheLiveTable) {
    Panel p({audio("a", "Song", {}, true)});
    p.edit_track(0, [](Track& t) {
        t.audio()->sourceinfo = SourceInfo{};
        // The end at 75 seconds agrees with the live entry below, 65 seconds elapsed plus 10
        // remaining, so the three labels fit together: 00:01:05, -00:00:10 and 00:01:15.
        t.audio()->end = core::Duration::from_secs(75);
    });
    struct Case {
        const char* what;
        std::function<void(Panel&)> set;
        bool sounds;
    };
    // Returns a step that writes a live entry for track "a". The returned lambda copies wait and
    // done, because it is stored in the case list and runs long after this call has ended.
    auto entry = [](std::uint64_t wait, bool done) {
        return [=](Panel& q) {
            q.live("a", [&](playback::LiveTrack& t) {
                t.kind = playback::LiveTrackKind::Sounding;
                // The wait is given in whole seconds, so 0 already covers its last second and
                // counts as sounding, while 2 does not. The done flag overrides this: the same 0
                // with done set is silent.
                t.starts_in = core::Duration::from_secs(wait);
                t.elapsed = core::Duration::from_secs(65);
                t.remaining = core::Duration::from_secs(10);
                t.done = done;
            });
        };
    };
    // The cases run in order on one panel, each starting from what the last one left. The table is
    // emptied before the preview case, so an old entry cannot be what enables the button there.
    const std::vector<Case> cases{
        {"waiting two more seconds", entry(2, false), false},
        {"in the last second of its wait", entry(0, false), true},
        {"ended while its cue plays", entry(0, true), false},
        {"gone from the table",
         [](Panel& q) {
             q.store().field(&GlobalStore::live_playback, StoreField::live_playback).write({});
             q.r->render();
         },
         false},
        {"previewed on its own",
         [](Panel& q) {
             q.store()
                 .field(&GlobalStore::live_playback, StoreField::live_playback)
                 .update([](playback::LivePlayback& l) {
                     // This entry sits under the key "preview" and not under the panel's own cue,
                     // so the track has to be found by its id in a preview as well. Its elapsed
                     // time is left unset.
                     auto& preview = l.live_cues["preview"];
                     preview.track_preview = true;
                     preview.tracks["a"].remaining = core::Duration::from_secs(10);
                 });
             q.r->render();
         },
         true},
    };
    for (const auto& c : cases) {
        c.set(p);
        EXPECT_EQ(p.looks("Add marker at playhead"), c.sounds ? "map-pin-plus" : "map-pin-plus disabled") << c.what;
        // The labels come as a set: three while the track sounds, none otherwise.
        EXPECT_EQ(p.r->dom().query_all(".wf-time-label").size(), c.sounds ? 3u : 0u) << c.what;
    }

    // The last case was the preview, which sets no elapsed time, so a full entry is written again
    // before the label texts are compared.
    entry(0, false)(p);
    EXPECT_EQ(p.r->html_of(".center"),
              "<div class=\"horizontal center\" style=\"position: absolute; bottom: "
              "6px; left: 0px; right: 0px; "
              "pointer-events: none;\"><div class=\"wf-time-label\">00:01:05</div>"
              "<div class=\"wf-time-label\">-00:00:10</div><div "
              "class=\"wf-time-label\">00:01:15</div></div>");
}

TEST(TimingForm, EndAtMarkerShowsAsAtMarkerWithEndToggled) {
    // Intro lies above the selected track and brings marker 1, so the marker row has something to
    // offer.
    Panel p({audio("i", "Intro", {1}), audio("s", "Song")}, 1);
    p.edit_track(1, [](Track& t) { t.trigger = Trigger::EndAtMarker; });
    // Dropdown 0 is the trigger list. EndAtMarker is a trigger value of its own but has no entry
    // there; the label "At marker" together with the toggled End button stands for it.
    EXPECT_EQ(p.dropdown_texts().at(0), "At marker");
    EXPECT_EQ(p.options(0),
              "After previous=After previous, Immediately=Immediately, With "
              "previous=With previous, "
              "At marker=At marker, Sync to click=Sync to click");
    const std::string end = "Track ends on the marker instead of starting there (count-ins)";
    EXPECT_EQ(p.looks(end), "End toggled");

    // The list already shows "At marker" in this state, so choosing it again must not quietly
    // switch End off.
    p.choose(0, "At marker");
    EXPECT_EQ(p.track(1).trigger, Trigger::EndAtMarker) << "choosing At marker keeps End at marker";
    p.click(end);
    EXPECT_EQ(p.track(1).trigger, Trigger::AtMarker);
    EXPECT_EQ(p.looks(end), "End");
    p.click(end);
    EXPECT_EQ(p.track(1).trigger, Trigger::EndAtMarker);

    p.choose(0, "Immediately");
    EXPECT_EQ(p.track(1).trigger, Trigger::ImmediateWithDelay);
    EXPECT_EQ(p.looks(end), "(none)") << "the marker row belongs to the marker modes";
    // The text goes to the form as if the list had sent it. An unknown label leaves the trigger
    // chosen just before as it is.
    p.choose(0, "Later");
    EXPECT_EQ(p.track(1).trigger, Trigger::ImmediateWithDelay) << "a text that is no label";
}

TEST(TimingForm, OtherKindsOfferNoSyncAndShowNothingForIt) {
    Panel p({control("k", "Cmd")});
    EXPECT_EQ(p.options(0),
              "After previous=After previous, Immediately=Immediately, With "
              "previous=With previous, "
              "At marker=At marker");
    // Short input is read from the right as minutes and seconds: "1:5" is 60 + 5 = 65 seconds.
    p.type_delay("1:5");
    EXPECT_EQ(p.track(0).delay, core::Duration::from_secs(65));

    // Set directly on the track, since the list does not offer it for this kind. The form then
    // shows an empty text instead of a wrong label, and neither the delay nor the sync grid.
    p.edit_track(0, [](Track& t) { t.trigger = Trigger::SyncToClick; });
    EXPECT_EQ(p.dropdown_texts(), std::vector<std::string>{""}) << "no label for a mode it is not offered";
    EXPECT_EQ(p.r->dom().query("[placeholder=00:00:00.000]"), nullptr) << "no delay";
    EXPECT_TRUE(p.r->dom().query_all("input.stepper").empty()) << "no sync grid";
}

TEST(TimingForm, SyncGridFillsItsDefaultsClampsItsNumbersAndStoresItsChoices) {
    // Click tracks lie at 0 and 2 and the selected track is at 4, so "nearest above" must give c2
    // and not c0. Marker 7 is stored before 3, which tells stored order from numeric order.
    Panel p({click("c0", "Click A"), audio("a1", "Bed"), click("c2", "Click B"), control("k3", "Cmd"),
             audio("s", "Song", {7, 3})},
            4);
    p.edit_track(4, [](Track& t) { t.audio()->syncbeats = 4; });
    p.choose(0, "Sync to click");
    EXPECT_EQ(p.track(4).trigger, Trigger::SyncToClick);
    EXPECT_EQ(p.track(4).audio()->syncclick, "c2") << "the nearest click track above";
    EXPECT_EQ(p.track(4).audio()->syncmarker, 7) << "the first marker in stored order";
    // The dropdowns are, in order, trigger, sync click and sync marker. The harness places a
    // marker at as many seconds as its id, hence 00:00:07 for m7.
    EXPECT_EQ(p.dropdown_texts(), (std::vector<std::string>{"Sync to click", "Click B", "m7 \u00b7 00:00:07"}));
    EXPECT_EQ(p.r->dom().query("[placeholder=00:00:00.000]"), nullptr) << "no delay in sync mode";
    // The entry with the empty value is "None". Choosing it stores an empty click id.
    EXPECT_EQ(p.options(1), "=None, c0=Click A, c2=Click B");
    EXPECT_EQ(p.options(2), "7=m7 \u00b7 00:00:07, 3=m3 \u00b7 00:00:03");

    struct Typed {
        std::size_t stepper;
        const char* text;
        std::int64_t stored;
    };
    // Stepper 0 is the beats and stepper 1 the offset. Halves round up, so 2.5 beats become 3, and
    // beats stop at 0 while the offset stops at 5000 either way. The last rows leave 12 and -5000
    // for the check at the end.
    for (const auto& t : std::vector<Typed>{
             {0, "2.5", 3}, {0, "-3", 0}, {0, "12", 12}, {1, "7000", 5000}, {1, "-12.6", -13}, {1, "-9000", -5000}}) {
        p.type_number(t.stepper, t.text);
        const AudioTrack& a = *p.track(4).audio();
        // Both branches are widened to 64 bits, so the beat count and a negative offset such as
        // -13 meet in one signed type.
        EXPECT_EQ(t.stepper == 0 ? std::int64_t{a.syncbeats} : std::int64_t{a.syncoffset}, t.stored) << t.text;
    }

    p.choose(2, "+3");
    EXPECT_EQ(p.track(4).audio()->syncmarker, 3);
    p.choose(2, "3x");
    EXPECT_EQ(p.track(4).audio()->syncmarker, 3) << "a value that does not parse";
    p.choose(1, "");
    EXPECT_EQ(p.track(4).audio()->syncclick, "") << "None";
    // A click is chosen again first. After "None" the field was empty already, and the check below
    // could not tell whether leaving sync emptied it.
    p.choose(1, "c0");
    p.choose(0, "After previous");
    const AudioTrack& a = *p.track(4).audio();
    // The expected text starts with a space because the click, its first part, is empty.
    EXPECT_EQ(fmt::format("{} {} {} {}", a.syncclick, a.syncmarker, a.syncbeats, a.syncoffset), " 3 12 -5000")
        << "leaving sync empties only the click";
}

TEST(TimingForm, PlaceholdersStandInForEmptyLists) {
    Panel p({audio("s", "Song"), control("k", "Cmd"), go("g", "Go")});
    p.edit_track(0, [](Track& t) { t.trigger = Trigger::SyncToClick; });
    // text joins the contents of the nested elements without separators, so labels, placeholders
    // and units run together here.
    EXPECT_EQ(p.text(".center-2"),
              "ClickNo click tracks aboveAfterbeatsMarkerNo "
              "markers on this trackOffsetms");
    EXPECT_EQ(*p.r->dom().query(".center-2")->attribute("style"),
              "grid-auto-rows: calc(var(--element-height) + var(--border-width) * 2);");

    p.edit_track(0, [](Track& t) { t.trigger = Trigger::AtMarker; });
    EXPECT_EQ(p.text(".placeholder"), "No markers above");
    // Track 0 had nothing above it at all. Track 2 has an audio track above, but one without
    // markers, and must show the same message.
    p.select(2);
    p.edit_track(2, [](Track& t) { t.trigger = Trigger::AtMarker; });
    EXPECT_EQ(p.text(".placeholder"), "No markers above") << "the audio track above has no markers";
}

TEST(TimingForm, MarkerRowOffersTheMarkersAboveAndStoresTheChosenId) {
    // The go track at index 2 is selected, so markers 1, 2 and 5 lie above it and Outro's marker 9
    // lies below and is left out.
    Panel p({audio("i", "Intro", {1, 2}), audio("l", "Loop", {5}), go("g", "Jump"), audio("o", "Outro", {9})}, 2);
    p.edit_track(2, [](Track& t) { t.trigger = Trigger::AtMarker; });
    EXPECT_EQ(p.options(1), "1=m1 \u00b7 Intro, 2=m2 \u00b7 Intro, 5=m5 \u00b7 Loop");
    EXPECT_EQ(p.dropdown_texts().at(1), "") << "marker 0: none chosen";
    p.choose(1, "+5");
    EXPECT_EQ(p.track(2).marker, 5);
    EXPECT_EQ(p.dropdown_texts().at(1), "m5 \u00b7 Loop");
    p.choose(1, "-1");
    EXPECT_EQ(p.track(2).marker, 5) << "not an unsigned number";
    // 4294967295 is the largest unsigned 32-bit number. The field is signed, so the same bits read
    // as -1.
    p.choose(1, "4294967295");
    EXPECT_EQ(p.track(2).marker, -1) << "kept as the file's unsigned value";
}

TEST(TimingForm, AnotherSelectedTrackGetsFreshControls) {
    Panel p({audio("a", "A"), audio("b", "B")});
    // Finds the delay input by its placeholder and gives its node id, which stays the same only
    // while the element itself is kept.
    const auto delay_id = [&] { return p.r->dom().query("[placeholder=00:00:00.000]")->id; };
    const std::uint32_t first = delay_id();
    p.edit_track(0, [](Track& t) { t.delay = core::Duration::from_secs(3); });
    EXPECT_EQ(delay_id(), first) << "an edit of the same track keeps the control";
    p.select(1);
    // A new node means the other track does not inherit the input's state, such as half-typed
    // text.
    EXPECT_NE(delay_id(), first);
}

TEST(TrackPanel, EditsElsewhereInTheShowRenderNoPart) {
    Panel p({audio("a", "Song", {1}, true), control("k", "Cmd")});
    const auto cue_at = [&](std::size_t i) { return p.store().cue(i); };
    // The counter is reset after the panel has been built, so that its first render is not
    // counted.
    part_renders() = 0;
    cue_at(1).field(&Cue::name, 1).write("Renamed");  // a keystroke in the cue name
    cue_at(0).field(&Cue::tracks, 25).update([](std::vector<Track>& t) { t.push_back(new_control_track()); });
    p.store().selected_index().write(2);
    // The three writes above are rendered together, so a count of 0 clears each of them: another
    // cue's tracks, this cue's name and the store's selected cue.
    p.r->render();
    EXPECT_EQ(part_renders(), 0);

    cue_at(1).field(&Cue::tracks, 25).at(0).field(&Track::name, 1).write("Song 2");
    p.r->render();
    // Shows that the counter works, without which the 0 above would prove nothing. The number of
    // parts that show the name is left open.
    EXPECT_GE(part_renders(), 1) << "an edit of the selected track renders what shows it";
}

TEST(TrackPanel, NameEditsFollowTheAutonameRule) {
    struct Case {
        Track track;
        const char* typed;
        bool autoname;
    };
    // A blank name, empty or only spaces and tabs, keeps automatic naming on for go and control
    // tracks but not for audio and click tracks. Any other text turns it off.
    const std::vector<Case> cases{
        {control("k", "Cmd"), "", true},        {control("k", "Cmd"), " \t", true}, {go("g", "Go"), "  ", true},
        {go("g", "Go"), "Jump", false},         {audio("a", "Song"), "", false},    {click("c", "Click"), "", false},
        {control("k", "Cmd"), " Fire ", false},
    };
    for (const auto& c : cases) {
        Panel p({c.track});
        // Starting from true makes the rows that expect false show that typing switched the flag
        // off.
        p.edit_track(0, [](Track& t) { t.autoname = true; });
        p.type_name(c.typed);
        // The name is stored exactly as typed, so " Fire " keeps its spaces and a blank name stays
        // blank.
        EXPECT_EQ(p.track(0).name, c.typed) << c.track.name << " '" << c.typed << "'";
        EXPECT_EQ(p.track(0).autoname, c.autoname) << c.track.name << " '" << c.typed << "'";
    }
}

TEST(TrackPanel, TagLabelNamesEachConditionAndMarksTheUnmetOnes) {
    Panel p({audio("a", "Song")});
    // Looks the label up anew on each call, since a render may have replaced the node.
    const auto label = [&] {
        return p.r->dom().outer_html(*p.inside(*p.r->dom().query(".space-between"), ".label").at(0));
    };
    EXPECT_EQ(label(), "<div class=\"label nowrap-elipsis\">No tags</div>");

    // Nothing renders right after this write; edit_track below does it for both changes. The later
    // write to the tags has to call render itself.
    p.store().project().update([](project::Project& pr) {
        pr.tags = {{"band", "Band", true}, {"rain", "Rain", true}};
    });
    // Each condition pairs a tag id with the state it asks for. Both tags are on, so "band" wanted
    // on is met and "rain" wanted off is not.
    p.edit_track(0, [](Track& t) { t.tags = {{"band", true}, {"rain", false}}; });
    EXPECT_EQ(label(),
              "<div class=\"label nowrap-elipsis\"><span>Band</span>, "
              "<span class=\"tag-unmet\">not Rain</span></div>");

    // The track keeps its condition on the removed "band" tag, which now counts as unmet, and
    // switching "rain" off meets the other one. The two marks trade places.
    p.store().project().update([](project::Project& pr) { pr.tags = {{"rain", "Rain", false}}; });
    p.r->render();
    EXPECT_EQ(label(),
              "<div class=\"label nowrap-elipsis\"><span "
              "class=\"tag-unmet\">(deleted tag)</span>, "
              "<span>not Rain</span></div>");
}

}  // namespace
