// The tags editor on a real application store, as the tool bar (project mode) and the Edit Cue
// window (track mode, by cue and track id) embed it: adding, switching, renaming and removing
// tags, the three condition states of a track, the listing order, and the track named by ids
// while the show changes around it.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/alert_store.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "ui/components/tags/tags_editor.hpp"

#include "support/dom_text.hpp"

namespace {

using namespace state_test;
namespace tags = tolvane::ui::components::tags;
using Node = reactive::TestDom::Node;

struct HostProps {
    reactive::Signal<tags::TagsEditorProps> editor;
    reactive::Signal<bool> shown{true};
    friend bool operator==(const HostProps&, const HostProps&) = default;
};
reactive::Element host(const HostProps& p) {
    if (!p.shown.read()) return reactive::el("div").build();
    return reactive::el("div").child(reactive::component(tags::tags_editor, p.editor.read())).build();
}

using test_support::has_class;
using test_support::text_of;

std::vector<const Node*> elements(const Node& n) {
    std::vector<const Node*> out;
    for (const Node* c : n.children)
        if (c->kind == Node::Kind::element) out.push_back(c);
    return out;
}

Cue cue_with(std::string id, std::vector<std::string> track_ids) {
    Cue cue;
    cue.id = std::move(id);
    for (auto& t : track_ids) {
        Track track;
        track.id = std::move(t);
        cue.tracks.push_back(std::move(track));
    }
    return cue;
}

struct TagsEditor : ::testing::Test {
    Harness h;
    reactive::Store<AlertStore> alerts;
    HostProps props{reactive::Signal<tags::TagsEditorProps>(tags::TagsEditorProps{h.store.get(), {}, {}})};
    std::unique_ptr<reactive::TestRenderer> r;

    AppStore& store() { return *h.store; }
    const std::vector<Tag>& project_tags() { return store().project().peek().tags; }
    void set_tags(std::vector<std::string> names) {
        std::vector<Tag> list;
        for (std::size_t i = 0; i < names.size(); ++i) list.push_back(Tag{"t" + std::to_string(i), names[i], false});
        store().project().update([&](project::Project& p) { p.tags = std::move(list); });
        render();
    }
    void mount(std::string cue_id = {}, std::string track_id = {}) {
        props.editor.write(tags::TagsEditorProps{h.store.get(), std::move(cue_id), std::move(track_id)});
        r = std::make_unique<reactive::TestRenderer>(reactive::component(host, props), [this](reactive::VirtualDom& d) {
            d.provide_root_context(alerts.lens());
        });
        render();
    }
    void render() {
        if (r) r->render();
    }

    const Node* button(std::string_view title) {
        for (const Node* b : r->dom().query_all("button"))
            if (const std::string* t = b->attribute("title"); t && *t == title) return b;
        return nullptr;
    }
    void click(const Node* n) {
        ASSERT_NE(n, nullptr);
        r->dispatch(n->id, "click");
        render();
    }
    void click(std::string_view title) { click(button(title)); }
    void toggle_popup() { click("Tags"); }
    bool trigger_toggled() { return has_class(*button("Tags"), "toggled"); }

    const Node* content() {
        const Node* scroll = r->dom().query(".popup-button-scroll");
        return scroll ? elements(*scroll).at(0) : nullptr;
    }
    const Node* input(bool new_tag) {
        for (const Node* i : r->dom().query_all("input")) {
            const std::string* placeholder = i->attribute("placeholder");
            if ((placeholder && *placeholder == "Enter new tag name") == new_tag) return i;
        }
        return nullptr;
    }
    const Node* new_tag_input() { return input(true); }
    const Node* rename_input() { return input(false); }
    void type(const Node* input, std::string text) {
        ASSERT_NE(input, nullptr);
        r->dispatch(input->id, "input", reactive::FormData{std::move(text), {}, {}});
        render();
    }
    void key(const Node* input, std::string key) {
        ASSERT_NE(input, nullptr);
        reactive::KeyboardData k;
        k.key = std::move(key);
        r->dispatch(input->id, "keydown", k);
        render();
    }
    void add(std::string text) {
        type(new_tag_input(), std::move(text));
        key(new_tag_input(), "Enter");
    }

    // What the popup lists: "No tags yet", or one entry per row or pair. A row is its name with
    // "*" while switched on, or "[rename: text]"; a pair is "name|status" with "*" on each
    // toggled button and "-" on a disabled one. "(closed)" while the popup is closed.
    std::string listing() {
        const Node* box = content();
        if (!box) return "(closed)";
        std::vector<std::string> out;
        const auto parts = elements(*box);
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const Node& part = *parts[i];
            if (has_class(part, "empty-state")) {
                out.push_back(text_of(part));
            } else if (has_class(part, "grid-2")) {
                const auto cells = elements(part);
                for (std::size_t c = 0; c + 1 < cells.size(); c += 2) {
                    auto cell = [](const Node& b) {
                        return text_of(b) + (has_class(b, "toggled") ? "*" : "") + (b.attribute("disabled") ? "-" : "");
                    };
                    out.push_back(cell(*cells[c]) + "|" + cell(*cells[c + 1]));
                }
            } else {
                const Node& first = *elements(part).at(0);
                // The rename field sits in a box of its own.
                const Node* field = first.tag == "div" && !elements(first).empty() ? elements(first)[0] : nullptr;
                if (field && field->tag == "input") {
                    out.push_back(fmt::format("[rename: {}]", *field->attribute("value")));
                } else {
                    out.push_back(text_of(first) + (has_class(first, "toggled") ? "*" : ""));
                }
            }
        }
        return fmt::format("{}", fmt::join(out, ", "));
    }
    // The row (project mode) or the name button (track mode) of the tag named `name`.
    const Node* row(std::string_view name) {
        for (const Node* b : r->dom().query_all("button"))
            if (text_of(*b) == name) return has_class(*b->parent, "grid-2") ? b : b->parent;
        return nullptr;
    }
    const Node* row_button(std::string_view name, std::string_view title) {
        const Node* rw = row(name);
        if (!rw) return nullptr;
        for (const Node* b : elements(*rw))
            if (const std::string* t = b->attribute("title"); t && *t == title) return b;
        return nullptr;
    }
    const Node* status_of(std::string_view name) {
        const Node* b = row(name);
        if (!b) return nullptr;
        const auto cells = elements(*b->parent);
        for (std::size_t i = 0; i + 1 < cells.size(); ++i)
            if (cells[i] == b) return cells[i + 1];
        return nullptr;
    }
    std::vector<TrackTag> conditions(std::size_t cue, std::size_t track) {
        return store().cues().peek().at(cue).tracks.at(track).tags;
    }
};

TEST_F(TagsEditor, EmptyProjectShowsTheInputAndNoTagsYetInBothModes) {
    h.set_cues({cue_with("c1", {"k1"})});
    for (const auto& [cue, track] : {std::pair<std::string, std::string>{"", ""}, {"c1", "k1"}}) {
        mount(cue, track);
        EXPECT_EQ(listing(), "(closed)");
        EXPECT_FALSE(trigger_toggled());
        toggle_popup();
        EXPECT_EQ(listing(), "No tags yet") << cue;
        EXPECT_NE(new_tag_input(), nullptr);
        EXPECT_NE(button("Add tag"), nullptr);
        EXPECT_EQ(r->dom().query(".grid-2"), nullptr);
        EXPECT_EQ(button("Rename tag"), nullptr);
    }
}

TEST_F(TagsEditor, AddingTrimsRefusesBlanksAndDuplicatesAndListsInByteOrder) {
    mount();
    toggle_popup();
    add("  Lights  ");
    EXPECT_EQ(listing(), "Lights");
    ASSERT_EQ(project_tags().size(), 1u);
    const Tag& added = project_tags()[0];
    EXPECT_EQ(added.name, "Lights");
    EXPECT_FALSE(added.active);
    EXPECT_EQ(added.id.size(), 36u);
    EXPECT_EQ(added.id.find_first_not_of("0123456789abcdef-"), std::string::npos) << added.id;
    EXPECT_EQ(added.id[14], '4') << added.id;
    EXPECT_EQ(*new_tag_input()->attribute("value"), "");

    add("   ");
    EXPECT_EQ(project_tags().size(), 1u);
    EXPECT_EQ(*new_tag_input()->attribute("value"), "   ") << "a blank name stays typed";
    add("Lights");
    EXPECT_EQ(project_tags().size(), 1u);
    EXPECT_EQ(*new_tag_input()->attribute("value"), "") << "a taken name empties the field";

    // The button adds too; every new tag goes to the end of the project's list and to its sorted
    // place on the screen.
    for (const char* name : {"lights", "b", "B", "a", "A 2", "A 10"}) {
        type(new_tag_input(), name);
        click("Add tag");
    }
    EXPECT_EQ(project_tags().back().name, "A 10");
    EXPECT_EQ(listing(), "A 10, A 2, B, Lights, a, b, lights");
}

TEST_F(TagsEditor, NameButtonSwitchesTheTagInProjectMode) {
    set_tags({"Band", "Lights"});
    store().project().update([](project::Project& p) { p.tags[1].active = true; });
    mount();
    toggle_popup();
    EXPECT_EQ(listing(), "Band, Lights*");
    click(elements(*row("Lights")).at(0));
    EXPECT_FALSE(project_tags()[1].active);
    EXPECT_EQ(listing(), "Band, Lights");
    click(elements(*row("Band")).at(0));
    EXPECT_EQ(listing(), "Band*, Lights");
    EXPECT_TRUE(project_tags()[0].active);
}

TEST_F(TagsEditor, RenameTrimsKeepsOnBlankMovesBetweenRowsAndEndsWhenThePopupClosesOrOnEscape) {
    set_tags({"Band", "Lights", "Smoke"});
    mount();
    toggle_popup();
    click(row_button("Band", "Rename tag"));
    EXPECT_EQ(listing(), "[rename: Band], Lights, Smoke");
    const Node* field = rename_input();
    ASSERT_NE(field, nullptr);
    type(field, "  Drums ");
    key(field, "Escape");
    EXPECT_EQ(listing(), "(closed)") << "Escape in the field closes the popup";
    toggle_popup();
    EXPECT_EQ(listing(), "Band, Lights, Smoke") << "and abandons the rename";
    click(row_button("Band", "Rename tag"));
    type(rename_input(), "  Drums ");
    key(rename_input(), "Enter");
    EXPECT_EQ(project_tags()[0].name, "Drums");
    EXPECT_EQ(project_tags()[0].id, "t0");
    EXPECT_EQ(listing(), "Drums, Lights, Smoke");

    // A blank name keeps the old one and still ends the rename; so does Cancel.
    click(row_button("Lights", "Rename tag"));
    type(rename_input(), "  ");
    click("Confirm rename");
    EXPECT_EQ(listing(), "Drums, Lights, Smoke");
    click(row_button("Lights", "Rename tag"));
    type(rename_input(), "Fog");
    click("Cancel rename");
    EXPECT_EQ(listing(), "Drums, Lights, Smoke");

    // Another row's Rename drops the first edit; a name another tag has is accepted.
    click(row_button("Lights", "Rename tag"));
    type(rename_input(), "lost");
    click(row_button("Smoke", "Rename tag"));
    EXPECT_EQ(listing(), "Drums, Lights, [rename: Smoke]");
    type(rename_input(), "Drums");
    click("Confirm rename");
    EXPECT_EQ(listing(), "Drums, Drums, Lights") << "equal names keep the project's order";
    EXPECT_EQ(project_tags()[2].name, "Drums");

    // Closing the popup mid-rename: no row in rename mode at the next opening, while the typed
    // new name is still there.
    type(new_tag_input(), "Haze");
    click(row_button("Lights", "Rename tag"));
    toggle_popup();
    toggle_popup();
    EXPECT_EQ(listing(), "Drums, Drums, Lights");
    EXPECT_EQ(*new_tag_input()->attribute("value"), "Haze");
    // Escape in the new-tag field closes the popup and drops the name typed.
    key(new_tag_input(), "Escape");
    EXPECT_EQ(listing(), "(closed)");
    toggle_popup();
    EXPECT_EQ(*new_tag_input()->attribute("value"), "");
}

TEST_F(TagsEditor, RemovalAsksAndTakesTheTagWithItsConditionsOnlyWhenConfirmed) {
    h.set_cues({cue_with("c1", {"k1", "k2"}), cue_with("c2", {"k3", "k4"})});
    set_tags({"Band", "Lights"});
    store().cues().update([](std::vector<Cue>& cues) {
        for (Cue& cue : cues)
            for (Track& t : cue.tracks) t.tags = {{"t1", true}, {"t0", false}, {"t1", false}};
    });
    mount();
    toggle_popup();

    click(row_button("Lights", "Remove tag"));
    EXPECT_TRUE(alerts.peek().open);
    EXPECT_EQ(alerts.peek().title, "Remove Tag");
    EXPECT_EQ(alerts.peek().message, "Are you sure you want to remove this tag?");
    EXPECT_EQ(alerts.peek().confirm_label, "Remove");
    EXPECT_EQ(alerts.peek().style, AlertButtonStyle::Danger);
    EXPECT_TRUE(alerts.peek().cancellable);
    alert_respond(alerts.lens(), AlertChoice::Cancel);
    render();
    EXPECT_EQ(project_tags().size(), 2u);

    // Replaced by another alert before the answer: nothing is removed, whatever that one gets.
    click(row_button("Lights", "Remove tag"));
    AlertQuestion other;
    other.title = "Other";
    (void)show_alert(alerts.lens(), other);
    alert_respond(alerts.lens(), AlertChoice::Confirm);
    render();
    EXPECT_EQ(project_tags().size(), 2u);

    // Confirmed after the popup and the editor itself have gone: the answer still counts.
    click(row_button("Lights", "Remove tag"));
    toggle_popup();
    props.shown.write(false);
    render();
    alert_respond(alerts.lens(), AlertChoice::Confirm);
    render();
    EXPECT_EQ(project_tags(), (std::vector<Tag>{Tag{"t0", "Band", false}}));
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t t = 0; t < 2; ++t) EXPECT_EQ(conditions(c, t), (std::vector<TrackTag>{{"t0", false}}));
}

TEST_F(TagsEditor, TrackModeCyclesNotRequiredRequiresOffRequiresOn) {
    h.set_cues({cue_with("c1", {"k1", "k2"})});
    set_tags({"b", "B", "a", "A 2", "A 10"});
    mount("c1", "k2");
    EXPECT_FALSE(trigger_toggled());
    toggle_popup();
    EXPECT_EQ(listing(),
              "A 10|not required-, A 2|not required-, B|not required-, a|not required-, b|not required-");
    EXPECT_EQ(button("Rename tag"), nullptr);

    click(status_of("a"));  // disabled in the page; a stray click changes nothing
    EXPECT_TRUE(conditions(0, 1).empty());
    click(row("a"));
    EXPECT_EQ(conditions(0, 1), (std::vector<TrackTag>{{"t2", false}}));
    EXPECT_TRUE(trigger_toggled());
    click(status_of("a"));
    EXPECT_EQ(listing(), "A 10|not required-, A 2|not required-, B|not required-, a*|requires on*, b|not required-");
    click(status_of("a"));
    EXPECT_EQ(listing(), "A 10|not required-, A 2|not required-, B|not required-, a*|requires off, b|not required-");
    click(row("a"));
    EXPECT_TRUE(conditions(0, 1).empty());
    EXPECT_FALSE(trigger_toggled());
    EXPECT_TRUE(conditions(0, 0).empty()) << "the other track is untouched";
    EXPECT_TRUE(std::none_of(project_tags().begin(), project_tags().end(), [](const Tag& t) { return t.active; }));

    // Two conditions on one tag: the state is the first one's; the name removes both.
    store().cues().update([](std::vector<Cue>& cues) { cues[0].tracks[1].tags = {{"t0", true}, {"t0", false}}; });
    render();
    EXPECT_EQ(listing(), "A 10|not required-, A 2|not required-, B|not required-, a|not required-, b*|requires on*");
    click(row("b"));
    EXPECT_TRUE(conditions(0, 1).empty());
}

TEST_F(TagsEditor, ConditionOnARemovedTagHighlightsTheTriggerOnly) {
    h.set_cues({cue_with("c1", {"k1"})});
    set_tags({"Band"});
    store().cues().update([](std::vector<Cue>& cues) { cues[0].tracks[0].tags = {{"gone", true}}; });
    mount("c1", "k1");
    EXPECT_TRUE(trigger_toggled());
    toggle_popup();
    EXPECT_EQ(listing(), "Band|not required-");
}

TEST_F(TagsEditor, TrackIsNamedByIdsAndFallsBackToProjectModeWhenGone) {
    h.set_cues({cue_with("c1", {"k1"}), cue_with("c2", {"k2", "k3"})});
    set_tags({"Band"});
    mount("c2", "k3");
    toggle_popup();

    // A cue inserted before it and a track before the chosen one: the same track is edited.
    store().cues().update([](std::vector<Cue>& cues) {
        cues.insert(cues.begin(), cue_with("c0", {"k0"}));
        cues[2].tracks.insert(cues[2].tracks.begin(), cue_with("x", {"k9"}).tracks[0]);
    });
    render();
    click(row("Band"));
    EXPECT_EQ(conditions(2, 2), (std::vector<TrackTag>{{"t0", false}}));
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t t = 0; t + (c == 2 ? 1 : 0) < store().cues().peek()[c].tracks.size(); ++t)
            EXPECT_TRUE(conditions(c, t).empty()) << c << "/" << t;

    // The track removed between the render and the click: the click does nothing, and the next
    // render shows project mode.
    const std::uint32_t name = row("Band")->id;
    store().cues().update([](std::vector<Cue>& cues) { cues[2].tracks.pop_back(); });
    r->dispatch(name, "click");
    EXPECT_FALSE(project_tags()[0].active);
    render();
    EXPECT_EQ(listing(), "Band");
    EXPECT_NE(button("Rename tag"), nullptr);

    // Ids that name no track: project mode.
    for (const auto& [cue, track] : {std::pair<std::string, std::string>{"c2", "nope"}, {"nope", "k2"}, {"c2", ""}}) {
        props.editor.write(tags::TagsEditorProps{h.store.get(), cue, track});
        render();
        EXPECT_NE(button("Rename tag"), nullptr) << cue << "/" << track;
    }
}

}  // namespace
