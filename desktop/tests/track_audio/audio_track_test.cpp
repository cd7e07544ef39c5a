// The audio track's form on the real store: what each row shows and enables, what each control
// writes (level edits reaching the playing track), the action buttons, the path field and "Open
// file" with its dialog, including a chosen name that is not valid UTF-8.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "audio_form_harness.hpp"
#include "runtime/mpsc.hpp"

namespace {

using namespace audio_form_test;

// The form's root and its grid.
const Node& grid_of(const AudioForm& f) {
    // The query gives the first element with the class, and a missing grid throws here, so a test
    // fails with "no grid" instead of following a null pointer.
    const Node* grid = f.r->dom().query(".grid-track");
    if (!grid) throw std::logic_error("no grid");
    return *grid;
}

// "Label: tag.classes of its cell's children", row by row (the header row left out).
std::string layout(const AudioForm& f) {
    std::vector<std::string> rows;
    const auto& cells = grid_of(f).children;
    // The grid is flat: child 0 is the header, then labels and cells alternate, so label i pairs
    // with cell i + 1. The i + 1 bound keeps a trailing label without a cell from reading past the
    // end.
    for (std::size_t i = 1; i + 1 < cells.size(); i += 2) {
        std::vector<std::string> kinds;
        // The class attribute is dereferenced unchecked, so every direct child of a cell has to
        // carry one.
        for (const Node* c : cells[i + 1]->children) kinds.push_back(c->tag + "." + *c->attribute("class"));
        rows.push_back(fmt::format("{} [{}]: {}", AudioForm::text_of(*cells[i]), *cells[i]->attribute("class"),
                                   fmt::join(kinds, " | ")));
    }
    return fmt::format("{}", fmt::join(rows, "\n"));
}

TEST(AudioTrackForm, RowsInOrderWithTheirControls) {
    AudioForm f;
    const Node& grid = grid_of(f);
    EXPECT_EQ(*grid.parent->attribute("class"), "vertical stretch-2");
    const Node* header = grid.children.at(0);
    EXPECT_EQ(*header->attribute("class"), "horizontal grid-track-span-4");
    // Each icon button: its hint and the stem of its icon, no text.
    std::vector<std::string> buttons;
    for (const Node* b : header->children) {
        const std::string src = *b->children.at(0)->attribute("src");
        const std::string file = src.substr(src.rfind('/') + 1);
        // Cutting at the last dash drops the suffix and extension but keeps dashes inside the icon
        // name: "mail-x-abc.svg" gives "mail-x". A button that holds text gets " with text"
        // appended and so fails the comparison below.
        buttons.push_back(*b->attribute("title") + "=" + file.substr(0, file.rfind('-')) +
                          (AudioForm::text_of(*b).empty() ? "" : " with text"));
    }
    EXPECT_EQ(fmt::format("{}", fmt::join(buttons, ", ")),
              "Trim silence=flip-horizontal-2, Reset envelope=mail-x, Reset automation=chart-line, Rename from "
              "file=text-cursor-input, Track EQ=sliders-horizontal, Reanalyze=telescope, Bounce to FLAC=file-output");
    const std::string rows = layout(f);
    for (const char* label : {"Path [label]: input.fill", "Output [label]:", "Loudness [label]:", "Volume [label]:",
                              "Start [label]:", "End [label]:", "Fade In [label]:", "Fade In Curve [label]:",
                              "Fade Out [label]:", "Fade Out Curve [label]:"}) {
        // This proves presence, not order. The " [label]:" part of each needle also proves the
        // label's whole class attribute, and it stops "Fade In" from matching the "Fade In Curve"
        // row.
        EXPECT_NE(rows.find(label), std::string::npos) << label << " in\n" << rows;
    }
    // Even indexes from 2 up are the control cells, which follow their labels at the odd indexes.
    for (std::size_t i = 2; i < grid.children.size(); i += 2)
        EXPECT_EQ(*grid.children[i]->attribute("class"), "horizontal grid-track-span-3");
    // The bracket is needed here: a bare "Fade Out" would not tell the fade length row from the
    // "Fade Out Curve" row.
    EXPECT_LT(rows.find("Fade In Curve"), rows.find("Fade Out [label]:"));
    EXPECT_EQ(AudioForm::text_of(*f.all(".label.width-40").at(0)), "LUFS");
    EXPECT_EQ(AudioForm::text_of(*f.all(".label.width-40").at(1)), "dB");
    // The harness's default track has an analysis with a usable loudness, so this is the state in
    // which no button is disabled.
    for (const Node* b : f.all("button")) EXPECT_EQ(b->attribute("disabled"), nullptr);
    EXPECT_NE(f.button("Open file")->children.at(0)->attribute("src")->find("/folder"), std::string::npos);

    // The analysis below the grid: 13 pairs in a two-column grid.
    const Node* info = grid.parent->children.at(1);
    EXPECT_EQ(*info->attribute("class"), "vertical start-2");
    EXPECT_EQ(*info->children.at(0)->attribute("class"), "grid-2-stretch center-2 track-form");
    EXPECT_EQ(info->children.at(0)->children.size(), 26u);
    EXPECT_EQ(f.all(".label-no-offset.text-left").size(), 13u);
}

TEST(AudioTrackForm, ShowsLevelsTimesAndAnalysisAsStored) {
    // One stored state and what the form must show for it. The strings are compared exactly, so
    // they also fix the rounding of each field: a gain of 0.25 is -12.04 dB and reads "-12", while
    // the fader keeps full precision.
    struct Case {
        const char* what;
        std::function<void(AudioTrack&)> set;
        std::string loudness, volume, fader, fill, start, end;
        bool loudness_disabled, normalize_disabled, info_block;
    };
    // The fader shows the square root of the stored gain: 0.25 gives 0.5, and 2.0 gives 1.414.
    // Loudness is the file's -20 LUFS plus the gain in dB, so 0.25 reads -32. Gain 0 counts as -60
    // dB, hence -80. A file at -70 LUFS disables the Loudness stepper but leaves Normalize
    // enabled.
    const Case cases[] = {
        {"unity", [](AudioTrack&) {}, "-20", "0", "1", "100.0%", "", "", false, false, true},
        {"volume 0.25", [](AudioTrack& a) { a.volume = 0.25; }, "-32", "-12", "0.5", "50.0%", "", "", false, false,
         true},
        {"volume 0", [](AudioTrack& a) { a.volume = 0; }, "-80", "-60", "0", "0.0%", "", "", false, false, true},
        {"no analysis", [](AudioTrack& a) { a.sourceinfo.reset(); a.volume = 2.0; }, "", "6", "1.4142135623730951",
         "100.0%", "", "", true, true, false},
        {"silent file", [](AudioTrack& a) { a.sourceinfo->loudness = -70; }, "", "0", "1", "100.0%", "", "", true,
         false, true},
        {"true peak -0.5 and times", [](AudioTrack& a) {
             // The true peak moves the slider's fill but not its value. The expected 97.2% is the
             // square root of 10^(-0.5/20), that is of 0.944.
             a.sourceinfo->truepeakdb = -0.5;
             a.start = Duration::from_millis(1500);
             // 3725 s is 1 h, 2 min and 5 s. In the other cases start and end are zero, which the
             // fields show as empty text rather than 00:00:00.000.
             a.end = Duration::from_secs(3725);
         }, "-20", "0", "1", "97.2%", "00:00:01.500", "01:02:05.000", false, false, true},
    };
    for (const Case& c : cases) {
        Track t = audio_track();
        // The change is made on the track before the form is built, so these cases check the first
        // render and not an update.
        c.set(*t.audio());
        AudioForm f({t});
        // Stepper 0 is Loudness and stepper 1 is Volume, and the same indexes are used by the step
        // calls in the later tests.
        const Node* stepper = f.all("input.stepper").at(0);
        EXPECT_EQ(f.value_of("input.stepper", 0), c.loudness) << c.what;
        EXPECT_EQ(stepper->attribute("disabled") != nullptr, c.loudness_disabled) << c.what;
        EXPECT_EQ(f.value_of("input.stepper", 1), c.volume) << c.what;
        EXPECT_EQ(f.value_of("input.slider", 0), c.fader) << c.what;
        // Just a part of the style is searched for, so other declarations in it can change without
        // breaking the test.
        EXPECT_NE(f.all("input.slider").at(0)->attribute("style")->find(c.fill), std::string::npos)
            << c.what << ": " << *f.all("input.slider").at(0)->attribute("style");
        // The button is found by its text, which contains the target loudness from the settings.
        // Another default target would make this lookup return null.
        const Node* normalize = f.button("Normalize to -23 LUFS");
        ASSERT_NE(normalize, nullptr) << c.what;
        EXPECT_EQ(normalize->attribute("disabled") != nullptr, c.normalize_disabled) << c.what;
        EXPECT_EQ(f.value_of("[placeholder=00:00:00.000]", 0), c.start) << c.what;
        EXPECT_EQ(f.value_of("[placeholder=00:00:00.000]", 1), c.end) << c.what;
        EXPECT_EQ(f.r->dom().query(".vertical.start-2") != nullptr, c.info_block) << c.what;
    }
}

TEST(AudioTrackForm, FollowsTheStoreAndOtherKindsShowNothing) {
    AudioForm f({audio_track(), new_click_track("out1")});
    // Dropdown 0 is the output, 1 the fade in curve and 2 the fade out curve.
    EXPECT_EQ(f.AudioForm::text_of(*f.all(".dropdown-container").at(0)), "Main");
    EXPECT_EQ(f.AudioForm::text_of(*f.all(".dropdown-container").at(2)), "Linear");
    f.edit([](AudioTrack& a) {
        a.output = "gone";
        a.fadeoutcurve = FadeCurve::SCurve;
        // One default band is enough to toggle the Track EQ button. The next edit disables that
        // band and the mark goes away, so the button follows enabled bands and not the mere
        // presence of a band.
        a.eq.band.resize(1);
    });
    EXPECT_EQ(f.AudioForm::text_of(*f.all(".dropdown-container").at(0)), "") << "a deleted output shows no text";
    EXPECT_EQ(f.AudioForm::text_of(*f.all(".dropdown-container").at(2)), "S Curve");
    EXPECT_NE(f.button("Track EQ")->attribute("class")->find("toggled"), std::string::npos);
    f.edit([](AudioTrack& a) { a.eq.band[0].enabled = false; });
    EXPECT_EQ(f.button("Track EQ")->attribute("class")->find("toggled"), std::string::npos);
    (*f.h).settings().update([](settings::Settings& s) { s.target_loudness = -14; });
    // The settings are written directly and not through the harness's edit, so the form is
    // rendered by hand before the new label is looked up.
    f.r->render();
    EXPECT_NE(f.button("Normalize to -14 LUFS"), nullptr);

    f.mount(1);
    EXPECT_EQ(f.r->html(), "<!--placeholder-->") << "a click track: nothing";
}

TEST(AudioTrackForm, LevelControlsStoreCappedGainsAndReachThePlayingTrack) {
    struct Case {
        const char* what;
        // An absent peak and a NaN peak are separate inputs that must end alike: with neither is
        // there a known headroom, and +6 dB is held to a gain of 1.
        std::optional<double> true_peak;
        std::function<void(AudioForm&)> act;
        double volume;
    };
    // Gains are 10^(dB/20). Loudness -14 on a -20 LUFS file needs +6 dB, so 1.99526, and Normalize
    // to -23 needs -3 dB, so 0.70795. The +20 dB request ends at 3.98107, which is +12 dB. At -60
    // dB the gain is exactly 0, while -59.9 dB is still a real gain of 0.00101.
    const Case cases[] = {
        {"Volume stepper +20 dB at -13 dBTP", -13.0, [](AudioForm& f) { f.step(1, "20"); }, 3.98107},
        {"Volume stepper -60 dB", -13.0, [](AudioForm& f) { f.step(1, "-60"); }, 0.0},
        {"Volume stepper -59.9 dB", std::nullopt, [](AudioForm& f) { f.step(1, "-59.9"); }, 0.00101},
        {"Volume stepper +6 dB with no true peak", std::nullopt, [](AudioForm& f) { f.step(1, "6"); }, 1.0},
        {"Volume stepper +6 dB with a NaN true peak", std::nan(""), [](AudioForm& f) { f.step(1, "6"); }, 1.0},
        {"fader 0.5", std::nullopt, [](AudioForm& f) { f.type("input.slider", 0, "0.5"); }, 0.25},
        {"Loudness stepper -14 LUFS at -13 dBTP", -13.0, [](AudioForm& f) { f.step(0, "-14"); }, 1.99526},
        {"Normalize to -23 from -20 LUFS", std::nullopt, [](AudioForm& f) { f.click("Normalize to -23 LUFS"); },
         0.70795},
        {"+61 dBTP silences every edit", 61.0, [](AudioForm& f) { f.step(1, "-3"); }, 0.0},
    };
    for (const Case& c : cases) {
        Track t = audio_track();
        t.audio()->sourceinfo->truepeakdb = c.true_peak;
        AudioForm f({t});
        c.act(f);
        EXPECT_NEAR(f.audio().volume, c.volume, 1e-5) << c.what;
        // One action must give exactly one hand-over. The assertion also guards the indexing of
        // live[0] below.
        ASSERT_EQ(f.live.size(), 1u) << c.what;
        EXPECT_EQ(f.live[0].first, "a") << c.what;
        // This compares exactly, unlike the stored volume above: the playing track must get the
        // very value that was stored, after capping, and not the requested one.
        EXPECT_EQ(f.live[0].second, f.audio().volume) << c.what;
    }

    // Without an analysis the Loudness stepper does nothing; a silent file's Normalize keeps the
    // volume and still hands it to the playing track.
    Track quiet = audio_track();
    quiet.audio()->sourceinfo->loudness = -75;
    quiet.audio()->volume = 0.5;
    AudioForm f({quiet});
    f.click("Normalize to -23 LUFS");
    EXPECT_EQ(f.audio().volume, 0.5);
    EXPECT_EQ(f.live, (std::vector<std::pair<std::string, double>>{{"a", 0.5}}));
    f.edit([](AudioTrack& a) { a.sourceinfo.reset(); });
    // The event is sent although the stepper is disabled without an analysis, so the handler
    // itself has to ignore it. The live count stays at the one entry from Normalize.
    f.type("input.stepper", 0, "-10", "change");
    EXPECT_EQ(f.audio().volume, 0.5);
    EXPECT_EQ(f.live.size(), 1u);
}

TEST(AudioTrackForm, TimeFieldsCurvesAndOutputWriteTheirFieldLimited) {
    AudioForm f;
    // End is set before Start on purpose, because Start is then limited by it.
    f.time(1, "3");  // End 3 s
    f.time(0, "5");  // Start 5 s
    EXPECT_EQ(f.audio().end, Duration::from_secs(3));
    // Start is held 10 ms before End: 3000 - 10 = 2990 ms.
    EXPECT_EQ(f.audio().start, Duration::from_millis(2990));
    f.time(0, "1");
    f.time(2, "4");
    f.time(3, "99:99");  // 6039 s, then held to the room between start and end
    // With Start at 1 s and End at 3 s the room is 2 s. Each fade is limited to the whole room by
    // itself, so both can be 2 s and overlap.
    EXPECT_EQ(f.audio().fadein, Duration::from_secs(2));
    EXPECT_EQ(f.audio().fadeout, Duration::from_secs(2));
    f.time(1, "10");
    // A zero end stands for the end of the file, so a limit of 8 s is not written out as a number.
    EXPECT_EQ(f.audio().end, Duration{}) << "past the 8 s file: to the end";

    f.choose(1, "S Curve");
    f.choose(2, "Exponential");
    // The lower-case text must not match "S Curve", so the Exponential choice made just before has
    // to survive.
    f.choose(2, "s curve");
    EXPECT_EQ(f.audio().fadeincurve, FadeCurve::SCurve);
    EXPECT_EQ(f.audio().fadeoutcurve, FadeCurve::Exponential) << "a text not in the list stores nothing";
    f.choose(0, "out2");
    EXPECT_EQ(f.audio().output, "out2");
    EXPECT_TRUE(f.live.empty()) << "only level edits reach the playing track";
}

TEST(AudioTrackForm, ActionButtonsRunTheTrackOperations) {
    Track t = audio_track();
    AudioTrack& a = *t.audio();
    a.path = "/show/Intro.Take 2.wav";
    a.sourceinfo->soundstart = Duration::from_secs(1);
    a.sourceinfo->soundend = Duration::from_secs(6);
    // The fade is longer than the 5 s of sound between 1 s and 6 s, so trimming has to shorten it
    // as well.
    a.fadein = Duration::from_secs(7);
    a.envelope = {{1.0f, -3.0f}};
    // Declared before the form, so it is destroyed after it and the reference held by the callback
    // stays valid for the form's whole life.
    std::vector<std::pair<std::string, std::vector<EnvelopePoint>>> envelopes;
    // The braces copy the track, so changes made through the local reference have to come before
    // this line. Later state is read back with f.audio().
    AudioForm f({t});
    (*f.h).services().set_live_track_envelope = [&](const std::string& id, const std::vector<EnvelopePoint>& p) {
        envelopes.emplace_back(id, p);
    };

    f.click("Trim silence");
    EXPECT_EQ(f.audio().start, Duration::from_secs(1));
    EXPECT_EQ(f.audio().end, Duration::from_secs(6));
    EXPECT_EQ(f.audio().fadein, Duration::from_secs(5));
    f.click("Reset envelope");
    EXPECT_EQ(f.audio().start, Duration{});
    EXPECT_EQ(f.audio().end, Duration{});
    EXPECT_EQ(f.audio().fadein, Duration{});
    f.click("Reset automation");
    EXPECT_TRUE(f.audio().envelope.empty());
    // Three buttons have been clicked by now and just one hand-over is allowed. It carries the
    // empty list, which clears the automation of the playing track too.
    ASSERT_EQ(envelopes.size(), 1u);
    EXPECT_TRUE(envelopes[0].second.empty());
    f.click("Rename from file");
    // The name loses its folder and last extension alone, so the dot inside "Intro.Take 2" stays.
    EXPECT_EQ(f.track().name, "Intro.Take 2");
    f.click("Track EQ");
    EXPECT_EQ(f.eq_opened, (std::vector<EqTarget>{EqTarget::track("c1", "a")}));
    EXPECT_TRUE(f.audio().eq.band.empty()) << "the editor writes nothing for the EQ";

    f.click("Reanalyze");
    ASSERT_EQ(f.analyses.size(), 1u);
    EXPECT_EQ(f.analyses[0].path, "/show/Intro.Take 2.wav");
    EXPECT_TRUE(f.analyses[0].force);
    EXPECT_TRUE(f.analyses[0].existing_track);
    EXPECT_FALSE(f.analyses[0].normalize || f.analyses[0].trim);

    // Every keystroke stores the text as typed and asks for its analysis.
    f.type("input.fill", 0, " /b");
    f.type("input.fill", 0, " /b.wav");
    EXPECT_EQ(f.audio().path, " /b.wav");
    // One request comes from Reanalyze and two from the typed texts. The typed ones are not
    // forced, and the leading space in the path is kept.
    ASSERT_EQ(f.analyses.size(), 3u);
    EXPECT_EQ(f.analyses[1].path, " /b");
    EXPECT_FALSE(f.analyses[2].force);
}

TEST(AudioTrackForm, OpenFileSendsTheChosenPathOrKeepsTheFileForAnInvalidName) {
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("track_audio_open_{}", ::getpid());
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the file exists on disk before
    // the form looks for its folder.
    std::ofstream(dir / "a.wav") << "x";

    Track t = audio_track();
    t.audio()->path = (dir / "a.wav").string();
    AudioForm f({t});
    auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    (*f.h).field(&GlobalStore::remote, StoreField::remote).update([&](RemoteServerState& r) { r.events = tx; });
    auto& dialog = f.h.dialog;

    // The four answers serve the four clicks in order: a valid path, a cancel, a name with the
    // lone byte E9, which is not valid UTF-8, and another cancel.
    dialog.answers = {std::filesystem::path("/show/new take.flac"), std::nullopt,
                      std::filesystem::path(std::string("/show/caf\xe9.wav")), std::nullopt};
    f.click("Open file");
    f.r->render();
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].request.start_folder, dir) << "an existing file: its folder";
    ASSERT_EQ(dialog.requests[0].request.filters.size(), 1u);
    EXPECT_EQ(dialog.requests[0].request.filters[0].name, "Audio");
    EXPECT_EQ(fmt::format("{}", fmt::join(dialog.requests[0].request.filters[0].extensions, " ")),
              "flac mp3 mp2 wav ogg aiff caf mp4 m4a mkv webm wma asf");
    auto sent = rx.try_recv();
    // The assertion comes first because the next line dereferences the result, and std::get would
    // throw if another kind of event had been sent.
    ASSERT_TRUE(sent);
    const auto& change = std::get<TrackChangeEvent>(*sent);
    EXPECT_EQ(change.cue_id, "c1");
    EXPECT_EQ(change.track_id, "a");
    EXPECT_EQ(change.audio_path, "/show/new take.flac");
    EXPECT_TRUE(change.keep_settings);
    EXPECT_FALSE(change.force || change.normalize_loudness || change.trim_silence);
    EXPECT_EQ(f.audio().path, (dir / "a.wav").string()) << "the main window stores the path, not the form";

    f.edit([&](AudioTrack& a) { a.path = dir.string(); });
    f.click("Open file");  // cancelled
    EXPECT_EQ(dialog.requests[1].request.start_folder, dir) << "an existing folder: itself";
    EXPECT_FALSE(rx.try_recv());

    f.click("Open file");  // a name that is not UTF-8
    EXPECT_FALSE(rx.try_recv()) << "nothing is sent";
    EXPECT_EQ(f.audio().path, dir.string()) << "the track keeps its file";
    EXPECT_TRUE(f.alert.peek().open);
    EXPECT_EQ(f.alert.peek().title, "File not opened");
    // The bytes EF BF BD are U+FFFD, the replacement character. The message shows the name with
    // the bad byte replaced, so the text itself is valid UTF-8.
    EXPECT_NE(f.alert.peek().message.find("caf\xef\xbf\xbd.wav"), std::string::npos) << f.alert.peek().message;

    f.edit([](AudioTrack& a) { a.path = "/no/such/file.wav"; });
    f.click("Open file");
    EXPECT_EQ(dialog.requests[3].request.start_folder, std::nullopt) << "a missing file: no folder";
    std::filesystem::remove_all(dir);
}

}  // namespace
