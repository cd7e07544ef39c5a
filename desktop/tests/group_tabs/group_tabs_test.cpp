// The group tab bar on a real application store: the tabs and their marks, a click selecting a
// group, the "+" flow (offered name, trimming, colour), rename and delete through the window's
// alert, Select All from the tab menu, and the strip's page scripts going on and off the page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/tooltip/tooltip.hpp"
#include "core/record_id.hpp"
#include "engine/project/groups.hpp"
#include "engine/state/alert_store.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "ui/components/group_tabs/group_tabs.hpp"

#include "../../../shared-ui/tests/support/node_page_check.hpp"

namespace {

using namespace state_test;
namespace tabs = tolvane::ui::components::group_tabs;

// An empty name becomes "Name " plus the id, so this helper cannot build a nameless group. The id
// is copied, not moved, because the braces are evaluated from left to right and the name still
// needs it.
Group group(std::string id, std::uint64_t color, std::string name = {}) {
    return Group{id, name.empty() ? "Name " + id : std::move(name), color};
}

// The bar over a store and an alert of its own, as the main window mounts it.
struct Bar {
    // The store and the alert are declared before the renderer, so they outlive the mounted bar
    // that refers to them.
    Harness h;
    reactive::Store<AlertStore> alerts{AlertStore{}};
    std::unique_ptr<reactive::TestRenderer> r;

    shared_ui::components::TooltipStore tooltip;

    // The groups, cues and active group are written before the renderer is made, so the first
    // render already shows them.
    explicit Bar(std::vector<Group> groups = {}, std::vector<Cue> cues = {}, std::string active = {}) {
        h.store->project().update([&](project::Project& p) { p.groups = std::move(groups); });
        h.set_cues(std::move(cues));
        (*h).active_group().write(std::move(active));
        r = std::make_unique<reactive::TestRenderer>(
            reactive::component(tabs::group_tabs, tabs::GroupTabsProps{h.store.get()}),
            [this](reactive::VirtualDom& dom) {
                // The bar's props carry just the store. The alert and the tooltip reach it as root
                // contexts, and the tests look at these same two objects to see what the bar did.
                dom.provide_root_context(alerts.lens());
                dom.provide_root_context(tooltip);
            });
    }
    AlertLens alert() const { return alerts.lens(); }
    const std::vector<Group>& groups() { return h.store->project().peek().groups; }
    std::string active() { return (*h).active_group().peek(); }

    // "All" is tab 0, the groups' tabs follow, "+" is last.
    std::uint32_t tab(std::size_t index) { return r->dom().query_all(".tab-btn").at(index)->id; }
    // The dispatch runs the handler, which changes the store; the render afterwards brings the
    // tabs up to date. An index past the last tab throws from at().
    void click_tab(std::size_t index) {
        r->dispatch(tab(index), "click");
        r->render();
    }
    // Right click on a group's tab (1 = the first group), then the menu entry with `label`.
    void menu(std::size_t index, const std::string& label) {
        reactive::MouseData at;
        at.client_x = 40;
        at.client_y = 12;
        // A true result means that the handler suppressed the default action, which for a right
        // click is the browser's own menu.
        EXPECT_TRUE(r->dispatch(tab(index), "contextmenu", at)) << "the browser's menu shows";
        r->render();
        // The label has to fill the text between two tags, so part of a longer entry does not
        // match. The loop is left right after the click, because rendering can change the nodes it
        // walks over.
        for (const auto* item : r->dom().query_all(".context-menu-item"))
            if (r->dom().outer_html(*item).find(">" + label + "<") != std::string::npos) {
                r->dispatch(item->id, "click");
                r->render();
                return;
            }
        // Does not stop the test, so the checks that follow in the caller still run.
        ADD_FAILURE() << "no menu entry " << label;
    }
    void click_add() {
        r->click(".add-group");
        r->render();
    }
    // Answers the open alert with `typed` in its text field (none: the field as offered).
    void answer(AlertChoice choice, std::optional<std::string> typed = {}) {
        // A fatal assertion in a helper leaves the helper alone; the calling test carries on with
        // its own checks.
        ASSERT_TRUE(alert().peek().open);
        // Replaces the offered text, as a user typing over it would. Without a typed value the
        // offered name is what gets confirmed.
        if (typed) alert().update([&](AlertStore& a) { a.text_input = *typed; });
        // Answering lets the flow that opened the alert go on. Two renders follow, so that state
        // written during the first one is drawn as well.
        alert_respond(alert(), choice);
        r->render();
        r->render();
    }
    // "class|label" of each tab, in order.
    std::vector<std::string> tab_marks() {
        // Keeps the characters outside tags, so a button holding a badge and a label div yields
        // just the label. Entities stay escaped, and the class keeps the trailing space of an
        // inactive tab: "tab-btn |Name a".
        std::vector<std::string> out;
        for (const auto* t : r->dom().query_all(".tab-btn")) {
            std::string label;
            bool in_tag = false;
            for (char ch : r->dom().outer_html(*t)) {
                if (ch == '<' || ch == '>') in_tag = ch == '<';
                else if (!in_tag) label += ch;
            }
            out.push_back(*t->attribute("class") + "|" + label);
        }
        return out;
    }
};

// The markup is compared whole. A group's colour number goes into its class name, and the second
// name holds markup characters to show that it arrives as escaped text and not as elements.
TEST(GroupTabs, DrawsAllThenOneTabPerGroupWithItsColourThenAdd) {
    Bar b({group("g1", 0, "Band"), group("g2", 7, "Ambience <b>&")}, {}, "g2");
    EXPECT_EQ(b.r->html_of(".group-tabs"),
              "<div class=\"tab-bar group-tabs\"><button class=\"tab-btn \">All</button>"
              "<div id=\"group-tabs-scroll\" class=\"group-tabs-scroll\">"
              "<button class=\"tab-btn \"><div class=\"group-badge group-color-0\"></div>"
              "<div class=\"label nowrap-elipsis\">Band</div></button>"
              "<button class=\"tab-btn active\"><div class=\"group-badge group-color-7\"></div>"
              "<div class=\"label nowrap-elipsis\">Ambience &lt;b&gt;&amp;</div></button></div>"
              "<button class=\"tab-btn add-group\">+</button>"
              "<div style=\"display: contents;\"><div class=\"context-menu-overlay press-overlay\"></div></div></div>");
}

TEST(GroupTabs, TheActiveTabFollowsTheStoreAndAClickSelects) {
    struct Case {
        const char* name;
        // The empty string stands for "All".
        std::string active;
        std::vector<std::string> marks;
    };
    const std::vector<Case> cases = {
        {"all", "", {"tab-btn active|All", "tab-btn |Name a", "tab-btn |Name b", "tab-btn add-group|+"}},
        {"second group", "b", {"tab-btn |All", "tab-btn |Name a", "tab-btn active|Name b", "tab-btn add-group|+"}},
        // An id that names no group of the project marks no tab, "All" neither.
        {"stale id", "gone", {"tab-btn |All", "tab-btn |Name a", "tab-btn |Name b", "tab-btn add-group|+"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cues are deliberately not in group order: the first cue of group a is the one at
        // index 2, so selecting its tab has to move the selection there.
        Bar b({group("a", 0), group("b", 1)}, {make_cue("c0"), make_cue("c1", "b"), make_cue("c2", "a")}, c.active);
        EXPECT_EQ(b.tab_marks(), c.marks);
        // A tab click selects its group and its first cue; "All" keeps the selected cue.
        b.click_tab(1);
        EXPECT_EQ(b.active(), "a");
        EXPECT_EQ((*b.h).peek().selected_index, 2u);
        EXPECT_EQ(b.tab_marks().at(1), "tab-btn active|Name a");
        // Going back to "All" empties the active group but leaves the selection at 2, where the
        // click before had put it.
        b.click_tab(0);
        EXPECT_EQ(b.active(), "");
        EXPECT_EQ((*b.h).peek().selected_index, 2u);
    }
    // Without groups, "All" and "+" are still drawn.
    Bar empty;
    EXPECT_EQ(empty.tab_marks(), (std::vector<std::string>{"tab-btn active|All", "tab-btn add-group|+"}));
}

TEST(GroupTabs, AddOffersAFreeNameTrimsTheAnswerAndSelectsTheNewGroup) {
    // Builds one group per colour. Their names have the form "Name id0", so they take no "Group N"
    // name and the offer stays "Group 1".
    auto colours = [](std::vector<std::uint64_t> used) {
        std::vector<Group> out;
        for (std::size_t i = 0; i < used.size(); ++i) out.push_back(group("id" + std::to_string(i), used[i]));
        return out;
    };
    struct Case {
        const char* name;
        std::vector<Group> groups;
        AlertChoice choice;
        std::optional<std::string> typed;
        std::string offered;
        // Empty when the answer must leave the project as it was.
        std::optional<Group> added;  // id unchecked
    };
    // The name offered is the lowest free number: with "Group 1" and "Group 3" taken it is "Group
    // 2". The colour is the lowest one unused: with 0 and 1 taken it is 2, and with 3 missing
    // among eight groups it is 3. Once 0 to 7 are all in use it is 0 again.
    const std::vector<Case> cases = {
        {"first group", {}, AlertChoice::Confirm, {}, "Group 1", Group{"", "Group 1", 0}},
        {"gap in the numbers", {group("a", 0, "Group 1"), group("b", 1, "Group 3")}, AlertChoice::Confirm, {},
         "Group 2", Group{"", "Group 2", 2}},
        {"letter case does not block", {group("a", 0, "group 1")}, AlertChoice::Confirm, {}, "Group 1",
         Group{"", "Group 1", 1}},
        {"spaces trimmed", {}, AlertChoice::Confirm, "  Lights  ", "Group 1", Group{"", "Lights", 0}},
        {"only spaces", {}, AlertChoice::Confirm, "   ", "Group 1", std::nullopt},
        {"cancelled", {}, AlertChoice::Cancel, "Lights", "Group 1", std::nullopt},
        {"all colours used", colours({0, 1, 2, 3, 4, 5, 6, 7}), AlertChoice::Confirm, "Ninth", "Group 1",
         Group{"", "Ninth", 0}},
        {"a colour freed", colours({0, 1, 2, 4, 5, 6, 7, 0}), AlertChoice::Confirm, "Tenth", "Group 1",
         Group{"", "Tenth", 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bar b(c.groups, {make_cue("c0")}, "");
        // A copy, not a reference, so that it still holds the old state when compared after the
        // answer.
        const project::Project before = b.h.store->project().peek();
        b.click_add();
        // Taken before the answer, while the question is still up.
        const AlertStore asked = b.alert().peek();
        EXPECT_EQ(asked.title, "New Group");
        EXPECT_EQ(asked.confirm_label, "Add");
        EXPECT_EQ(asked.style, AlertButtonStyle::Submit);
        EXPECT_EQ(asked.text_input, c.offered);
        b.answer(c.choice, c.typed);
        if (!c.added) {
            // Comparing the whole project shows that neither a group nor anything else in it was
            // written.
            EXPECT_EQ(b.h.store->project().peek(), before);
            EXPECT_EQ(b.active(), "");
            continue;
        }
        // Stops the test here if nothing was added, because the last group would then be an old
        // one or not exist.
        ASSERT_EQ(b.groups().size(), c.groups.size() + 1);
        const Group& made = b.groups().back();
        EXPECT_EQ(made.name, c.added->name);
        EXPECT_EQ(made.color, c.added->color);
        EXPECT_TRUE(core::is_uuid_text(made.id)) << made.id;
        // The new, empty group's tab is the selected one; the selected cue stays.
        EXPECT_EQ(b.active(), made.id);
        // "All" has index 0, so the tab of the last group has the number of groups as its index.
        EXPECT_EQ(b.tab_marks().at(b.groups().size()), "tab-btn active|" + made.name);
        EXPECT_EQ((*b.h).peek().selected_index, 0u);
    }
}

TEST(GroupTabs, TheAddButtonHintsNewGroupOnAMouseHoverAndHidesItWhenClicked) {
    Bar b;
    // The hint is placed from the button's rectangle, which the test has to supply: left 100, top
    // 4, width 20, height 24.
    b.r->set_client_rect(".add-group", {100, 4, 20, 24});
    // A touch also enters the button but must not bring up the hint.
    reactive::PointerData touch;
    touch.pointer_type = "touch";
    b.r->dispatch(".add-group", "pointerenter", touch);
    EXPECT_FALSE(b.tooltip.peek().visible);
    reactive::PointerData mouse;
    mouse.pointer_type = "mouse";
    b.r->dispatch(".add-group", "pointerenter", mouse);
    // The hint is anchored at the middle of the button, 100 + 20 / 2 = 110, with its top at 4 and
    // its bottom at 4 + 24 = 28.
    EXPECT_EQ(b.tooltip.peek(), (shared_ui::components::TooltipState{true, "New group", 110, 4, 28}));
    // No leave event is sent, so it is the click itself that has to hide the hint.
    b.click_add();
    EXPECT_FALSE(b.tooltip.peek().visible);
    EXPECT_EQ(b.alert().peek().title, "New Group");
}

TEST(GroupTabs, RenameAsksWithTheCurrentNameAndWritesOnlyATrimmedConfirmedName) {
    struct Case {
        const char* name;
        AlertChoice choice;
        std::optional<std::string> typed;
        bool delete_first;  // the group goes while the question is up
        // Not used when the group is deleted first; that case compares the whole project instead.
        std::string after;
    };
    const std::vector<Case> cases = {
        {"renamed", AlertChoice::Confirm, "  Strings ", false, "Strings"},
        {"blank", AlertChoice::Confirm, " ", false, "Band"},
        {"cancelled", AlertChoice::Cancel, "Strings", false, "Band"},
        {"group gone", AlertChoice::Confirm, "Strings", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bar b({group("g1", 0, "Band"), group("g2", 1, "Other")});
        b.menu(1, "Rename");
        const AlertStore asked = b.alert().peek();
        EXPECT_EQ(asked.title, "Rename Group");
        EXPECT_EQ(asked.message, "");
        EXPECT_EQ(asked.confirm_label, "Rename");
        EXPECT_EQ(asked.style, AlertButtonStyle::Submit);
        EXPECT_EQ(asked.text_input, "Band");
        // Removes g1 while its question is open, which moves "Other" to index 0. The answer must
        // find its group by id, since a remembered position would rename the wrong one.
        if (c.delete_first) b.h.store->project().update([](project::Project& p) { p.groups.erase(p.groups.begin()); });
        // Taken after the removal, so the comparison covers just what the answer does.
        const project::Project before = b.h.store->project().peek();
        b.answer(c.choice, c.typed);
        if (c.delete_first) {
            EXPECT_EQ(b.h.store->project().peek(), before);
            continue;
        }
        EXPECT_EQ(b.groups().at(0).name, c.after);
        // The neighbouring group must keep its name in each of these cases.
        EXPECT_EQ(b.groups().at(1).name, "Other");
    }
}

// Deleting g1 empties the group of cues 0 and 2 and leaves cue 1 in g2; the cues themselves stay.
// The active group falls back to "All" if it was g1, and otherwise stays as it is.
TEST(GroupTabs, DeleteUngroupsTheCuesAndLeavesTheTabOnlyWhenItWasSelected) {
    struct Case {
        const char* name;
        std::string active;
        AlertChoice choice;
        std::string active_after;
        std::vector<std::string> groups_after;
        std::vector<std::string> cue_groups_after;
    };
    const std::vector<Case> cases = {
        {"selected group", "g1", AlertChoice::Confirm, "", {"g2"}, {"", "g2", ""}},
        {"another group", "g2", AlertChoice::Confirm, "g2", {"g2"}, {"", "g2", ""}},
        {"cancelled", "g1", AlertChoice::Cancel, "g1", {"g1", "g2"}, {"g1", "g2", "g1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bar b({group("g1", 0), group("g2", 1)}, {make_cue("c0", "g1"), make_cue("c1", "g2"), make_cue("c2", "g1")},
              c.active);
        // Always the tab of g1, whichever group is selected, so the second case deletes a group
        // that is not showing.
        b.menu(1, "Delete");
        const AlertStore asked = b.alert().peek();
        EXPECT_EQ(asked.title, "Delete Group");
        EXPECT_EQ(asked.message, "Are you sure you want to delete this group? Its cues will be ungrouped.");
        EXPECT_EQ(asked.confirm_label, "Delete");
        EXPECT_EQ(asked.style, AlertButtonStyle::Danger);
        // No value at all means an alert without a text field, unlike an empty string, which would
        // be an empty field.
        EXPECT_FALSE(asked.text_input.has_value());
        b.answer(c.choice);
        EXPECT_EQ(b.active(), c.active_after);
        std::vector<std::string> ids, cue_groups;
        for (const Group& g : b.groups()) ids.push_back(g.id);
        for (const Cue& cue : (*b.h).cues().peek()) cue_groups.push_back(cue.group);
        EXPECT_EQ(ids, c.groups_after);
        EXPECT_EQ(cue_groups, c.cue_groups_after);
    }
}

// For group a, the multi-selection becomes cues 1 and 3 and the selected cue becomes 1, the first
// of them. The tab switches to the group unless "All" is showing. A group without cues empties the
// multi-selection and leaves the selected cue at 2.
TEST(GroupTabs, SelectAllSelectsTheGroupsCuesAndKeepsAllShowing) {
    struct Case {
        const char* name;
        std::string active;
        std::size_t tab;  // 1 = group a, 2 = group b, 3 = group e (no cues)
        std::string active_after;
        std::uint64_t selected_after;
        std::vector<std::uint64_t> multi_after;
    };
    // Cues: 0 none, 1 a, 2 b, 3 a; the selected cue is 2.
    const std::vector<Case> cases = {
        {"all showing", "", 1, "", 1, {1, 3}},
        {"another tab showing", "b", 1, "a", 1, {1, 3}},
        {"its own tab", "b", 2, "b", 2, {2}},
        {"group without cues", "", 3, "", 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bar b({group("a", 0), group("b", 1), group("e", 2)},
              {make_cue("c0"), make_cue("c1", "a"), make_cue("c2", "b"), make_cue("c3", "a")}, c.active);
        (*b.h).selected_index().write(2);
        (*b.h).multi_selection().write({0, 2});
        // The selection set before, cues 0 and 2, must be replaced and not added to.
        b.menu(c.tab, "Select All");
        EXPECT_EQ(b.active(), c.active_after);
        EXPECT_EQ((*b.h).peek().selected_index, c.selected_after);
        EXPECT_EQ((*b.h).peek().multi_selection, c.multi_after);
        // An empty string here means that the popup is no longer in the page.
        EXPECT_EQ(b.r->html_of(".context-menu-popup"), "") << "the menu closes";
    }
}

TEST(GroupTabs, TheMenuOpensAtThePointerWithItsThreeEntries) {
    Bar b({group("a", 0)});
    reactive::MouseData at;
    at.client_x = 40;
    at.client_y = 12;
    // Dispatched by hand, because Bar::menu would go on to click an entry and close the menu
    // before it could be looked at.
    EXPECT_TRUE(b.r->dispatch(b.tab(1), "contextmenu", at));
    b.r->render();
    EXPECT_EQ(b.r->dom().query_all(".context-menu-item").size(), 3u);
    const std::string popup = b.r->html_of(".context-menu-popup");
    // The popup's style carries the client coordinates of the right click.
    EXPECT_NE(popup.find("left: 40px; top: 12px;"), std::string::npos) << popup;
    // A smaller offset in the markup means a higher place in the menu.
    EXPECT_LT(popup.find("Select All"), popup.find("Rename"));
    EXPECT_LT(popup.find("Rename"), popup.find("Delete"));
}

TEST(GroupTabs, TheStripScriptGoesOnWhenItMountsAndOffWhenTheBarGoes) {
    // The parts are set up one by one instead of through Bar, because this test needs a parent
    // that can take the bar off the page.
    Harness h;
    reactive::Store<AlertStore> alerts{AlertStore{}};
    struct Host {
        AppStore* store;
        reactive::Signal<bool> shown;
        bool operator==(const Host&) const = default;
    };
    reactive::Signal<bool> shown(true);
    auto host = [](const Host& p) -> reactive::Element {
        // Reading the signal during the render ties the host to it, so writing false makes the
        // host render again, this time without the bar.
        if (!p.shown.read()) return reactive::el("div").build();
        return reactive::el("div").child(reactive::component(tabs::group_tabs, tabs::GroupTabsProps{p.store})).build();
    };
    // The plus sign turns the lambda, which captures nothing, into a plain function pointer for
    // use as a component.
    reactive::TestRenderer r(reactive::component(+host, Host{h.store.get(), shown}),
                             [&](reactive::VirtualDom& dom) { dom.provide_root_context(alerts.lens()); });
    // The page double keeps the scripts in the order they were sent, and mounting the bar sends
    // exactly one.
    EXPECT_EQ(r.page().scripts, std::vector<std::string>{std::string(tabs::group_tabs_scroll_script)});
    // A new group's tab leaves the strip mounted: nothing more goes to the page.
    h.store->project().update([](project::Project& p) { p.groups.push_back(Group{"x", "X", 0}); });
    r.render();
    EXPECT_EQ(r.page().scripts.size(), 1u);
    // Unmounts the bar while the rest of the page stays, which is when the removal script has to
    // go out.
    shown.write(false);
    r.render();
    EXPECT_EQ(r.page().scripts, (std::vector<std::string>{std::string(tabs::group_tabs_scroll_script),
                                                          std::string(tabs::group_tabs_unmount_script)}));
}

// The wheel and drag rules run in a page double under node (scroll_page_check.js).
TEST(GroupTabs, TheStripScriptsBehaveInAPageDouble) {
#ifndef TOLVANE_NODE
    // Decided when the test is built: without a node path this is reported as skipped and not as
    // passed.
    GTEST_SKIP() << "node is not installed";
#else
    const std::string check = test_support::read_check_file(GROUP_TABS_PAGE_CHECK);
    // An empty text means that the check file could not be used. Stopping here avoids running a
    // program that defines the scripts and checks nothing.
    ASSERT_FALSE(check.empty()) << GROUP_TABS_PAGE_CHECK;
    // The scripts are embedded as JSON strings, so quotes and line breaks in them survive. They
    // are defined ahead of the check text, which runs in the same program and takes them from this
    // object.
    const std::string program = "const scripts = { install: " + reactive::script_json_string(tabs::group_tabs_scroll_script) +
                                ", removal: " + reactive::script_json_string(tabs::group_tabs_unmount_script) + " };\n" +
                                check;
    const test_support::NodeRun run = test_support::run_node_program(TOLVANE_NODE, program, "group-tabs-page");
    EXPECT_EQ(run.status, 0) << run.output;
    // The exit status alone is not enough, since a program that ends early can also return 0; the
    // closing message shows that the checks ran to their end.
    EXPECT_NE(run.output.find("all page checks passed"), std::string::npos) << run.output;
#endif
}

}  // namespace
