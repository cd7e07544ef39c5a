// The Add Multitrack Cue window's body on a real store: its form rows, the rows and their outputs
// under the bulk choices, the split switch and channel rows, the footer, and the add step
// (new cue or existing, names, volume, outputs refreshed or created, the window closing).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/project/ops/add_files.hpp"
#include "multitrack_harness.hpp"
#include "ui/windows/multitrack/multitrack_planning.hpp"

namespace {

using namespace multitrack_test;
namespace project = tolvane::engine::project;

// Builds paths under "/rec" for rows that need just a name; nothing here writes the files.
std::vector<fs::path> mp3s(std::initializer_list<const char*> names) {
    std::vector<fs::path> out;
    for (const char* n : names) out.push_back(fs::path("/rec") / n);
    return out;
}

// Adds nothing to the harness; it gives the tests below their own suite name.
struct Body : MultitrackWindow {};

// The gain is the square of the slider position, so the level is 40 · log10(x), rounded to whole
// decibels and held at -60 or above. Position 0.5 gives -12.04 and so -12, 0.001 gives -120 and so
// -60. Squaring also loses the sign, which is why -0.5 reads like 0.5.
TEST(TrackVolume, SliderPositionToWholeDecibelsAndGain) {
    struct Case {
        double x;
        double db;
    };
    for (const auto& c : std::vector<Case>{{1, 0}, {0.5, -12}, {0, -60}, {0.001, -60}, {0.9999, 0}, {-0.5, -12}}) {
        const double db = mt::volume_from_slider(c.x);
        EXPECT_EQ(db, c.db) << c.x;
        // 0.9999 gives about -0.002 dB, which can round to negative zero. The comparison above
        // can't tell that from zero, so the sign bit is checked too.
        EXPECT_FALSE(std::signbit(db) && db == 0) << "no negative zero at " << c.x;
    }
    // The lowest step means silence: the gain is exactly 0, not the 0.001 that -60 dB would work
    // out to. The slider position for it is 0 in the same way.
    EXPECT_EQ(mt::gain_of_volume(-60), 0.0);
    EXPECT_EQ(mt::gain_of_volume(0), 1.0);
    EXPECT_NEAR(mt::gain_of_volume(-6), 0.501, 0.001);
    EXPECT_NEAR(mt::slider_from_volume(-14), std::sqrt(std::pow(10.0, -14.0 / 20)), 1e-12);
    EXPECT_EQ(mt::slider_from_volume(-60), 0.0);
}

TEST_F(Body, NewCueOrExistingCueFormRowsFooterAndCaption) {
    set_outputs({{"o1", "Main"}});
    mount(mp3s({"Kick.mp3", "Snare.mp3", "Vox.mp3"}));
    wait_for_check();
    // The wait also ends when no rows are listed, so the enabled button is checked on its own.
    EXPECT_FALSE(add_disabled());
    EXPECT_EQ(form_rows(), "Name, Track Volume, All Outputs, In Order From");
    EXPECT_EQ(attr(input("Name"), "value"), "New cue");
    EXPECT_EQ(row("Track Volume"), "-14 dB");
    EXPECT_EQ(rows_text(), "Kick=Main, Snare=Main, Vox=Main");
    EXPECT_EQ(footer(), "3 files \u2192 new cue");
    EXPECT_EQ(text_of(add_button()), "Add cue");

    // Mounts a second window body in the same test. This test puts no cue "cue-1" into the store:
    // the given target alone changes the form, the footer and the button's caption.
    mount(mp3s({"Kick.mp3"}), std::string("cue-1"));
    wait_for_check();
    EXPECT_EQ(form_rows(), "Track Volume") << "one row: no bulk choices; a target cue: no name";
    EXPECT_EQ(footer(), "1 file \u2192 added to this cue");
    EXPECT_EQ(text_of(add_button()), "Add tracks");
}

// The rows' outputs as the bulk choices, the row dropdowns and the remove buttons leave them, and
// what "All Outputs", "In Order From" and "Short Output Names" show for them.
TEST_F(Body, OutputChoicesAndWhatTheBulkDropdownsShow) {
    // The order of the outputs matters to the steps: a run from "o3" reaches Kick and Snare, while
    // a run from "k" has just two outputs for three rows and must make a new one for the last.
    set_outputs({{"o1", "Main"}, {"o2", "Mon 1"}, {"o3", "Mon 2"}, {"k", "Kick"}, {"s", "Snare"}}, "o1");
    mount(mp3s({"Ch01_Kick_03.mp3", "Ch02_Snare_03.mp3", "Ch03_Vox_03.mp3"}));
    wait_for_check();
    struct Step {
        const char* name;
        std::function<void()> act;
        std::string rows, all, in_order, short_names;  // short_names "-": no such row
    };
    // The steps build on each other, so their order can't change. Short names switched off in the
    // third step stay off while their row is hidden, and show as "Disabled" once a row makes a new
    // output again. The bulk dropdowns show what the rows hold, not what was last picked: matching
    // by name gives Kick, Snare and a new output, the same as a run from Kick, so "In Order From"
    // shows "Kick".
    const std::vector<Step> steps{
        {"opened on the default output", [] {}, "Ch01_Kick_03=Main, Ch02_Snare_03=Main, Ch03_Vox_03=Main", "Main",
         "Pick the first output", "-"},
        {"new output per track", [&] { choose_in("All Outputs", "__import_new__"); },
         "Ch01_Kick_03=New output: Kick, Ch02_Snare_03=New output: Snare, Ch03_Vox_03=New output: Vox",
         "New output per track", "Pick the first output", "Enabled"},
        {"short names off", [&] { click_in("Short Output Names"); },
         "Ch01_Kick_03=New output: Ch01_Kick_03, Ch02_Snare_03=New output: Ch02_Snare_03, "
         "Ch03_Vox_03=New output: Ch03_Vox_03",
         "New output per track", "Pick the first output", "Disabled"},
        {"in order from the third output", [&] { choose_in("In Order From", "o3"); },
         "Ch01_Kick_03=Mon 2, Ch02_Snare_03=Kick, Ch03_Vox_03=Snare", "Mixed", "Mon 2", "-"},
        {"in order running past the last output", [&] { choose_in("In Order From", "k"); },
         "Ch01_Kick_03=Kick, Ch02_Snare_03=Snare, Ch03_Vox_03=New output: Ch03_Vox_03", "Mixed", "Kick", "Disabled"},
        {"a row changed breaks the order", [&] { choose_row(2, "o2", "Mon 1"); },
         "Ch01_Kick_03=Kick, Ch02_Snare_03=Snare, Ch03_Vox_03=Mon 1", "Mixed", "Pick the first output", "-"},
        {"match by track name", [&] { choose_in("All Outputs", "__match_by_name__"); },
         "Ch01_Kick_03=Kick, Ch02_Snare_03=Snare, Ch03_Vox_03=New output: Ch03_Vox_03", "Mixed", "Kick", "Disabled"},
        {"one output for all", [&] { choose_in("All Outputs", "o2"); },
         "Ch01_Kick_03=Mon 1, Ch02_Snare_03=Mon 1, Ch03_Vox_03=Mon 1", "Mon 1", "Pick the first output", "-"},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(rows_text(), step.rows) << step.name;
        EXPECT_EQ(row("All Outputs"), step.all) << step.name;
        EXPECT_EQ(row("In Order From"), step.in_order) << step.name;
        // The short names row is listed only while some row makes a new output, so its presence is
        // looked up before its value is read.
        const std::string rows_listed = form_rows();
        const bool has_short = rows_listed.find("Short Output Names") != std::string::npos;
        EXPECT_EQ(has_short ? row("Short Output Names") : std::string("-"), step.short_names) << step.name;
    }
    // The special entries follow the default output; a row offers its own new name.
    EXPECT_EQ(choices(open("All Outputs")),
              "o1=Main, __import_new__=New output per track, __match_by_name__=Match by track name, o2=Mon 1, "
              "o3=Mon 2, k=Kick, s=Snare");
    EXPECT_EQ(choices(open(row_cell(0, ".pick-output"))),
              "o1=Main, __import_new__=New output: Ch01_Kick_03, o2=Mon 1, o3=Mon 2, k=Kick, s=Snare");

    // Removing a row keeps the others' choices; the last row gone leaves a disabled add.
    choose_row(0, "k", "Kick");
    // The last button of a row removes it. The middle row goes here, so the third row moves up one
    // place and must still hold Mon 1.
    r->dispatch(inside(*r, *inside(*r, *r->dom().query(".cue-list"), ".cue-row").at(1), "button").back()->id, "click");
    render();
    EXPECT_EQ(rows_text(), "Ch01_Kick_03=Kick, Ch03_Vox_03=Mon 1");
    // The rows are looked up again on each pass, since rendering after a removal makes the next
    // row the first.
    for (int i = 0; i < 2; ++i) {
        r->dispatch(inside(*r, *inside(*r, *r->dom().query(".cue-list"), ".cue-row").at(0), "button").back()->id,
                    "click");
        render();
    }
    EXPECT_EQ(rows_text(), "");
    EXPECT_EQ(footer(), "0 files \u2192 new cue");
    EXPECT_TRUE(add_disabled());
}

TEST_F(Body, AProjectWithoutOutputsOffersOnlyTheSpecialEntries) {
    mount(mp3s({"Kick.mp3", "Snare.mp3"}));
    wait_for_check();
    // With no output to open on, the rows show none; it is the add step that gives them new
    // outputs.
    EXPECT_EQ(rows_text(), "Kick=, Snare=");
    EXPECT_EQ(row("In Order From"), "Pick the first output");
    EXPECT_EQ(choices(open("All Outputs")),
              "__import_new__=New output per track, __match_by_name__=Match by track name");
}

// Each of the three rows takes its output another way: the default left as it was, an output that
// is deleted before the add, and a new output.
TEST_F(Body, AddsANewCueAfterTheSelectionAndClosesTheWindow) {
    set_outputs({{"o1", "Main"}, {"gone", "Old"}}, "o1");
    h.set_cues({cue("c1", "First"), cue("c2", "Last")});
    store().selected_index().write(0);
    mount(mp3s({"Ch01_Kick In_03.mp3", "Ch02_Snare_03.mp3", "Ch03_Vox_03.mp3"}));
    wait_for_check();
    choose_row(1, "gone", "Old");
    choose_row(2, "__import_new__", "");
    type_in(input("Name"), "  Band  ");
    // Deleted while the window was open: that row goes to the default output.
    store().project().update([](project::Project& p) { p.outputs.pop_back(); });
    // Position 0.5 is a gain of 0.25 by the slider, but the window shows -12 dB, whose gain is
    // about 0.2512. The tracks must get the second value, and the tolerance below is tight enough
    // to tell them apart.
    r->dispatch(r->dom().query("input[type=\"range\"]")->id, "input", reactive::FormData{"0.5", {}, {}});
    render();
    EXPECT_EQ(row("Track Volume"), "-12 dB");
    click_add();
    // The click may return before the add is done; the recorded close request marks its end, so
    // the store is read after it.
    test_support::render_until(*r, [&] { return !loop.closed.empty(); });
    ASSERT_EQ(loop.closed, std::vector<webview_shell::WindowId>{42});
    const auto& cues = store().peek().project.cues;
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[1].name, "  Band  ") << "typed as it is, after the selected cue";
    // The new cue was put in at position 1 and is now the selected one.
    EXPECT_EQ(store().selected_index().peek(), 1u);
    ASSERT_EQ(cues[1].tracks.size(), 3u);
    std::vector<std::string> outputs;
    for (const auto& t : cues[1].tracks) {
        const auto* audio = t.audio();
        ASSERT_NE(audio, nullptr);
        EXPECT_NEAR(audio->volume, std::pow(10.0, -12.0 / 20), 1e-9) << "the gain of the whole dB shown";
        outputs.push_back(audio->output);
    }
    const auto& p = store().peek().project;
    // Main and the output made for the third row: the deleted one does not come back.
    ASSERT_EQ(p.outputs.size(), 2u);
    EXPECT_EQ(p.outputs[1].name, "Vox") << "a new output named by the short name";
    // The new output's id is made during the add, so it is read from the project.
    EXPECT_EQ(outputs, (std::vector<std::string>{"o1", "o1", p.outputs[1].id}));
}

TEST_F(Body, ATargetCueDeletedMeanwhileGetsNothingAndWarns) {
    h.set_cues({cue("c1", "Gone")});
    mount(mp3s({"Kick.mp3"}), std::string("c1"));
    wait_for_check();
    // The cue goes after the file check and before the click, so the add step itself has to notice
    // that its target is gone.
    h.set_cues({});
    click_add();
    test_support::render_until(*r, [&] { return !loop.closed.empty(); });
    EXPECT_EQ(loop.closed.size(), 1u);
    ASSERT_FALSE(store().peek().notifications.empty());
    EXPECT_EQ(store().peek().notifications.back().text, "The cue was deleted, no tracks were added.");
    // This project has no outputs, so an add that went through would have created one.
    EXPECT_TRUE(store().peek().project.outputs.empty()) << "no output made for nothing";
}

TEST_F(Body, AnEmptyProjectGetsNewOutputsInsteadOfNone) {
    mount(mp3s({"Kick.mp3", "Snare.mp3"}));
    wait_for_check();
    // Spaces alone count as no name.
    type_in(input("Name"), "   ");
    click_add();
    test_support::render_until(*r, [&] { return !loop.closed.empty(); });
    const auto& p = store().peek().project;
    ASSERT_EQ(p.cues.size(), 1u);
    EXPECT_EQ(p.cues[0].name, "New cue") << "a blank name keeps the new cue's";
    // Stops the test here if the count is wrong, before the outputs are read by position.
    ASSERT_EQ(p.outputs.size(), 2u);
    EXPECT_EQ(p.outputs[0].name, "Kick");
    for (const auto& t : p.cues[0].tracks) EXPECT_NE(t.audio()->output, "");
}

// Blank is Unicode white space, not only ASCII: a name of no-break or ideographic spaces is
// blank; a name with a visible character is kept exactly as typed, its spaces included.
TEST_F(Body, ANameOfOnlyWhiteSpaceKeepsTheNewCuesName) {
    struct Case {
        const char* typed;
        const char* name;
    };
    const std::vector<Case> cases{
        {"\u00a0", "New cue"},
        {"\u3000\u2003 ", "New cue"},
        {"\t\u2028\u0085", "New cue"},
        {" \u00a0Intro\u3000", " \u00a0Intro\u3000"},
        {"\u200b", "\u200b"},  // a zero-width space is not white space
    };
    for (const auto& c : cases) {
        // The cases share one store, so the cue of the previous case is cleared and cues[0]
        // belongs to this one.
        h.set_cues({});
        // Earlier cases have already left close requests in the list. Waiting for it to be
        // non-empty would end at once from the second case on, so the wait is for one more than
        // before.
        const std::size_t closed = loop.closed.size();
        mount(mp3s({"Kick.mp3"}));
        wait_for_check();
        type_in(input("Name"), c.typed);
        click_add();
        test_support::render_until(*r, [&] { return loop.closed.size() > closed; });
        const auto& cues = store().peek().project.cues;
        ASSERT_EQ(cues.size(), 1u) << c.typed;
        EXPECT_EQ(cues[0].name, c.name) << "typed \"" << c.typed << '"';
    }
}

TEST_F(Body, FromDezuVodoTheSelectionStaysAndTheSetLeavesTheQueue) {
    const auto files = mp3s({"Kick.mp3"});
    // The same set is queued twice, so that the add can take one and Cancel the other.
    store().field(&GlobalStore::pending_multitrack_files, StoreField::pending_multitrack_files).write({files, files});
    h.set_cues({cue("c1"), cue("c2")});
    store().selected_index().write(0);
    mount(files, std::nullopt, true);
    wait_for_check();
    click_add();
    test_support::render_until(*r, [&] { return !loop.closed.empty(); });
    EXPECT_EQ(store().peek().project.cues.size(), 3u);
    // An ordinary add selects the new cue; here the first cue stays selected although a third cue
    // was added.
    EXPECT_EQ(store().selected_index().peek(), 0u);
    EXPECT_EQ(store().peek().pending_multitrack_files.size(), 1u) << "only the first equal set";

    // Cancel takes its set off too, and adds nothing.
    mount(files, std::nullopt, true);
    wait_for_check();
    // The first of the window's action buttons is Cancel.
    r->dispatch(inside(*r, *r->dom().query(".alert-actions"), "button").at(0)->id, "click");
    render();
    EXPECT_TRUE(store().peek().pending_multitrack_files.empty());
    EXPECT_EQ(store().peek().project.cues.size(), 3u);
    // The list still holds the close request of the first window, so Cancel makes it two.
    EXPECT_EQ(loop.closed.size(), 2u);
}

}  // namespace
