// The status memos of the desk's row types over a real application store and its row playback:
// the indicator strips per type in their order, the autoplay and run-source rules, the track
// row's own view, and that the memo follows what it reads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/duration_text.hpp"
#include "engine/state/row_playback.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "reactive/memo.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "ui/components/rows/row_types.hpp"

namespace {

using namespace state_test;
using core::Duration;
using shared_ui::components::IndicatorSeverity;
using shared_ui::components::RowIndicator;
using shared_ui::components::RowPlaybackView;
using shared_ui::components::RowStatus;
namespace rows = tolvane::ui::components::rows;

// "file-x E Audio file not found; volume-x W ..." (the icon's file stem, the severity's letter).
std::string strip_text(const std::vector<RowIndicator>& strip) {
    // Needs each icon pointer to be set and each source to be a path ending in a four-character
    // extension such as ".svg".
    std::string out;
    for (const auto& i : strip) {
        std::string_view icon = i.icon->source;
        // "icons/drum.svg" loses "icons/" here and ".svg" on the next line, which leaves "drum". A
        // source without a slash keeps its whole name, because npos + 1 wraps to 0.
        icon.remove_prefix(icon.rfind('/') + 1);
        icon.remove_suffix(4);
        if (!out.empty()) out += "; ";
        // The severity is used as an index into "EWI", so the letters must stay in the order of
        // the enumerators' values: 0 gives E, 1 gives W and 2 gives I.
        out += std::string(icon) + " " + "EWI"[static_cast<int>(i.severity)] + " " + std::string(i.text);
    }
    return out;
}

// "active fill 1000+60000 elapsed 00:00:18 ... '-00:00:42' done", zero parts left out.
std::string view_text(const RowPlaybackView& v) {
    // The words come in a fixed order whatever is set, so that a whole view can be compared as one
    // string.
    std::string out = v.active ? "active" : "idle";
    // Compared with a default anchor and not with zero lengths, so a fill that has only a start
    // would still be printed.
    if (v.fill != shared_ui::FillAnchor{})
        out += " fill " + std::to_string(v.fill.start_ms) + "+" + std::to_string(v.fill.duration_ms);
    if (!v.elapsed.is_zero()) out += " elapsed " + core::format_hms(v.elapsed);
    if (!v.remaining.is_zero()) out += " remaining " + core::format_hms(v.remaining);
    if (!v.length.is_zero()) out += " length " + core::format_hms(v.length);
    // Quoted and written even when empty, so that a view without text reads '' and differs from
    // one whose text is 00:00:00.
    out += " '" + v.length_text + "'";
    if (v.done) out += " done";
    return out;
}

// Plays from 10 s to 70 s, so its own length is 60 s, the "00:01:00" that many of the expected
// views below hold.
Track audio_track(std::string id, std::string output = "out") {
    AudioTrack audio;
    audio.output = std::move(output);
    audio.start = Duration::from_secs(10);
    audio.end = Duration::from_secs(70);
    audio.sourceinfo = SourceInfo{};  // analysed: the length is known
    return make_track(std::move(id), std::move(audio));
}

// Keeps the defaults of ClickTrack; tests that need an end marker set it on the returned track.
Track click_track(std::string id) { return make_track(std::move(id), ClickTrack{}); }

// A control track whose command the OSC device "osc" cannot build (a snapshot needs a console
// preset), or one it can (a custom text).
Track control_track(std::string id, bool sendable = false) {
    // The device id must match the one Desk puts into the project, otherwise the sendable variant
    // would have no device to be built for.
    ControlTrack control;
    control.device = "osc";
    control.command = sendable ? ControlAction{ActionCustom{"/go"}} : ControlAction{ActionSnapshot{}};
    return make_track(std::move(id), std::move(control));
}

// A track that starts at marker 7, which no track of its cue has.
Track marker_track(std::string id) {
    // Everything but the trigger is that of audio_track, which sets no markers, so the search for
    // marker 7 finds none.
    Track t = audio_track(std::move(id));
    t.trigger = Trigger::AtMarker;
    t.marker = 7;
    return t;
}

// The store with one cue "c", the OSC device, a timecode source with a clock ("tc1") and one
// without ("tc2"), and the tag "on" (active); the main window's row playback over it.
struct Desk {
    // Declared first because the playback and the context below are built from its store, and
    // members are initialised in the order of their declaration.
    Harness h;
    EngineRowPlayback playback{*h};
    rows::DeskRowsContext context{h.store.get()};

    Desk() {
        (*h).project().update([](project::Project& p) {
            // The project parts that the rows look up by id are put in once here; cues, reports
            // and live plays are added by the tests.
            ControlDevice osc;
            osc.id = "osc";
            osc.kind = DeviceOSC{};
            p.control_devices = {osc};
            p.timecodes.resize(2);
            p.timecodes[0].id = "tc1";
            p.timecodes[1].id = "tc2";
            // The tag is active, so a condition {"on", true} is met and {"on", false} fails, while
            // an id such as "gone" matches no tag.
            p.tags = {Tag{"on", "On", true}};
        });
    }
    // Puts in a list of just this cue, so it sits at index 0, where cue_status and tracks look for
    // it.
    void set_cue(Cue cue) { h.set_cues({std::move(cue)}); }
    // The key is the pair of cue id and track id, with the cue fixed to "c". A report does not
    // need the track to exist yet, so a case may report before set_cue.
    void report_track(const std::string& track, playback::RouteState route, bool missing = false) {
        (*h).field(&GlobalStore::device_status, StoreField::device_status).update([&](PlaybackDeviceStatus& s) {
            s.tracks[{"c", track}] = {route, missing};
        });
    }
    // Writes a live entry under the given id, creating it if there is none. An id other than "c"
    // serves the device rows, whose previews are found under the device's id.
    void play(const std::function<void(playback::LiveCue&)>& f = {}, const std::string& id = "c") {
        (*h).field(&GlobalStore::live_playback, StoreField::live_playback).update([&](playback::LivePlayback& l) {
            auto& cue = l.live_cues[id];
            // Set before f runs, so that a case can override it. Without it a cue with loop on
            // would depend on the default of the live entry to be shown as looping.
            cue.looping = true;
            if (f) f(cue);
        });
    }
    // Sets the application-wide switch and not a cue's autostart flag; the autoplay rule needs
    // both.
    void set_autoplay(bool on) {
        (*h).settings().update([&](settings::Settings& s) { s.autoplay_enabled = on; });
    }
    // Computes the status anew from the store at each call, which is why the memo test can wrap it
    // and follow its reads.
    RowStatus cue_status(bool preview_tracking = false) {
        return rows::CueRows::row_status((*h).cues(), 0, playback, preview_tracking, context);
    }
    // A lens on the track list of cue 0. The track rows take a list and an index, and may need the
    // sibling tracks too, as for a click track that ends at another track's marker.
    reactive::Lens<std::vector<Track>> tracks() { return (*h).cue(0).field(&Cue::tracks, 25); }
};

// The id must be "c", because report_track and play write under that id by default.
Cue cue_with(std::vector<Track> tracks) {
    Cue cue = make_cue("c");
    cue.tracks = std::move(tracks);
    return cue;
}

// Compares the whole strip as one string, so a wrong order, a missing entry and an extra entry all
// fail. Each case changes a cue and a desk before the cue goes into the store.
TEST(CueRowStatus, IndicatorsInStripOrder) {
    struct Case {
        const char* name;
        // Gets the cue by reference and before set_cue, so its changes reach the store only with
        // the copy made afterwards.
        std::function<void(Desk&, Cue&)> setup;
        std::string strip;
    };
    const Case cases[] = {
        {"a plain cue", [](Desk&, Cue&) {}, ""},
        {"every indicator",
         [](Desk& d, Cue& c) {
             // a1 carries the file and output reports, a2 the marker that is not found, and k1 the
             // command that cannot be sent. One track for each trouble shows that the cue's strip
             // gathers them from all its tracks.
             c.tracks = {audio_track("a1"), marker_track("a2"), control_track("k1")};
             // One report yields two entries: the missing file as an error and the backup route as
             // a warning.
             d.report_track("a1", playback::RouteState::ViaBackup, true);
             // This is the cue's own counter. The track row below reads the counter of its audio
             // instead.
             c.analysis_count = 1;
             c.trackcrossfade = Duration::from_secs(2);
             // The two shuffle flags, randomize and shuffleafterplay, are independent and give two
             // entries with the same icon, so only the text tells them apart.
             c.loop = c.randomize = c.shuffleafterplay = c.locked = c.pinned = c.autostart = true;
             // The same source is used for trigger and run, and still each gives its own timer
             // entry, the trigger's first.
             c.tctriggersource = "tc1";
             c.tcrunsource = "tc1";
         },
         "file-x E Audio file not found; volume-x W Output device unavailable, playing through backup; "
         "telescope W Analyzing audio file; move-diagonal I Crossfade between tracks; repeat I Loop is on; "
         "shuffle I Shuffle on play; shuffle I Played tracks move to the end on stop; lock I Cue is locked; "
         "pin I Pinned; map-pin-x E Marker or click not found; triangle-alert E A control command cannot be sent; "
         "clock I Autoplay is enabled; timer I Triggered by timecode; timer I Runs with timecode"},
        {"an unavailable output anywhere outweighs a backup",
         [](Desk& d, Cue& c) {
             // The track without output stands between two that play through a backup, so taking
             // the first or the last report would give the warning and fail the case.
             c.tracks = {audio_track("a1"), click_track("k1"), audio_track("a2")};
             d.report_track("a1", playback::RouteState::ViaBackup);
             d.report_track("k1", playback::RouteState::NoOutput);
             d.report_track("a2", playback::RouteState::ViaBackup);
         },
         "volume-x E Output device unavailable"},
        {"a missing file counts for audio tracks only",
         [](Desk& d, Cue& c) {
             c.tracks = {click_track("k1")};
             // The route is Direct and only the missing flag is set, so the empty strip shows that
             // the flag is disregarded for a click track.
             d.report_track("k1", playback::RouteState::Direct, true);
         },
         ""},
        {"reports of another cue's tracks do not count",
         [](Desk& d, Cue& c) {
             c.tracks = {audio_track("a1")};
             (*d.h).field(&GlobalStore::device_status, StoreField::device_status).update([](PlaybackDeviceStatus& s) {
                 // The track id is the same and only the cue id differs, so a lookup by track id
                 // alone would wrongly show two errors here.
                 s.tracks[{"other", "a1"}] = {playback::RouteState::NoOutput, true};
             });
         },
         ""},
        {"three unsendable control tracks give one indicator",
         [](Desk&, Cue& c) {
             // k2 can be sent and the other three cannot; the entry tells that there is at least
             // one and does not count them.
             c.tracks = {control_track("k1"), control_track("k2", true), control_track("k3"), control_track("k4")};
         },
         "triangle-alert E A control command cannot be sent"},
        {"sendable control tracks give none", [](Desk&, Cue& c) { c.tracks = {control_track("k1", true)}; }, ""},
        {"a loop stopped while playing",
         [](Desk& d, Cue& c) {
             c.loop = true;
             // The record still says loop while the live entry says it no longer loops. This
             // difference turns the informational entry into an error.
             d.play([](playback::LiveCue& l) { l.looping = false; });
         },
         "repeat E Loop stopped, the cue ends after this iteration"},
        {"a loop playing on",
         [](Desk& d, Cue& c) {
             c.loop = true;
             // play sets looping to true, so record and live entry agree and the plain loop entry
             // stays.
             d.play();
         },
         "repeat I Loop is on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desk for each case, so that neither reports nor live plays carry over to the next.
        Desk d;
        Cue cue = cue_with({});
        c.setup(d, cue);
        d.set_cue(cue);
        EXPECT_EQ(strip_text(d.cue_status().indicators), c.strip);
    }
}

// The cases fix an order of precedence. Switched off wins over everything; then a finished cue
// that is not playing counts as used; then autorearm chooses between "every day" and "ran"; what
// is left is plainly enabled.
TEST(CueRowStatus, AutoplayRule) {
    struct Case {
        // The rows below fill these by position. For example {true, true, false, true, true} is
        // switched on, finished, not live, rearming and already run, and gives the "already used"
        // warning, since finished outweighs the rearming.
        bool on, finished, live, autorearm, ran;
        std::string entry;
    };
    const Case cases[] = {
        {true, false, false, false, false, "clock I Autoplay is enabled"},
        {true, false, true, false, false, "clock I Autoplay is enabled"},
        {false, false, false, false, false,
         "clock E Autoplay is switched off in the top bar, this cue won't autostart"},
        {false, true, false, false, false, "clock E Autoplay is switched off in the top bar, this cue won't autostart"},
        {false, true, true, true, true, "clock E Autoplay is switched off in the top bar, this cue won't autostart"},
        {true, true, false, false, false, "clock W Autoplay already used, reset the cue to arm it again"},
        {true, true, false, true, true, "clock W Autoplay already used, reset the cue to arm it again"},
        // While it plays, a finished cue is not one whose autoplay is used up.
        {true, true, true, false, false, "clock I Autoplay is enabled"},
        {true, false, false, true, false, "clock I Autoplay is enabled, every day"},
        {true, false, true, true, true, "clock I Autoplay is enabled, every day"},
        {true, false, false, true, true, "clock I Autoplay ran, it is armed again after Until"},
        {true, false, false, false, true, "clock I Autoplay is enabled"},
    };
    for (const auto& c : cases) {
        // The cases have no names, so the five flags themselves are printed when one fails.
        SCOPED_TRACE(::testing::Message() << "on " << c.on << " finished " << c.finished << " live " << c.live
                                          << " autorearm " << c.autorearm << " ran " << c.ran);
        Desk d;
        Cue cue = make_cue("c");
        // Autostart is on in every case, because the clock entry is about cues that start by
        // themselves.
        cue.autostart = true;
        cue.finished = c.finished;
        cue.autorearm = c.autorearm;
        cue.autoplay_ran = c.ran;
        d.set_cue(cue);
        // Set for both values, so no case rests on the default of the setting.
        d.set_autoplay(c.on);
        if (c.live) d.play();
        EXPECT_EQ(strip_text(d.cue_status().indicators), c.entry);
    }
}

// The error needs three things together: the cue is playing, the clocks list it as ignored, and
// its source has a clock. Each row after the first takes one of them away and falls back to the
// informational entry.
TEST(CueRowStatus, RunSourceIgnoredOnlyWhilePlaying) {
    struct Case {
        const char* source;
        // live puts an entry into the live playback, and ignored puts the cue's id on the clocks'
        // list; they are set independently of each other.
        bool live, ignored;
        std::string entry;
    };
    const Case cases[] = {
        {"tc1", true, true, "timer E Timecode run source ignored while playing"},
        {"tc1", false, true, "timer I Runs with timecode"},
        {"tc1", true, false, "timer I Runs with timecode"},
        {"tc2", true, true, "timer I Runs with timecode"},  // a source without a clock
        {"gone", true, true, "timer I Runs with timecode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.source << " live " << c.live << " ignored " << c.ignored);
        Desk d;
        Cue cue = make_cue("c");
        cue.tcrunsource = c.source;
        d.set_cue(cue);
        if (c.live) d.play();
        // The list holds cue ids, not source ids, and is filled before the status is read.
        if (c.ignored) d.h.clocks.ignored.push_back("c");
        EXPECT_EQ(strip_text(d.cue_status().indicators), c.entry);
    }
    // A preview of one of its tracks is not the cue playing.
    Desk d;
    // A second row playback over the same store, created with true where the desk's own takes the
    // default. The status is read through it and not through d.playback.
    EngineRowPlayback edit_window(*d.h, true);
    Cue cue = make_cue("c");
    cue.tcrunsource = "tc1";
    d.set_cue(cue);
    // Clock, live entry and ignored mark are all there, as in the first case of the table; only
    // the preview mark on the live entry differs, and the error must not appear.
    d.play([](playback::LiveCue& l) { l.track_preview = true; });
    d.h.clocks.ignored.push_back("c");
    EXPECT_EQ(strip_text(rows::CueRows::row_status((*d.h).cues(), 0, edit_window, false, d.context).indicators),
              "timer I Runs with timecode");
}

// Goes through one cue idle, previewed and previewed without tracking, then reads indexes past the
// end of the lists.
TEST(CueRowStatus, ViewPreviewAndMissingRecord) {
    Desk d;
    Cue cue = cue_with({audio_track("a1")});
    d.set_cue(cue);
    // Tracking is on but nothing is live, so previewing must come from the live entry and not from
    // the request to track.
    RowStatus idle = d.cue_status(true);
    EXPECT_FALSE(idle.view.active);
    EXPECT_EQ(idle.view.length_text, "00:01:00");  // the cue's own length: its one track's
    EXPECT_FALSE(idle.previewing);

    // The live length of 5 s differs on purpose from the cue's own 60 s, so the assertions can
    // tell which of the two the view takes.
    d.play([](playback::LiveCue& l) {
        l.track_preview = true;
        l.started_at_ms = 1000;
        l.length = Duration::from_secs(5);
        l.elapsed = Duration::from_secs(1);
        l.remaining = Duration::from_secs(4);
    });
    RowStatus previewed = d.cue_status(true);
    EXPECT_TRUE(previewed.view.active);
    // Start and length in milliseconds: started at 1000, and 5 s become 5000.
    EXPECT_EQ(previewed.view.fill, (shared_ui::FillAnchor{1000, 5000}));
    EXPECT_EQ(previewed.view.length_text, "00:00:05");
    EXPECT_TRUE(previewed.previewing);
    EXPECT_FALSE(d.cue_status(false).previewing);  // not tracked without the row's preview handler

    // No record at the index: the empty status, for every type.
    EXPECT_EQ(rows::CueRows::row_status((*d.h).cues(), 1, d.playback, true, d.context), RowStatus{});
    // The list holds one track, so index 1 is just past its end.
    EXPECT_EQ(rows::TrackRows::row_status(d.tracks(), 1, d.playback, true, d.context), RowStatus{});
    // The list of a default store is empty, so even index 0 has no record.
    reactive::Store<std::vector<Output>> outputs;
    EXPECT_EQ(rows::OutputRows::row_status(outputs.lens(), 0, d.playback, true, d.context), RowStatus{});
}

// A cue's pad shows the view its row shows: the live play while it plays, else the cue's own
// length with the tag conditions answered by the playback.
TEST(CuePlaybackView, LiveWhilePlayingElseTheCueLength) {
    // The view is taken without a row or a context, from the cue and the playback alone, and in
    // the end compared with what the row gives.
    Desk d;
    d.set_cue(cue_with({}));
    EXPECT_EQ(view_text(rows::CueRows::playback_view((*d.h).cue(0).peek(), d.playback)), "idle '00:00:00'")
        << "no timed track";

    // Its end at 180 s lies well beyond the 60 s of a1, so a length other than 00:01:00 would show
    // that it was counted.
    Track unmet = audio_track("a2");
    unmet.kind = [] {
        AudioTrack audio;
        audio.end = Duration::from_secs(180);
        audio.sourceinfo = SourceInfo{};
        return audio;
    }();
    // The condition asks for the tag to be inactive. The playback answers it, since the cue itself
    // does not hold the state of the project's tags.
    unmet.tags = {TrackTag{"on", false}};  // the tag is active: this track does not play
    d.set_cue(cue_with({audio_track("a1"), unmet}));
    // Taken after the second set_cue, which puts in a new list of cues. The play below writes only
    // to the live playback, so the same cue serves both expectations.
    const Cue& cue = (*d.h).cue(0).peek();
    EXPECT_EQ(view_text(rows::CueRows::playback_view(cue, d.playback)), "idle length 00:01:00 '00:01:00'");

    d.play([](playback::LiveCue& l) {
        l.started_at_ms = 1000;
        // Seconds and nanoseconds, 3725.9 s. The fill keeps the fraction as 3725900 ms, while the
        // text shows whole seconds: 3725 s are 1 h, 2 min and 5 s.
        l.length = Duration{3725, 900'000'000};
        l.elapsed = Duration::from_secs(25);
        l.remaining = Duration::from_secs(3700);
    });
    EXPECT_EQ(view_text(rows::CueRows::playback_view(cue, d.playback)),
              "active fill 1000+3725900 elapsed 00:00:25 remaining 01:01:40 length 01:02:05 '01:02:05'");
    // Both ways to the view must agree, otherwise a cue's pad and its row would show different
    // times.
    EXPECT_EQ(rows::CueRows::playback_view(cue, d.playback), d.cue_status().view) << "the row shows the same";
}

// Changes one source after another, the device reports, the settings and the cue record, and looks
// at the same memo each time.
TEST(CueRowStatus, MemoFollowsDeviceReportsSwitchAndRecord) {
    Desk d;
    Cue cue = cue_with({audio_track("a1")});
    cue.autostart = true;
    d.set_cue(cue);
    // The memo gets no list of what it depends on; it has to pick that up from the reads made
    // inside cue_status.
    reactive::Memo<RowStatus> memo([&] { return d.cue_status(); });
    EXPECT_EQ(strip_text(memo.peek().indicators), "clock I Autoplay is enabled");
    // Two sources change before the next peek, so one look must show both.
    d.report_track("a1", playback::RouteState::NoOutput);
    d.set_autoplay(false);
    EXPECT_EQ(strip_text(memo.peek().indicators),
              "volume-x E Output device unavailable; clock E Autoplay is switched off in the top bar, this cue won't "
              "autostart");
    (*d.h).cue(0).update([](Cue& c) { c.pinned = true; });
    // The pin entry appears between the two others, so the strip is rebuilt in its order and not
    // merely added to.
    EXPECT_EQ(
        strip_text(memo.peek().indicators),
        "volume-x E Output device unavailable; pin I Pinned; clock E Autoplay is switched off in the top bar, this cue "
        "won't autostart");
}

// Without the desk's context the rows still show what the record and the playback tell.
TEST(CueRowStatus, ContextComesFromTheWindow) {
    // The cue has one trait that the record tells, the pin, and one that only the device reports
    // tell, the output. Rendering with and without the context separates them.
    Desk d;
    Cue cue = cue_with({audio_track("a1")});
    cue.pinned = true;
    d.set_cue(cue);
    d.report_track("a1", playback::RouteState::NoOutput);
    // The props of the probe component: a pointer to the desk, with the comparison defaulted so
    // that equal props can be recognised.
    struct Probe {
        Desk* desk;
        bool operator==(const Probe&) const = default;
    };
    // Captures nothing, because the unary plus below turns it into a plain function pointer, which
    // a lambda with captures does not allow. The desk therefore comes in through the props.
    auto probe = [](const Probe& p) -> reactive::Element {
        // A hook, so it is called while a component renders; this is why the test needs a probe
        // component at all.
        const rows::DeskRowsContext context = rows::CueRows::use_row_context();
        return reactive::el("p").text(
            strip_text(rows::CueRows::row_status((*p.desk->h).cues(), 0, p.desk->playback, false, context).indicators));
    };
    // The context is provided at the root in the set-up callback, so the probe finds it when it
    // renders.
    reactive::TestRenderer provided(reactive::component(+probe, Probe{&d}), [&](reactive::VirtualDom& dom) {
        dom.provide_root_context(rows::DeskRowsContext{d.h.store.get()});
    });
    EXPECT_EQ(provided.html(), "<p>volume-x E Output device unavailable; pin I Pinned</p>");
    // With no context provided the device report cannot be reached and its entry is left out,
    // while the pin, read from the record, stays.
    reactive::TestRenderer bare(reactive::component(+probe, Probe{&d}));
    EXPECT_EQ(bare.html(), "<p>pin I Pinned</p>");
}

// The strip of a track has its own order, in which the marker comes before the file, whereas a
// cue's strip has the file first and the marker after the pin.
TEST(TrackRowStatus, IndicatorsInStripOrder) {
    struct Case {
        const char* name;
        // A factory and not a track, so that each case builds its track when it runs.
        std::function<Track()> track;
        // Left empty in cases without reports. The loop tests for that, because calling an empty
        // std::function throws.
        std::function<void(Desk&)> reports;
        std::string strip;
    };
    // Makes a factory for an audio track with the given conditions. The inner lambda holds its own
    // copy of the tags, since it is called long after this call has returned.
    auto tagged = [](std::vector<TrackTag> tags) {
        return [tags] {
            Track t = audio_track("t");
            t.tags = tags;
            return t;
        };
    };
    const Case cases[] = {
        {"an audio track without news", [] { return audio_track("t"); }, {}, ""},
        {"tag conditions met", tagged({{"on", true}}), {}, "tags I Tag conditions met"},
        {"the second condition fails",
         tagged({{"on", true}, {"on", false}}),
         {},
         "tags E Track cannot play: tag conditions not met"},
        {"a deleted tag fails", tagged({{"gone", false}}), {}, "tags E Track cannot play: tag conditions not met"},
        {"a marker that is not there, a missing file", [] { return marker_track("t"); },
         [](Desk& d) { d.report_track("t", playback::RouteState::Direct, true); },
         "map-pin-x E Marker not found; file-x E Audio file not found"},
        {"an unsendable control command",
         [] { return control_track("t"); },
         {},
         "triangle-alert E Command cannot be sent: not in the device's preset, or the level is not a number"},
        {"a sendable one", [] { return control_track("t", true); }, {}, ""},
        {"a failed tag, missing file, no output and an analysis",
         [tagged] {
             // The second pair of parentheses calls the factory at once, so that the track can be
             // changed before it is returned.
             Track t = tagged({{"on", false}})();
             // Two analyses running still give a single telescope entry.
             t.audio()->analysis_count = 2;
             return t;
         },
         [](Desk& d) { d.report_track("t", playback::RouteState::NoOutput, true); },
         "tags E Track cannot play: tag conditions not met; file-x E Audio file not found; "
         "volume-x E Output device unavailable; telescope W Analyzing audio file"},
        {"an audio track through the backup", [] { return audio_track("t"); },
         [](Desk& d) { d.report_track("t", playback::RouteState::ViaBackup); },
         "volume-x W Output device unavailable, playing through backup"},
        {"a click track without output", [] { return click_track("t"); },
         [](Desk& d) { d.report_track("t", playback::RouteState::NoOutput, true); },
         "volume-x E Output device unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desk d;
        // The factories must name the track "t", because the reports are written for that id.
        d.set_cue(cue_with({c.track()}));
        if (c.reports) c.reports(d);
        EXPECT_EQ(strip_text(rows::TrackRows::row_status(d.tracks(), 0, d.playback, false, d.context).indicators),
                  c.strip);
    }
}

// Runs one 60 s audio track through the stages of a play: not playing, waiting, sounding, at its
// end and done.
TEST(TrackRowStatus, ViewLengthAndText) {
    struct Case {
        const char* name;
        std::function<void(playback::LiveTrack&)> live;  // none: the track does not play
        std::string view;
    };
    const Case cases[] = {
        {"idle: its own length", {}, "idle length 00:01:00 '00:01:00'"},
        {"waiting: counts up to its start",
         [](playback::LiveTrack& t) {
             // The wait of 3 s decides the view, as length and as text with a plus; the 60 s
             // remaining do not show.
             t.starts_in = Duration::from_secs(3);
             t.remaining = Duration::from_secs(60);
         },
         "idle length 00:00:03 '+00:00:03'"},
        {"sounding: counts down to its end",
         [](playback::LiveTrack& t) {
             // With 42 s remaining, length and text give what is left and not the full 60 s, which
             // only the fill keeps.
             t.started_at_ms = 1000;
             t.length = Duration::from_secs(60);
             t.elapsed = Duration::from_secs(18);
             t.remaining = Duration::from_secs(42);
         },
         "active fill 1000+60000 elapsed 00:00:18 remaining 00:00:42 length 00:00:42 '-00:00:42'"},
        {"sounding its last second: no text",
         [](playback::LiveTrack& t) {
             // remaining is left untouched, so there is nothing to count down: no length and an
             // empty text, though the fill and the elapsed time are still there.
             t.started_at_ms = 1000;
             t.length = Duration::from_secs(60);
             t.elapsed = Duration::from_secs(60);
         },
         "active fill 1000+60000 elapsed 00:01:00 ''"},
        {"ended while its cue plays: done, with its own length",
         [](playback::LiveTrack& t) {
             // A done track falls back to its own length, and its elapsed time is no longer shown.
             t.done = true;
             t.elapsed = Duration::from_secs(60);
         },
         "idle length 00:01:00 '00:01:00' done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desk d;
        d.set_cue(cue_with({audio_track("t")}));
        // Indexing the live tracks creates the entry for "t" before the case fills it. In the idle
        // case there is no live cue at all.
        if (c.live) d.play([&](playback::LiveCue& l) { c.live(l.tracks["t"]); });
        EXPECT_EQ(view_text(rows::TrackRows::row_status(d.tracks(), 0, d.playback, false, d.context).view), c.view);
    }
}

// The length of a click track can depend on another track of the cue, so the status has to look at
// the whole list and not at one record.
TEST(TrackRowStatus, ClickTrackStoppedByAMarkerIsAsLongAsItsSpan) {
    Desk d;
    Track audio = audio_track("a");
    // With the start moved from 10 s to zero, the marker at 20 s is also 20 s after the beginning
    // of play, which gives the click's expected length.
    audio.audio()->start = Duration{};
    audio.audio()->markers = {TrackMarker{3, Duration::from_secs(20)}};
    Track click = click_track("k");
    click.trigger = Trigger::ImmediateWithDelay;
    // Refers to the marker by its id, 3, which belongs to the audio track and not to the click
    // track itself.
    click.click()->endmarker = 3;
    Track free_click = click_track("f");  // its own ten seconds
    free_click.trigger = Trigger::ImmediateWithDelay;
    // The order gives the indexes used below: 1 is the click with the end marker and 2 the one
    // without.
    d.set_cue(cue_with({audio, click, free_click}));
    EXPECT_EQ(rows::TrackRows::row_status(d.tracks(), 1, d.playback, false, d.context).view.length_text, "00:00:20");
    EXPECT_EQ(rows::TrackRows::row_status(d.tracks(), 2, d.playback, false, d.context).view.length_text, "00:00:10");
}

TEST(TrackRowStatus, KindIcons) {
    // Built by hand from a default track, as there is no helper for this kind.
    Track go_track;
    go_track.kind = GoTrack{};
    const std::pair<Track, std::string_view> kinds[] = {{audio_track("a"), "icons/audio-lines.svg"},
                                                        {control_track("c"), "icons/binary.svg"},
                                                        {go_track, "icons/chevrons-up.svg"},
                                                        {click_track("k"), "icons/drum.svg"}};
    // The icon is compared by its source path, so the test does not depend on which icon object is
    // returned.
    for (const auto& [track, icon] : kinds) EXPECT_EQ(rows::TrackRows::kind_icon(track)->source, icon);
}

TEST(DeviceRowStatus, OutputUnavailableAndPreviews) {
    Desk d;
    Output a;
    a.id = "a";
    Output b;
    b.id = "b";
    // Never gets an entry in the device status, unlike "b", which is reported as available. Both
    // must end with an empty strip.
    Output unreported;
    unreported.id = "u";
    // The outputs live in a store of their own; their reports are in the desk's store and are
    // reached through the context, matched by output id.
    reactive::Store<std::vector<Output>> outputs({a, b, unreported});
    (*d.h).field(&GlobalStore::device_status, StoreField::device_status).update([](PlaybackDeviceStatus& s) {
        s.outputs["a"].unavailable = true;
        s.outputs["b"].unavailable = false;
    });
    auto strip = [&](std::size_t i) {
        return strip_text(rows::OutputRows::row_status(outputs.lens(), i, d.playback, false, d.context).indicators);
    };
    EXPECT_EQ(strip(0), "volume-x E Output device unavailable");
    EXPECT_EQ(strip(1), "");
    EXPECT_EQ(strip(2), "");

    // The plain device rows: no view, no indicators, only the preview flag while tracked.
    MidiDevice midi;
    midi.id = "m";
    reactive::Store<std::vector<MidiDevice>> devices({midi});
    // The live entry is under "m", the id of the device, which is how the row finds its own
    // preview.
    d.play([](playback::LiveCue& l) { l.track_preview = true; }, "m");
    // Starts from an empty status and sets one flag, so the comparison also proves that the view
    // and the indicators stay empty.
    RowStatus previewed;
    previewed.previewing = true;
    EXPECT_EQ(rows::MidiDeviceRows::row_status(devices.lens(), 0, d.playback, true, d.context), previewed);
    EXPECT_EQ(rows::MidiDeviceRows::row_status(devices.lens(), 0, d.playback, false, d.context), RowStatus{});
    // Tracking previews gives an output row no view either.
    EXPECT_TRUE(rows::OutputRows::row_status(outputs.lens(), 0, d.playback, true, d.context).view == RowPlaybackView{});
}

}  // namespace
