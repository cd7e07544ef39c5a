// The cue-text panel under the main list: when it shows, what text and which list row it scrolls
// to, and that it follows the selection, the group tab and the setting on a real store.
#include <gtest/gtest.h>

#include "reactive/component.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "ui/windows/main/cue_text_panel.hpp"
#include "ui/windows/main/settings_effects.hpp"

namespace main_window_test {
namespace {

using namespace tolvane::engine;
namespace main = tolvane::ui::windows::main;
using settings::CueTextVisibility;
using state_test::Harness;
using state_test::make_cue;

Cue texted(std::string id, std::string group, std::string text) {
    Cue cue = make_cue(std::move(id), std::move(group));
    cue.text = std::move(text);
    return cue;
}

TEST(CueTextPanel, TextRowAndVisibility) {
    // The four texts cover plain text, no text, markup without words and a paragraph that holds
    // only a non-breaking space. Groups alternate g1, g2, g1, g2, so a cue's index in the show and
    // its row under a group tab differ.
    const std::vector<Cue> cues = {texted("a", "g1", "Intro"), texted("b", "g2", ""), texted("c", "g1", "<ul><li></li></ul>"),
                                   texted("d", "g2", "<p> &nbsp; </p>")};
    EXPECT_EQ(main::selected_cue_text(cues, 0), "Intro");
    EXPECT_EQ(main::selected_cue_text(cues, 4), "") << "a selection past the end has no text";
    EXPECT_EQ(main::selected_cue_text({}, 0), "");

    struct Row {
        std::uint64_t selected;
        std::string filter;
        std::uint64_t row;
    };
    // The row is the number of cues shown by the filter that stand ahead of the selection. For {3,
    // "g1"} those are a and c, giving 2, although d itself is not in g1. A selection past the end
    // counts the whole group, so {9, "g2"} gives 2 for b and d, and an unknown group gives 0.
    for (const Row& c : std::vector<Row>{{2, "", 2}, {2, "g1", 1}, {3, "g1", 2}, {1, "g1", 1}, {9, "g2", 2}, {0, "g9", 0}}) {
        EXPECT_EQ(main::selected_cue_row(cues, c.selected, c.filter), c.row) << c.selected << " " << c.filter;
    }

    struct Shown {
        CueTextVisibility visibility;
        std::string text;
        bool shown;
    };
    // Show and Hide ignore the text. Dynamic hides the panel for white space and for a paragraph
    // with just a non-breaking space, but an empty list item still counts as content and keeps it
    // shown.
    for (const Shown& c : std::vector<Shown>{{CueTextVisibility::Show, "", true},
                                              {CueTextVisibility::Hide, "Intro", false},
                                              {CueTextVisibility::Dynamic, "Intro", true},
                                              {CueTextVisibility::Dynamic, "", false},
                                              {CueTextVisibility::Dynamic, "  \n", false},
                                              {CueTextVisibility::Dynamic, "<p> &nbsp; </p>", false},
                                              {CueTextVisibility::Dynamic, "<ul><li></li></ul>", true}}) {
        EXPECT_EQ(main::cue_text_panel_shown(c.visibility, c.text), c.shown) << c.text;
    }
}

TEST(CueTextPanel, FollowsTheSelectionTheGroupTabAndTheSetting) {
    Harness h;
    h.set_cues({texted("a", "g1", "Intro"), texted("b", "g2", ""), texted("c", "g1", "Bows")});
    reactive::TestRenderer r(reactive::component(main::cue_text_panel, main::CueTextPanelProps{h.store.get()}));
    // Renders before it queries, so each call reflects the store writes made just before it. Call
    // it again after a write instead of keeping the returned node.
    const auto panel = [&]() -> const reactive::TestDom::Node* {
        r.render();
        return r.dom().query(".cue-text-content");
    };
    ASSERT_NE(panel(), nullptr) << r.html();
    EXPECT_NE(r.html().find("Intro"), std::string::npos);

    h.store->selected_index().write(1);
    EXPECT_EQ(panel(), nullptr) << "a cue without text hides the panel by default";

    // Cue c is at index 2 of the show but second among the g1 cues, so the scroll position must be
    // 1 once the tab is active.
    h.store->selected_index().write(2);
    h.store->active_group().write("g1");
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(*panel()->attribute("data-cue-scroll-pos"), "1") << "its row among the group's rows";

    main::settings_field(*h.store, &settings::Settings::cue_text_visibility, settings::SettingsKey::cue_text_visibility)
        .write(CueTextVisibility::Hide);
    EXPECT_EQ(panel(), nullptr);
    main::settings_field(*h.store, &settings::Settings::cue_text_visibility, settings::SettingsKey::cue_text_visibility)
        .write(CueTextVisibility::Show);
    // Index 7 is past the three cues. Show keeps the panel up, and the missing "Bows" proves that
    // the selection is not clamped to the last cue's text.
    h.store->selected_index().write(7);
    ASSERT_NE(panel(), nullptr) << "shown, empty, past the end";
    EXPECT_EQ(r.html().find("Bows"), std::string::npos);
}

}  // namespace
}  // namespace main_window_test
