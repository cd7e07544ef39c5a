// The go track's form on a real store: the rows of each action, what choosing an action resets, the
// cue and timecode lists, the frame rate of "Start At", the time fields and the fade curve.
#include "ui/components/track_go/go_track.hpp"
#include "track_click/editor_harness.hpp"
#include "ui/components/track_editor/fade_curve_dropdown.hpp"

namespace {

using namespace editor_test;
namespace tg = tolvane::ui::components::track_go;

// The rate defaults to 25 fps, so a source built without one cannot be told from the form's
// fallback rate; the sources used as targets name theirs.
TimecodeSource source(std::string id, std::string name, TimecodeKind kind, TimecodeControl control,
                      FrameRate fps = FrameRate::Fps25) {
    TimecodeSource s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.kind = kind;
    s.control = control;
    s.fps = fps;
    return s;
}

// A show of cues 7 "Intro" (id "a"), 1234 "Outro" (id "b") and the edited cue "c1" (number 3)
// holding the go track, with four timecode sources of which two are remote-controlled outputs.
struct GoForm : EditorHarness {
    // The action is written straight to the store, not chosen in the dropdown, so the other fields
    // keep the values a new go track has, including its target.
    explicit GoForm(GoAction action = GoAction::PlayCue)
        : EditorHarness(tg::go_track,
                        {named_cue("a", 7, "Intro"), named_cue("b", 1234, "Outro"),
                         cue("c1", {named(new_go_track("c1"), "g1", "Go")}, 3)},
                        "c1", 0) {
        edit_project([](project::Project& p) {
            p.cues[2].name = "Here";
            // Only "ltc" and "mtc" are both outputs and remote-controlled. "cued" fails on the
            // control and "in" on the kind, so each condition of the list is tested on its own.
            // The tests also rely on "mtc" being last.
            p.timecodes = {
                source("ltc", "LTC out", TimecodeKind::Output, TimecodeControl::Remote, FrameRate::Fps30),
                source("cued", "Cued", TimecodeKind::Output, TimecodeControl::CueTriggered),
                source("in", "In", TimecodeKind::Input, TimecodeControl::Remote),
                source("mtc", "MTC out", TimecodeKind::Output, TimecodeControl::Remote, FrameRate::Fps2997Df)};
        });
        set([&](GoTrack& g) { g.mode = action; });
    }
    static Cue named_cue(std::string id, std::uint32_t number, std::string name) {
        Cue c = cue(std::move(id), {}, number);
        c.name = std::move(name);
        return c;
    }
    // Valid only while the edited track is a go track; a test that changes its kind must not call
    // this afterwards.
    const GoTrack& go() { return *track().go(); }
    // What the timecode field shows now: the field keeps the text it was made with, and the page is
    // told each new text by script.
    std::string start_at() const {
        // Scripts are searched from the newest back, and the first that sets a timecode field
        // gives the current text. Scripts for other purposes are skipped.
        for (auto run = page->runs.rbegin(); run != page->runs.rend(); ++run) {
            const std::string& s = (*run)->script;
            const auto at = s.rfind("el.value = \"");
            if (s.find("timecode-input-") == std::string::npos || at == std::string::npos) continue;
            // 12 is the length of the searched text up to and including its opening quote, so the
            // value starts right after it and runs to the next quote.
            const auto from = at + 12;
            return s.substr(from, s.find('"', from) - from);
        }
        return "(none)";
    }
    void set(const std::function<void(GoTrack&)>& f) {
        edit([&](Track& t) { f(*t.go()); });
    }
};

TEST(GoTrackForm, EachActionShowsItsRows) {
    const std::pair<GoAction, const char*> cases[] = {
        {GoAction::SelectCue, "Action, Cue"},
        {GoAction::PlayCue, "Action, Cue, Start Override, Fade In Override, Fade Curve"},
        {GoAction::StopCue, "Action, Cue, Fade Override, Fade Curve"},
        {GoAction::StopLoop, "Action, Cue"},
        {GoAction::StopAllCues, "Action, Fade Override, Fade Curve"},
        {GoAction::StopAllCuesBefore, "Action, Fade Override, Fade Curve"},
        {GoAction::TimecodeStart, "Action, Timecode, Start At"},
        {GoAction::TimecodeStop, "Action, Timecode"},
        {GoAction::Wait, "Action, Duration"},
    };
    // A new form for each action keeps one action's state from affecting the rows of the next.
    for (const auto& [action, rows] : cases) {
        GoForm f(action);
        EXPECT_EQ(fmt::format("{}", fmt::join(f.rows(), ", ")), rows) << static_cast<int>(action);
    }
    GoForm f;
    EXPECT_EQ(f.options("Action"),
              "Select Cue, Play Cue, Stop Cue, Stop Loop, "
              "Stop All Cues, Stop All Cues Before, "
              "Timecode Start, Timecode Stop, Wait");
    EXPECT_EQ(f.row("Action"), "Play Cue");

    // When the track is of another kind the component renders only a placeholder, with no rows and
    // no error.
    GoForm other;
    other.edit([](Track& t) { t.kind = ClickTrack{}; });
    EXPECT_EQ(other.r->html(), "<div class=\"editor\"><!--placeholder--></div>");
}

TEST(GoTrackForm, ChoosingAnActionResetsTheOtherFieldsEvenWhenItIsAlreadySet) {
    GoForm f;
    // Gives every field except the action a value other than its default, so that a reset can be
    // seen.
    auto fill = [&] {
        f.set([](GoTrack& g) {
            g.target = "a";
            g.fadeoverride = core::Duration::from_secs(2);
            g.startoverride = core::Duration::from_secs(3);
            g.fadecurve = FadeCurve::SCurve;
        });
    };
    fill();
    EXPECT_EQ(f.row("Cue"), "007 Intro");
    EXPECT_EQ(f.row("Fade Curve"), "S Curve");

    // Fields are cleared in the store and not merely hidden: the start override is zero too,
    // although Stop Cue has no row for it.
    f.choose("Action", "Stop Cue");
    EXPECT_EQ(f.go().mode, GoAction::StopCue);
    EXPECT_EQ(f.go().target, "");
    EXPECT_TRUE(f.go().fadeoverride.is_zero());
    EXPECT_TRUE(f.go().startoverride.is_zero());
    EXPECT_EQ(f.row("Cue"), "");
    EXPECT_EQ(f.row("Fade Override"), "");
    EXPECT_EQ(f.row("Fade Curve"), "Linear");

    // The action goes back through the store, which resets nothing. Choosing Play Cue next
    // therefore picks the action already set, and the comparison of the whole track shows that
    // this resets the fields as well.
    f.set([](GoTrack& g) { g.mode = GoAction::PlayCue; });
    fill();
    f.choose("Action", "Play Cue");
    EXPECT_EQ(f.go(), (GoTrack{GoAction::PlayCue, "", {}, FadeCurve::Linear, {}}));

    // These two actions aim at the holding cue instead of clearing the target. `fill` sets the
    // target to "a" before each choice, so "c1" can only come from the choice itself.
    for (const char* action : {"Stop All Cues", "Stop All Cues Before"}) {
        fill();
        f.choose("Action", action);
        EXPECT_EQ(f.go().target, "c1") << action << ": the cue that holds the go track";
        EXPECT_EQ(f.go().fadecurve, FadeCurve::Linear) << action;
    }

    // Only the exact label counts: other case, a missing blank or a trailing one changes nothing.
    // The action is still the last one chosen in the loop above, and the target is still the "a"
    // that `fill` stored.
    fill();
    for (const char* text : {"play cue", "PlayCue", "Play Cue ", ""}) {
        f.choose("Action", text);
        EXPECT_EQ(f.go().mode, GoAction::StopAllCuesBefore) << text;
        EXPECT_EQ(f.go().target, "a") << text;
    }
}

TEST(GoTrackForm, CueListNamesEveryCueByNumberAndName) {
    GoForm f(GoAction::SelectCue);
    // Numbers are padded to three digits and longer ones shown in full: 7 reads 007, 1234 stays as
    // it is. The list includes the cue being edited, and its values are cue ids, so `choose` takes
    // "b" here and not a label.
    EXPECT_EQ(f.options("Cue"), "a=007 Intro, b=1234 Outro, c1=003 Here");
    f.choose("Cue", "b");
    EXPECT_EQ(f.go().target, "b");
    EXPECT_EQ(f.row("Cue"), "1234 Outro");
    // A deleted target stays stored and shows nothing.
    f.edit_project([](project::Project& p) { p.cues.erase(p.cues.begin() + 1); });
    EXPECT_EQ(f.go().target, "b");
    EXPECT_EQ(f.row("Cue"), "");
}

// A Play Cue whose target plays, through the show's go tracks and with no time passing, the cue
// that holds it (or is that cue) says so below its Cue row, naming the circle; no other go track
// does, nor one along whose circle a cue plays for a while (it vamps).
TEST(GoTrackForm, APlayCueThatClosesACircleWithoutTimeSaysSoBelowTheCue) {
    GoForm f;
    // Gives "(none)" when there is no warning, so one comparison covers both its presence and its
    // exact text.
    const auto warning = [&] {
        const Node* n = f.r->dom().query(".warning");
        return n ? f.text_of(*n) : std::string("(none)");
    };
    // Builds a go track that plays the given cue with both overrides at zero, used to link the
    // other cues into a circle.
    const auto plays = [](std::string target) {
        Track t = new_go_track("x");
        t.kind = GoTrack{GoAction::PlayCue, std::move(target), {}, FadeCurve::Linear, {}};
        return t;
    };
    const std::string head = "Plays in a circle with no time passing: ";
    const std::string tail = ". A cue of the circle is not started again at the moment it started.";
    // The smallest circle is a cue that plays itself, so a newly added go track shows the warning
    // at once, with the same cue at both ends of the path.
    EXPECT_EQ(f.go().target, "c1") << "a new go track aims at its own cue";
    EXPECT_EQ(warning(), head + "003 Here \u2192 003 Here" + tail);
    // The cue starts at 1 s and reaches the go track at 2 s, so each round lasts one second and
    // the circle is allowed.
    f.edit([](Track& t) {
        t.trigger = Trigger::ImmediateWithDelay;
        t.delay = core::Duration::from_secs(2);
        t.go()->startoverride = core::Duration::from_secs(1);
    });
    EXPECT_EQ(warning(), "(none)") << "at 2 s from 1 s: a vamp";
    // Both times go back to zero so that the following checks depend on the targets alone.
    f.edit([](Track& t) {
        t.delay = {};
        t.go()->startoverride = {};
    });
    f.choose("Cue", "a");
    EXPECT_EQ(warning(), "(none)") << "Intro plays no cue";
    // Intro now plays Outro and Outro plays the edited cue. With the edited track aimed at Intro
    // this closes a circle of three, and the path is named from the edited cue round to itself.
    f.edit_project([&](project::Project& p) {
        p.cues[0].tracks.push_back(plays("b"));
        p.cues[1].tracks.push_back(plays("c1"));
    });
    EXPECT_EQ(warning(), head + "003 Here \u2192 007 Intro \u2192 1234 Outro \u2192 003 Here" + tail);
    // One delay anywhere along the circle is enough to remove the warning, even on a track other
    // than the edited one.
    f.edit_project([&](project::Project& p) { p.cues[1].tracks.back().delay = core::Duration::from_secs(1); });
    EXPECT_EQ(warning(), "(none)") << "Outro plays for a second first";
    f.choose("Action", "Select Cue");
    f.choose("Cue", "a");
    EXPECT_EQ(warning(), "(none)") << "only a Play Cue starts its target";
}

// Follows one stored start time through targets of different rates: the rate affects how the time
// is typed and shown.
TEST(GoTrackForm, TimecodeListOffersRemoteOutputsAndStartAtUsesTheTargetsRate) {
    GoForm f(GoAction::TimecodeStart);
    EXPECT_EQ(f.options("Timecode"), "ltc=LTC out, mtc=MTC out");
    EXPECT_EQ(f.start_at(), "00:00:00:00") << "no target: 25 fps";

    f.choose("Timecode", "ltc");
    EXPECT_EQ(f.go().target, "ltc");
    // Typed frames are read at the target's rate: 15 / 30 is half a second, which makes 1500 ms.
    f.type("Start At", "00:00:01:15");
    EXPECT_EQ(f.go().startoverride, core::Duration::from_millis(1500)) << "15 frames at 30 fps";
    EXPECT_EQ(f.start_at(), "00:00:01:15");

    f.choose("Timecode", "mtc");
    // Drop-frame time is shown with a semicolon before the frames. 1.5 s at 29.97 fps is about
    // 44.96 frames, shown as 45, that is 30 + 15.
    EXPECT_EQ(f.start_at(), "00:00:01;15") << "29.97 drop-frame";
    // A target that is no longer listed (now cue-triggered) keeps its own rate; a removed one is 25
    // fps.
    f.edit_project([](project::Project& p) { p.timecodes[3].control = TimecodeControl::CueTriggered; });
    // The row is blank because the list no longer offers the source, yet the rate is looked up
    // among all sources, so the time below does not change.
    EXPECT_EQ(f.row("Timecode"), "");
    EXPECT_EQ(f.start_at(), "00:00:01;15");
    f.edit_project([](project::Project& p) { p.timecodes.pop_back(); });
    // At 25 fps 1.5 s is 37.5 frames, shown as 38, which is 25 + 13.
    EXPECT_EQ(f.start_at(), "00:00:01:13");
    EXPECT_EQ(f.go().target, "mtc");

    f.edit_project([](project::Project& p) { p.timecodes.clear(); });
    EXPECT_EQ(f.options("Timecode"), "");
}

TEST(GoTrackForm, TimeFieldsStoreWhatIsTyped) {
    GoForm f(GoAction::Wait);
    EXPECT_EQ(f.row("Duration"), "") << "zero shows the placeholder";
    // Parts need not have two digits: "1:5" is one minute and five seconds.
    f.type("Duration", "1:5");
    EXPECT_EQ(f.go().startoverride, core::Duration::from_secs(65));
    f.type("Duration", "99:99");  // minutes and seconds are not held to the clock
    // 99 × 60 + 99 = 6039.
    EXPECT_EQ(f.go().startoverride, core::Duration::from_secs(6039));
    f.type("Duration", "400:00:00");
    // The limit is 99 × 3600 = 356400 seconds; a longer time is lowered to it and not refused.
    EXPECT_EQ(f.go().startoverride, core::Duration::from_secs(356400)) << "limited to 99 hours";

    // Fields a row does not show keep their values until the action changes.
    f.set([](GoTrack& g) { g.mode = GoAction::PlayCue; });
    // Duration of a Wait and Start Override of a Play Cue edit the same stored field, so the 99
    // hours appear here after the action is changed through the store.
    EXPECT_EQ(f.row("Start Override"), "99:00:00.000");
    // A number without colons is seconds and may have a fraction. Storing it leaves the start
    // override alone.
    f.type("Fade In Override", "2.5");
    EXPECT_EQ(f.go().fadeoverride, core::Duration::from_millis(2500));
    EXPECT_EQ(f.go().startoverride, core::Duration::from_secs(356400));
}

TEST(FadeCurveDropdown, OffersTheFourCurvesAndIgnoresOtherTexts) {
    GoForm f(GoAction::StopCue);
    EXPECT_EQ(f.options("Fade Curve"), "Equal Power, Linear, Exponential, S Curve");
    // The order matters, because all cases run on one form. A text that is no exact label leaves
    // the curve as it was, so "linear" and "SCurve" expect the Equal Power stored just before
    // them.
    const std::pair<const char*, FadeCurve> cases[] = {
        {"S Curve", FadeCurve::SCurve},    {"Equal Power", FadeCurve::EqualPower},  {"linear", FadeCurve::EqualPower},
        {"SCurve", FadeCurve::EqualPower}, {"Exponential", FadeCurve::Exponential}, {"Linear", FadeCurve::Linear},
    };
    for (const auto& [text, stored] : cases) {
        f.choose("Fade Curve", text);
        EXPECT_EQ(f.go().fadecurve, stored) << text;
        // The row must show the label of the stored curve, not the text that was reported, which
        // differs for the ignored ones.
        EXPECT_EQ(f.row("Fade Curve"), tolvane::ui::components::track_editor::fade_curve_text(stored)) << text;
    }
}

}  // namespace
