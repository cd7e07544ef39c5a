// The Batch Edit Cues window's body on the test renderer over a real store: the picked set taken
// from the multi-selection, the footer's count, Apply label and Reset Fields, each kind of row
// through its cycle or clamp, the Group choice (including a group whose id is "-"), the
// Normalize label following the setting, Cancel writing nothing and Apply writing and closing.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/device_page.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "ui/windows/batch_edit/batch_edit_body.hpp"

namespace batch_edit_body_test {
namespace {

using namespace device_page_test;
namespace be = tolvane::ui::windows::batch_edit;

// Cue with a single audio track at 0.8, a volume that the -6 dB edit visibly changes. That track
// is at index 0, where the last test reads it.
Cue cue_with_audio(std::string id, std::string group = {}) {
    Cue c = make_cue(std::move(id), std::move(group));
    Track t;
    t.id = c.id + "-audio";
    AudioTrack audio;
    audio.volume = 0.8;
    t.kind = audio;
    c.tracks.push_back(t);
    return c;
}

// Mounts the window's body on a fresh page. Closing is only counted: the body stays mounted after
// Cancel or Apply, which lets one test press both.
struct BatchBody : DevicePage {
    int closed = 0;

    // The selection holds positions in the cue list, not ids. Groups, outputs, cues and selection
    // are all written before the mount, because the body takes its picked set from the selection
    // when it opens.
    void open_window(std::vector<std::uint64_t> multi_selection = {0, 1, 2}) {
        store().project().update([](project::Project& p) {
            // The first group has "-" as its id, a value that could be mistaken for a marker
            // meaning no group. Only cue a belongs to it.
            p.groups = {Group{"-", "Dash", 0}, Group{"g2", "Band", 1}};
            p.outputs = {Output{}, Output{}};
            p.outputs[0].id = "o1";
            p.outputs[0].name = "Main";
            p.outputs[1].id = "o2";
            p.outputs[1].name = "Click";
        });
        h.set_cues({cue_with_audio("a", "-"), cue_with_audio("b"), cue_with_audio("c"), cue_with_audio("d")});
        store().multi_selection().write(std::move(multi_selection));
        mount_page(reactive::component(be::batch_edit_body,
                                       be::BatchEditBodyProps{&store(), [this] { ++closed; }}));
    }
    // Picks the tab whose button reads `title`.
    void tab(std::string_view title) {
        for (const Node* b : r->dom().query_all(".tab-btn"))
            if (text_of(*b) == title) r->dispatch(b->id, "click");
        render();
    }
    // Matching by the start of the text finds Apply whatever its count says, as in "Apply to 3
    // cues". A label that fits no button throws, which fails the test with the label's name.
    const Node& footer_button(std::string_view label) {
        for (const Node* b : inside(*r, *r->dom().query(".bottom-bar"), "button"))
            if (text_of(*b) == label || text_of(*b).starts_with(label)) return *b;
        throw std::out_of_range(fmt::format("no button {}", label));
    }
    void click(const Node& n) {
        r->dispatch(n.id, "click");
        render();
    }
    // The first button in the control cell is the one that cycles a choice or turns a neutral row
    // into a value row; at(0) throws if the row shows no button.
    void click_row(std::string_view caption) { click(*inside(*r, cell(caption), "button").at(0)); }
    std::string footer() { return text_of(*r->dom().query(".footer-summary")); }
    std::string apply_text() { return text_of(footer_button("Apply")); }
    bool disabled(const Node& n) { return n.attribute("disabled") != nullptr; }
    // A row's state: its control cell's class, its text, and "toggled" when its button is.
    std::string state(std::string_view caption) {
        // Gives, for example, "unset|Don't change|" for a neutral row and "-|On|toggled" for a
        // chosen one. The "-" means that the cell has no class, and only the first button is
        // looked at for "toggled".
        const Node& c = cell(caption);
        const auto buttons = inside(*r, c, "button");
        const bool toggled = !buttons.empty() && attr(*buttons[0], "class").find("toggled") != std::string::npos;
        return fmt::format("{}|{}|{}", c.attribute("class") ? *c.attribute("class") : "-", text_of(c),
                           toggled ? "toggled" : "");
    }
};

TEST_F(BatchBody, PickedSetStartsFromTheMultiSelectionAndLabelsCountIt) {
    struct Case {
        std::vector<std::uint64_t> selection;
        const char* footer;
        const char* apply;
        bool enabled;
    };
    // Position 9 has no cue in a show of four, so {3, 9} counts as one, which also brings out the
    // singular "1 cue". An empty selection leaves plain "Apply", disabled.
    const std::vector<Case> cases = {
        {{0, 1, 2}, "3 of 4 cues selected", "Apply to 3 cues", true},
        {{3, 9}, "1 of 4 cues selected", "Apply to 1 cue", true},
        {{}, "0 of 4 cues selected", "Apply", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.footer);
        store().selected_index().write(1);  // the single selection alone picks nothing
        open_window(c.selection);
        EXPECT_EQ(footer(), c.footer);
        EXPECT_EQ(apply_text(), c.apply);
        EXPECT_EQ(!disabled(footer_button("Apply")), c.enabled);
    }
}

TEST_F(BatchBody, ADeletedPickedCueStopsCountingAtOnce) {
    open_window();
    // Removes cue b. The picks must be held by cue and not by position: as positions 0, 1 and 2
    // they would still count 3 in a list of three, but the footer has to say 2.
    store().cues().update([](std::vector<Cue>& cues) { cues.erase(cues.begin() + 1); });
    render();
    EXPECT_EQ(footer(), "2 of 3 cues selected");
    EXPECT_EQ(apply_text(), "Apply to 2 cues");
}

TEST_F(BatchBody, TabsHoldTheirRowsInOrder) {
    open_window();
    EXPECT_EQ(form_rows(), "Trigger, Delay, Output, Click Output, Volume, Fade In, Fade Out");
    tab("Actions");
    EXPECT_EQ(form_rows(), "Trim Silence, Reset Envelope, Reset Automation, Reset EQ, Rename from File, Reanalyze, "
                           "Normalize to -23 LUFS");
    // The label has to follow the setting while the window is open. A whole number is shown
    // without decimals, -23, and a fraction with them, -14.5.
    store().settings().update([](settings::Settings& s) { s.target_loudness = -14.5; });
    render();
    // A row takes two cells, caption and control, so the caption of the seventh row is at 2 * 6 =
    // 12.
    EXPECT_EQ(text_of(*cells().at(12)), "Normalize to -14.5 LUFS");
    tab("Cue");
    EXPECT_EQ(form_rows(), "Group, Crossfade Tracks, Loop Cue, Loop Crossfade, Loop Crossfade Outward, Protect from "
                           "Stop All, Pinned, Shuffle on Play, Shuffle after Play, Auto Start, Auto Start From, Auto "
                           "Start Until, Auto Start Stop at Until, Auto Start Every Day");
}

TEST_F(BatchBody, ChoiceRowsCycleBackToNeutral) {
    open_window();
    std::vector<std::string> trigger;
    // The state is read first and the click comes in the loop's step, so n readings cover n - 1
    // clicks. The fifth reading proves that four clicks lead back to neutral.
    for (int i = 0; i < 5; ++i, click_row("Trigger")) trigger.push_back(state("Trigger"));
    EXPECT_EQ(trigger, (std::vector<std::string>{"unset|Don't change|", "-|After previous|toggled",
                                                 "-|Immediately|toggled", "-|With previous|toggled",
                                                 "unset|Don't change|"}));
    tab("Actions");
    std::vector<std::string> apply;
    // An action has two states, so the third reading is neutral again.
    for (int i = 0; i < 3; ++i, click_row("Reanalyze")) apply.push_back(state("Reanalyze"));
    EXPECT_EQ(apply, (std::vector<std::string>{"unset|Don't apply|", "-|Apply|toggled", "unset|Don't apply|"}));
    tab("Cue");
    std::vector<std::string> tri;
    // An on/off field needs a third state for "Don't change", hence four readings to get round.
    for (int i = 0; i < 4; ++i, click_row("Pinned")) tri.push_back(state("Pinned"));
    EXPECT_EQ(tri, (std::vector<std::string>{"unset|Don't change|", "-|On|toggled", "-|Off|toggled",
                                             "unset|Don't change|"}));
}

TEST_F(BatchBody, ValueRowsStartAtZeroClampTheVolumeAndResetToNeutral) {
    open_window();
    // The first click only turns the neutral row into a value row, which starts at 0 dB. The
    // cell's text is then just the unit, so the number has to be read from the input's value.
    click_row("Volume");
    EXPECT_EQ(state("Volume"), "horizontal|dB|");
    EXPECT_EQ(attr(input("Volume"), "value"), "0");
    struct Typed {
        const char* text;
        const char* shown;
    };
    // The volume is held between -60 and 0: -80 becomes -60, 3 becomes 0, and -6.5 passes
    // unchanged.
    for (const Typed& t : {Typed{"-80", "-60"}, Typed{"3", "0"}, Typed{"-6.5", "-6.5"}}) {
        r->dispatch(input("Volume").id, "change", reactive::FormData{t.text, {}, {}});
        render();
        EXPECT_EQ(attr(input("Volume"), "value"), t.shown) << t.text;
    }
    // The x button: back to "Don't change".
    click(*inside(*r, cell("Volume"), "button").back());
    EXPECT_EQ(state("Volume"), "unset|Don't change|");

    click_row("Fade In");
    // A fade opens with an empty input, unlike the volume's "0" and the start time's "00:00".
    EXPECT_EQ(attr(input("Fade In"), "value"), "");
    type_in(input("Fade In"), "2.5");
    click(*inside(*r, cell("Fade In"), "button").back());
    EXPECT_EQ(state("Fade In"), "unset|Don't change|");

    tab("Cue");
    click_row("Auto Start From");
    EXPECT_EQ(attr(input("Auto Start From"), "value"), "00:00");
}

TEST_F(BatchBody, ResetFieldsIsEnabledOnlyWhileAFieldIsSetAndKeepsThePicks) {
    open_window();
    // With every field neutral there is nothing to reset, so the button is off until a row is set.
    EXPECT_TRUE(disabled(footer_button("Reset Fields")));
    click_row("Fade Out");
    EXPECT_FALSE(disabled(footer_button("Reset Fields")));
    click(footer_button("Reset Fields"));
    EXPECT_TRUE(disabled(footer_button("Reset Fields")));
    EXPECT_EQ(state("Fade Out"), "unset|Don't change|");
    // Resetting concerns the form's fields alone; the three picked cues stay picked.
    EXPECT_EQ(footer(), "3 of 4 cues selected");
}

TEST_F(BatchBody, DropdownsOfferDontChangeThenTheOutputsOrGroups) {
    open_window();
    EXPECT_EQ(choices(open("Output")), choices(open("Click Output")));
    choose("Output", "o2");
    EXPECT_EQ(state("Output"), "-|Click|");
    // The entry with the empty id is "Don't change", so choosing it returns the row to neutral
    // instead of writing an empty output.
    choose("Output", "");
    EXPECT_EQ(state("Output"), "unset|Don't change|");

    tab("Cue");
    const auto groups = open("Group");
    std::vector<std::string> labels;
    for (const auto& o : groups.options) labels.push_back(o.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Don't change", "No group", "Dash", "Band"}));
    // Picks by label, since here the point is that an id can look like a marker. The list is
    // opened anew for each pick, so it reflects the choice made before.
    const auto pick = [&](std::string_view label) {
        const auto list = open("Group");
        for (const auto& o : list.options)
            if (o.label == label) list.on_select(o);
        render();
    };
    pick("Dash");  // the group whose id is "-" is a group, not "No group"
    EXPECT_EQ(state("Group"), "-|Dash|");
    pick("No group");
    EXPECT_EQ(state("Group"), "-|No group|");

    click(footer_button("Apply"));
    // Cue a began in the group "-", so an empty group here shows that "No group" was really
    // written and not taken for "Don't change".
    EXPECT_EQ(store().peek().project.cues[0].group, "");
    EXPECT_EQ(store().peek().project.cues[3].group, "");
}

TEST_F(BatchBody, CancelWritesNothingAndApplyWritesThePickedCuesThenCloses) {
    open_window();
    const std::vector<Cue> before = store().peek().project.cues;
    click_row("Volume");
    r->dispatch(input("Volume").id, "change", reactive::FormData{"-6", {}, {}});
    render();
    click(footer_button("Cancel"));
    // Cancel has called the close callback, but the body is still mounted with -6 in its form. The
    // Apply further down therefore writes that same value.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(store().peek().project.cues, before);

    click(footer_button("Apply"));
    EXPECT_EQ(closed, 2);
    const auto& cues = store().peek().project.cues;
    // -6 dB is a factor of 10^(-6/20), about 0.501. Cue d was not picked and keeps exactly 0.8.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(cues[i].tracks[0].audio()->volume, 0.501, 0.001);
    EXPECT_EQ(cues[3].tracks[0].audio()->volume, 0.8);
}

}  // namespace
}  // namespace batch_edit_body_test
