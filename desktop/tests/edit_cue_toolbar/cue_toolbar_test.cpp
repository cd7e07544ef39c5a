// The Edit Cue window's cue name field and cue settings toolbar on a real application store: the
// name written as typed, the toolbar's toggled looks, the flips, the shuffle orders' exclusivity,
// the auto start and timecode forms, the cue-text opener, what a write elsewhere re-renders, a
// cue that moves, and handlers that run after the cue was deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "engine/track_edit.hpp"
#include "state/state_harness.hpp"
#include "ui/windows/edit_cue/cue_toolbar_popups.hpp"
#include "ui/windows/edit_cue/edit_cue_parts.hpp"

namespace {

using namespace state_test;
namespace ec = tolvane::ui::windows::edit_cue;
namespace controls = shared_ui::components;
using Node = reactive::TestDom::Node;
using core::Duration;

// Counts how often each wrapper component below has rendered. Tests copy the struct before an
// action and compare the counts afterwards.
struct Renders {
    int name = 0;
    int toolbar = 0;
};
struct HostProps {
    ec::EditCueProps cue;
    // Shared, so that copies of the props add to the same counters. The defaulted comparison looks
    // at the pointer and not at the counts, so a growing count does not make two props unequal.
    std::shared_ptr<Renders> renders;
    friend bool operator==(const HostProps&, const HostProps&) = default;
};
reactive::Element counted_name(const HostProps& p) {
    ++p.renders->name;
    // Called as a plain function inside this wrapper and not as a nested component, so a render of
    // the name field is a run of the wrapper and is counted.
    return ec::cue_name_field(p.cue);
}
reactive::Element counted_toolbar(const HostProps& p) {
    ++p.renders->toolbar;
    return ec::cue_toolbar(p.cue);
}
// The two parts are separate components, so one can render without the other. The outer divs give
// the tests the selectors .name and .toolbar.
reactive::Element host(const HostProps& p) {
    return reactive::el("div")
        .child(reactive::el("div").cls("name").child(reactive::component(counted_name, p)))
        .child(reactive::el("div").cls("toolbar").child(reactive::component(counted_toolbar, p)));
}

// Visits a node before its children, that is, in document order; the searches below depend on this
// for "first" and "n-th". The node must not be null.
void walk(const Node* n, const std::function<void(const Node*)>& f) {
    f(n);
    for (const Node* c : n->children) walk(c, f);
}
// Joins the text nodes below the node in document order. An element without text gives an empty
// string.
std::string text_of(const Node* n) {
    std::string out;
    walk(n, [&](const Node* x) {
        if (x->kind == Node::Kind::text) out += x->text;
    });
    return out;
}
// Returns the first matching element in document order, or null. The root itself can match. The
// walk goes on after a hit, and the check on found keeps later matches from replacing it.
const Node* find(const Node* root, const std::function<bool(const Node*)>& match) {
    const Node* found = nullptr;
    walk(root, [&](const Node* x) {
        if (!found && x->kind == Node::Kind::element && match(x)) found = x;
    });
    return found;
}
// The fields the name field, the toolbar and its popups write, as text.
std::string describe(const Cue& c) {
    // Seconds and nanoseconds are joined without padding, so the result is for comparing only and
    // is no decimal number: one nanosecond reads "0.1", and 1.5 seconds reads "1.500000000".
    const auto d = [](Duration x) { return std::to_string(x.secs) + "." + std::to_string(x.nanos); };
    std::string tracks;
    // The ids are written in list order, so a shuffle changes the text as well as an added or
    // removed track.
    for (const Track& t : c.tracks) tracks += t.id + " ";
    return c.id + ": name '" + c.name + "' crossfade " + d(c.trackcrossfade) + " loop " + std::to_string(c.loop) + " " +
           d(c.loopcrossfade) + " out " + std::to_string(c.loopcrossfadeout) + " locked " + std::to_string(c.locked) +
           " pinned " + std::to_string(c.pinned) + " shuffle " + std::to_string(c.randomize) +
           std::to_string(c.shuffleafterplay) + " auto " + std::to_string(c.autostart) + std::to_string(c.autostop) +
           std::to_string(c.autorearm) + " " + d(c.starttime) + "-" + d(c.endtime) + " flags " +
           std::to_string(c.finished) + std::to_string(c.autoplay_ran) + std::to_string(c.autoplay_window_active) +
           " timecode '" + c.tcrunsource + "' '" + c.tctriggersource + "' " + d(c.tcrunstart) + " " + d(c.tcpreroll) +
           " " + d(c.tctriggertime) + " tracks " + tracks;
}
std::vector<std::string> describe(const std::vector<Cue>& cues) {
    std::vector<std::string> out;
    for (const Cue& c : cues) out.push_back(describe(c));
    return out;
}

// The spaces on both sides keep longer class names from matching, but they also require another
// class before and after it. The button must exist and have a class attribute.
bool toggled(const Node* button) { return button->attribute("class")->find(" toggled ") != std::string::npos; }

// The order is the toolbar's own. Tests use positions in it: 2 flips the lock, 3 the pin, and the
// n-th character of looks() belongs to the n-th entry. A new entry in the middle shifts them all.
const char* const tooltips[] = {
    "Crossfade tracks",                               // popup
    "Loop cue",                                       // popup
    "Protect from Stop All (force stop: Shift+Esc)",  // flips `locked`
    "Pin to the pad strip",                           // flips `pinned`
    "Shuffle",                                        // popup
    "Edit cue text",                                  // opens the cue-text editor
    "Auto start",                                     // popup
    "Timecode",                                       // popup
};

struct Toolbar : ::testing::Test {
    Harness h;
    reactive::Store<AlertStore> alerts{AlertStore{}};
    // Tests write the popup signals in here directly to open a popup, and read them to see whether
    // a click closed it.
    ec::EditCueState state;
    std::shared_ptr<Renders> renders = std::make_shared<Renders>();
    // Stands in for the window's dropdown list. A control that opens a list puts its request here;
    // an empty value means that no list is open.
    controls::DropdownSignal dropdown{std::optional<controls::OpenDropdown>{}};
    std::vector<std::string> text_opened;
    // Declared last and so destroyed first, while the store, the signals and the list of opened
    // texts that its handlers use are still alive.
    std::unique_ptr<reactive::TestRenderer> r;

    void SetUp() override {
        // Cue "b" sits between two others, so a write that goes one position wrong shows up in a
        // neighbour.
        Cue b = make_cue("b");
        b.name = "Intro";
        h.set_cues({make_cue("a"), b, make_cue("c")});
        mount();
    }
    // Replaces the renderer but keeps the store, the popup state and text_opened. Without the
    // opener the context is left out altogether, which the toolbar has to cope with.
    void mount(bool with_opener = true) {
        HostProps props{ec::EditCueProps{h.store.get(), "b", state, alerts.lens()}, renders};
        r = std::make_unique<reactive::TestRenderer>(reactive::component(host, props), [&](reactive::VirtualDom& d) {
            d.provide_root_context(dropdown);
            if (with_opener)
                d.provide_root_context(
                    ec::EditCueTextOpener{[this](const std::string& id) { text_opened.push_back(id); }});
        });
    }

    const Cue& cue(const std::string& id) const {
        const auto& cues = h.store->peek().project.cues;
        // The search result is not compared with end(), so the id must be in the list. Tests that
        // need the old state copy the returned cue.
        return *std::find_if(cues.begin(), cues.end(), [&](const Cue& c) { return c.id == id; });
    }
    void edit(const std::function<void(Cue&)>& f) {
        // The cue is found by id, so this still works after "b" has moved. If "b" is gone, the
        // function changes nothing.
        h.store->cues().update([&](std::vector<Cue>& cues) {
            for (Cue& c : cues)
                if (c.id == "b") f(c);
        });
        r->render();
    }

    // Finds a button by its exact title anywhere on the page. The result is null when it is not
    // drawn, and a later render may make an old pointer stale.
    const Node* button(const std::string& tooltip) const {
        return find(&r->dom().root(), [&](const Node* n) {
            const std::string* title = n->attribute("title");
            return n->tag == "button" && title && *title == tooltip;
        });
    }
    // "x" per toggled control, "." otherwise, in toolbar order.
    std::string looks() const {
        std::string out;
        // A control that is not drawn gives "?", so a missing button cannot pass for one that is
        // not toggled.
        for (const char* t : tooltips) out += button(t) ? (toggled(button(t)) ? "x" : ".") : "?";
        return out;
    }
    void click(const Node* n) {
        // A failed ASSERT leaves only this helper, not the test that called it; it is here to stop
        // the null pointer from being used.
        ASSERT_NE(n, nullptr);
        r->dispatch(n->id, "click");
        r->render();
    }
    // Opens the popup through its signal, without a click on its button. The signal is passed by
    // value, but a copy refers to the same state, so the write reaches the toolbar.
    void open(reactive::Signal<bool> popup) {
        popup.write(true);
        r->render();
    }
    // The open popup of a toolbar button.
    const Node* popup(const std::string& tooltip) const {
        const Node* b = button(tooltip);
        // The search starts at the button's parent, so with several popups open the content found
        // is the one beside this button. A closed popup has no content in the tree and gives null.
        return b ? find(b->parent,
                        [](const Node* n) {
                            return n->attribute("class") && n->attribute("class")->starts_with("popup-button-content");
                        })
                 : nullptr;
    }
    // An empty text accepts the first element with the tag. Otherwise the element's whole text has
    // to be equal, so "On" does not find "On Play".
    const Node* in_popup(const std::string& tooltip, const std::string& tag, const std::string& text = {}) const {
        const Node* p = popup(tooltip);
        return p ? find(p, [&](const Node* n) { return n->tag == tag && (text.empty() || text_of(n) == text); })
                 : nullptr;
    }
    // The form's row labels, joined.
    std::string rows(const std::string& tooltip) const {
        std::string out;
        const Node* p = popup(tooltip);
        // Keeps a closed popup apart from an open one without labels, which would give an empty
        // string.
        if (!p) return "(closed)";
        walk(p, [&](const Node* n) {
            // Only labels directly inside the form count as rows; labels nested deeper, within a
            // row's own controls, are skipped.
            if (n->parent && n->parent->attribute("class") &&
                n->parent->attribute("class")->find("popup-form") != std::string::npos && n->attribute("class") &&
                *n->attribute("class") == "label")
                out += (out.empty() ? "" : ", ") + text_of(n);
        });
        return out;
    }
    // Sends the whole new value in one input event. With render set to false the old nodes and
    // their handlers stay in place for the next event, which the test with the deleted cue needs.
    void type(const Node* input, const std::string& text, bool render = true) {
        ASSERT_NE(input, nullptr);
        reactive::FormData form;
        form.value = text;
        r->dispatch(input->id, "input", form);
        if (render) r->render();
    }
    // The index starts at 0 and follows document order. A closed popup or too high an index gives
    // null, which type() reports as a failure.
    const Node* inputs(const std::string& tooltip, std::size_t n) const {
        std::vector<const Node*> found;
        if (const Node* p = popup(tooltip))
            walk(p, [&](const Node* x) {
                if (x->tag == "input") found.push_back(x);
            });
        return n < found.size() ? found[n] : nullptr;
    }
    // What a timecode field shows: the text its page sync last wrote, else its initial value.
    std::string field_text(const Node* input) const {
        // Must match the start of the sync script exactly, with the field's id in it. If the
        // script's wording changes, no script is found and the initial value is returned without a
        // failure here.
        const std::string prefix = "{ const el = document.getElementById(\"" + *input->attribute("id") +
                                   "\"); if (el && el !== document.activeElement && el.value !== \"";
        const auto& scripts = r->page().scripts;
        // Searched from the newest script back, since the last write is the one the field shows.
        // The text runs from the end of the prefix to the next quote.
        for (auto it = scripts.rbegin(); it != scripts.rend(); ++it)
            if (it->starts_with(prefix)) return it->substr(prefix.size(), it->find('"', prefix.size()) - prefix.size());
        return *input->attribute("value");
    }
    // Chooses an option of the timecode popup's source list as the window's list reports it.
    std::vector<controls::DropdownOption> choose_source(const std::string& value) {
        const Node* list = find(popup("Timecode"), [](const Node* n) {
            return n->attribute("class") && n->attribute("class")->starts_with("dropdown-container");
        });
        // The test page has no layout, so the container is given a rectangle before the click that
        // opens its list.
        r->page().rects[list->id] = reactive::ClientRect{10, 10, 100, 20};
        click(find(list, [](const Node* n) { return n->tag == "button"; }));
        const auto opened = dropdown.peek();
        // If the click opened no list, the empty result makes the caller's check of the options
        // fail.
        if (!opened) return {};
        // The list is closed before the choice is reported. The handler is run from the copy taken
        // above, so clearing the signal does not remove it.
        dropdown.write(std::nullopt);
        // Only the value is filled in. The cases still expect the source's name on the button, so
        // that text has to come from the project and not from this report.
        opened->on_select({value, ""});
        r->render();
        return opened->options;
    }
};

TEST_F(Toolbar, TheNameIsStoredAsTypedAndAKeystrokeRendersOnlyTheField) {
    const Node* field = find(&r->dom().root(), [](const Node* n) { return n->tag == "input"; });
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(*field->attribute("class"), "text-center");
    EXPECT_NE(r->html_of(".name").find("value=\"Intro\""), std::string::npos) << r->html_of(".name");
    // A copy of the counts, since the shared ones go on growing.
    const Renders before = *renders;
    for (const char* typed : {"  Intro music  ", "", "a"}) {
        type(field, typed);
        EXPECT_EQ(cue("b").name, typed) << "unchanged: no trimming, empty allowed";
    }
    EXPECT_EQ(cue("a").name, "a");
    EXPECT_EQ(cue("c").name, "c");
    EXPECT_EQ(renders->toolbar, before.toolbar) << "the toolbar reads no name";
    // Three inputs, three renders of the field: each stored text causes exactly one.
    EXPECT_EQ(renders->name, before.name + 3);

    // Writes to another cue reach neither part; a rename made elsewhere shows in the field.
    h.store->cue(0).field(&Cue::locked, ec::cue_step::locked).write(true);
    h.store->cue(2).field(&Cue::name, ec::cue_step::name).write("Other");
    r->render();
    EXPECT_EQ(renders->toolbar, before.toolbar);
    EXPECT_EQ(renders->name, before.name + 3);
    // Index 1 is "b" itself. This makes the fourth render after the three typed names, and the
    // toolbar still has none.
    h.store->cue(1).field(&Cue::name, ec::cue_step::name).write("Renamed");
    r->render();
    EXPECT_EQ(renders->name, before.name + 4);
    EXPECT_EQ(renders->toolbar, before.toolbar);
}

TEST_F(Toolbar, ControlsShowToggledFromTheCuesFields) {
    struct Case {
        const char* what;
        std::function<void(Cue&)> set;
        const char* looks;
    };
    // One nanosecond of track crossfade is enough for the toggled look. Values that only refine a
    // setting, such as a loop crossfade or a trigger time, leave the control plain until the
    // setting itself is on.
    const Case cases[] = {
        {"nothing set", [](Cue&) {}, "........"},
        {"track crossfade", [](Cue& c) { c.trackcrossfade = Duration::from_nanos(1); }, "x......."},
        {"loop crossfade without loop", [](Cue& c) { c.loopcrossfade = Duration::from_secs(2); }, "........"},
        {"loop", [](Cue& c) { c.loop = true; }, ".x......"},
        {"locked and pinned", [](Cue& c) { c.locked = c.pinned = true; }, "..xx...."},
        {"on play", [](Cue& c) { c.randomize = true; }, "....x..."},
        {"after play", [](Cue& c) { c.shuffleafterplay = true; }, "....x..."},
        {"From and Until with auto start off",
         [](Cue& c) { c.starttime = Duration::from_secs(3600), c.endtime = Duration::from_secs(7200); }, "........"},
        {"auto start", [](Cue& c) { c.autostart = true; }, "......x."},
        {"trigger source", [](Cue& c) { c.tctriggersource = "tc1"; }, ".......x"},
        {"run source", [](Cue& c) { c.tcrunsource = "tc1"; }, ".......x"},
        {"times without a source", [](Cue& c) { c.tctriggertime = c.tcrunstart = Duration::from_secs(5); }, "........"},
    };
    for (const Case& c : cases) {
        edit([&](Cue& cue) {
            // Each row starts from a fresh cue, so nothing set by an earlier row remains. The id
            // stays "b", because the toolbar and edit() look for it.
            cue = make_cue("b");
            c.set(cue);
        });
        EXPECT_EQ(looks(), c.looks) << c.what;
    }
    EXPECT_TRUE(r->html_of(".toolbar").starts_with("<div class=\"toolbar\"><div class=\"horizontal end\">"))
        << r->html_of(".toolbar");
}

TEST_F(Toolbar, FlipsReadTheFieldAtTheClickAndPopupsStayOpen) {
    click(button(tooltips[2]));
    click(button(tooltips[3]));
    EXPECT_TRUE(cue("b").locked);
    EXPECT_TRUE(cue("b").pinned);
    edit([](Cue& c) { c.locked = false; });  // changed elsewhere since the toolbar was drawn
    // The first click had set the lock to true and the edit cleared it. A handler still holding
    // that true would write false here.
    click(button(tooltips[2]));
    EXPECT_TRUE(cue("b").locked);
    EXPECT_FALSE(cue("a").locked || cue("c").locked || cue("a").pinned || cue("c").pinned);

    open(state.popups.loop);
    EXPECT_EQ(rows("Loop cue"), "Loop, Crossfade");
    const Node* in_out = in_popup("Loop cue", "button", "In");
    ASSERT_NE(in_out, nullptr);
    EXPECT_EQ(*in_out->attribute("title"),
              "Crossfade inside the region (shortens the loop) or with audio outside it (keeps the loop length)");
    click(in_out);
    EXPECT_TRUE(cue("b").loopcrossfadeout);
    // The button's label follows the field, so after the click it has to be looked up under its
    // new text.
    EXPECT_NE(in_popup("Loop cue", "button", "Out"), nullptr);
    EXPECT_TRUE(toggled(in_popup("Loop cue", "button", "Out")));
    click(in_popup("Loop cue", "button", "On"));
    EXPECT_TRUE(cue("b").loop);
    // Loop is added to the lock and pin from the start of the test; the loop crossfade direction
    // has no look of its own in the toolbar.
    EXPECT_EQ(looks(), ".xxx....");
    type(inputs("Loop cue", 0), "1.5");
    EXPECT_EQ(cue("b").loopcrossfade, (Duration{1, 500'000'000}));
    EXPECT_TRUE(state.popups.loop.peek()) << "the loop popup stays open";

    open(state.popups.crossfade);
    EXPECT_EQ(rows("Crossfade tracks"), "Crossfade");
    // The duration fields take plain seconds as well as minutes and seconds: "1.5" above gave 1 s
    // and 500,000,000 ns, and "0:02" gives 2 s.
    type(inputs("Crossfade tracks", 0), "0:02");
    EXPECT_EQ(cue("b").trackcrossfade, Duration::from_secs(2));
    EXPECT_EQ(looks(), "xxxx....");
    EXPECT_TRUE(state.popups.crossfade.peek());
}

TEST_F(Toolbar, ShuffleOrdersExcludeEachOtherAndEveryClickClosesThePopup) {
    struct Case {
        // On Play is stored in randomize and After Play in shuffleafterplay. No row expects both
        // to be true after a click.
        bool on_play, after_play;
        const char* clicked;
        bool on_play_after, after_play_after;
    };
    const Case cases[] = {
        {false, true, "On Play", true, false},      // On Play switched on clears After Play
        {true, false, "On Play", false, false},     // and off again leaves both clear
        {false, false, "On Play", true, false},     // from neither
        {true, false, "After Play", false, true},   // the mirror image
        {false, true, "After Play", false, false},  // switched off
        {false, false, "After Play", false, true},  // from neither
        {true, false, "Now", true, false},
    };
    for (const Case& c : cases) {
        edit([&](Cue& cue) { cue.randomize = c.on_play, cue.shuffleafterplay = c.after_play; });
        // Reopened in each row, because the click of the row before has closed the popup.
        open(state.popups.shuffle);
        EXPECT_EQ(toggled(in_popup("Shuffle", "button", "On Play")), c.on_play) << c.clicked;
        EXPECT_EQ(toggled(in_popup("Shuffle", "button", "After Play")), c.after_play) << c.clicked;
        click(in_popup("Shuffle", "button", c.clicked));
        EXPECT_EQ(cue("b").randomize, c.on_play_after) << c.clicked << " from " << c.on_play << c.after_play;
        EXPECT_EQ(cue("b").shuffleafterplay, c.after_play_after) << c.clicked << " from " << c.on_play << c.after_play;
        EXPECT_FALSE(state.popups.shuffle.peek()) << c.clicked;
        EXPECT_EQ(popup("Shuffle"), nullptr) << c.clicked;
    }
}

TEST_F(Toolbar, NowShufflesTheTracksAndLeavesACueWithoutTracksAlone) {
    open(state.popups.shuffle);
    // A copy, since cue() returns a reference that would show the change it is meant to reveal.
    const Cue before = cue("b");
    click(in_popup("Shuffle", "button", "Now"));
    EXPECT_EQ(cue("b"), before);

    std::vector<std::string> ids;
    edit([&](Cue& c) {
        // Six tracks with ids of their own. The order after a shuffle is random, but the first
        // track has to come from positions 3 to 5, so the check that the order changed does not
        // depend on luck.
        for (int i = 0; i < 6; ++i) {
            c.tracks.push_back(tolvane::engine::new_control_track());
            ids.push_back(c.tracks.back().id);
        }
    });
    // The first Now has closed the popup, so it must be opened again for the second.
    open(state.popups.shuffle);
    click(in_popup("Shuffle", "button", "Now"));
    std::vector<std::string> after;
    for (const Track& t : cue("b").tracks) after.push_back(t.id);
    EXPECT_NE(after, ids) << "the first track comes from the second half";
    // Once sorted, the two id lists must be equal, so the shuffle has neither lost nor doubled a
    // track.
    std::sort(after.begin(), after.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(after, ids);
    EXPECT_FALSE(state.popups.shuffle.peek());
}

TEST_F(Toolbar, AutoStartTimesDisarmTheOldWindowAndEveryDayRearmsAPlayedCue) {
    open(state.popups.auto_start);
    EXPECT_EQ(rows("Auto start"), "Auto Start, From, Until, Stop at Until, Every Day");
    // The three flags are set before the times are typed, so the checks below can tell which of
    // them a new time clears.
    edit([](Cue& c) { c.autoplay_ran = c.autoplay_window_active = c.finished = true; });
    type(inputs("Auto start", 0), "22:30");
    type(inputs("Auto start", 1), "01:15");
    const Cue& b = cue("b");
    // 22:30 is 81,000 seconds after midnight and 01:15 is 4,500, so the end lies before the start;
    // neither is swapped or adjusted.
    EXPECT_EQ(b.starttime, Duration::from_secs(22 * 3600 + 30 * 60));
    EXPECT_EQ(b.endtime, Duration::from_secs(3600 + 15 * 60)) << "Until before From is stored as entered";
    // A new time clears only the flag of the active window. That the cue has run and is finished
    // stays recorded.
    EXPECT_FALSE(b.autoplay_window_active);
    EXPECT_TRUE(b.autoplay_ran && b.finished);

    // Picks one of the form's On buttons by row: 0 is Auto Start, 1 Stop at Until and 2 Every Day.
    // It searches again on each call, so it works on the nodes of the latest render, and at()
    // throws if the row is missing.
    const auto on_button = [&](std::size_t row) {
        std::vector<const Node*> on;
        walk(popup("Auto start"), [&](const Node* n) {
            if (n->tag == "button" && text_of(n) == "On") on.push_back(n);
        });
        return on.at(row);
    };
    click(on_button(0));
    click(on_button(1));
    EXPECT_TRUE(cue("b").autostart && cue("b").autostop);
    EXPECT_EQ(looks(), "......x.");
    EXPECT_TRUE(toggled(on_button(0)) && toggled(on_button(1)) && !toggled(on_button(2)));

    struct Case {
        bool autorearm, autostarted, finished;
        bool finished_after;
    };
    // The click clears finished only when it switches autorearm on and autoplay_ran is set. In the
    // first row both hold, so finished goes from true to false; in the second the cue was not
    // auto-started and keeps it.
    const Case cases[] = {
        {false, true, true, false},  // switched on for an auto-started cue: may start again
        {false, false, true, true},  // not auto-started: finished stays
        {true, true, true, true},    // switched off: finished never touched
        {true, true, false, false},
    };
    for (const Case& c : cases) {
        edit([&](Cue& cue) {
            cue.autorearm = c.autorearm, cue.autoplay_ran = c.autostarted, cue.finished = c.finished;
        });
        click(on_button(2));
        EXPECT_EQ(cue("b").autorearm, !c.autorearm);
        EXPECT_EQ(cue("b").finished, c.finished_after) << c.autorearm << c.autostarted << c.finished;
        // The flag that the cue was auto-started is only read for the decision; the click leaves
        // it as it was.
        EXPECT_EQ(cue("b").autoplay_ran, c.autostarted);
    }
    EXPECT_TRUE(state.popups.auto_start.peek());
}

TEST_F(Toolbar, TheChosenTimecodeSourceDecidesBetweenRunAndTrigger) {
    open(state.popups.timecode);
    EXPECT_EQ(rows("Timecode"), "Source");
    EXPECT_EQ(choose_source("x"), (std::vector<controls::DropdownOption>{{"", "None"}})) << "no sources: only None";
    // The value is stored even though no source has that id, and an unknown source is treated as a
    // trigger.
    EXPECT_EQ(cue("b").tctriggersource, "x");
    EXPECT_EQ(rows("Timecode"), "Source, Trigger At");
    EXPECT_EQ(text_of(find(popup("Timecode"), [](const Node* n) { return n->tag == "button"; })), "")
        << "an id that matches no source shows an empty button";
    EXPECT_EQ(field_text(inputs("Timecode", 0)), "00:00:00:00");

    const auto source = [](std::string id, FrameRate fps, TimecodeKind kind, TimecodeControl control) {
        return TimecodeSource{.id = id, .name = "Source " + id, .fps = fps, .kind = kind, .control = control};
    };
    h.store->project().update([&](project::Project& p) {
        // Of these three only "run" is both an output and cue-triggered, and only it is stored as
        // the run source. An input, even a cue-triggered one, and a remote-controlled output
        // become trigger sources.
        p.timecodes = {source("in", FrameRate::Fps24, TimecodeKind::Input, TimecodeControl::CueTriggered),
                       source("remote", FrameRate::Fps30, TimecodeKind::Output, TimecodeControl::Remote),
                       source("run", FrameRate::Fps2997Df, TimecodeKind::Output, TimecodeControl::CueTriggered)};
    });
    edit([](Cue& c) {
        c.tctriggertime = Duration::from_secs(10);
        c.tcrunstart = Duration::from_secs(20);
        c.tcpreroll = Duration::from_secs(2);
    });

    struct Case {
        const char* value;
        const char* run;
        const char* trigger;
        const char* rows;
        const char* button;
        std::vector<const char*> fields;
    };
    // The rows go back and forth between "in" and "run", so each choice has to clear the field
    // that the one before had filled. At 29.97 drop-frame, 20 s is 599.4 frames, shown as frame
    // 599 or 00:00:19;29; 2 s is 59.94 frames, shown as frame 60 or 00:00:02;00.
    const Case cases[] = {
        {"in", "", "in", "Source, Trigger At", "Source in", {"00:00:10:00"}},
        {"remote", "", "remote", "Source, Trigger At", "Source remote", {"00:00:10:00"}},
        {"run", "run", "", "Source, Run From, Preroll", "Source run", {"00:00:19;29", "00:00:02;00"}},
        {"in", "", "in", "Source, Trigger At", "Source in", {"00:00:10:00"}},
        {"run", "run", "", "Source, Run From, Preroll", "Source run", {"00:00:19;29", "00:00:02;00"}},
        {"", "", "", "Source", "None", {}},
    };
    for (const Case& c : cases) {
        const auto options = choose_source(c.value);
        // None comes first, followed by the project's three sources.
        ASSERT_EQ(options.size(), 4u);
        EXPECT_EQ(options[3], (controls::DropdownOption{"run", "Source run"}));
        EXPECT_EQ(cue("b").tcrunsource, c.run) << c.value;
        EXPECT_EQ(cue("b").tctriggersource, c.trigger) << c.value;
        EXPECT_EQ(rows("Timecode"), c.rows) << c.value;
        EXPECT_EQ(text_of(find(popup("Timecode"), [](const Node* n) { return n->tag == "button"; })), c.button);
        for (std::size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(field_text(inputs("Timecode", i)), c.fields[i]) << c.value << " field " << i;
        EXPECT_EQ(looks(), std::string(c.value).empty() ? "........" : ".......x") << c.value;
    }
    EXPECT_EQ(cue("b").tctriggertime, Duration::from_secs(10)) << "the times are kept whatever is chosen";
    EXPECT_EQ(cue("b").tcrunstart, Duration::from_secs(20));
    EXPECT_EQ(cue("b").tcpreroll, Duration::from_secs(2));

    choose_source("in");
    type(inputs("Timecode", 0), "00:01:00:12");
    // 00:01:00:12 is 60 times 24 plus 12, or 1452 frames, which makes 60.5 s.
    EXPECT_EQ(cue("b").tctriggertime, Duration::from_secs_f64(1452.0 / 24)) << "at the source's 24 fps";
    choose_source("run");
    type(inputs("Timecode", 1), "00:00:05;00");
    // 00:00:05;00 is frame 150. At 30000/1001 frames per second that lasts 5.005 s, not 5 s.
    EXPECT_EQ(cue("b").tcpreroll, Duration::from_secs_f64(150.0 * 1001 / 30000));
    EXPECT_TRUE(state.popups.timecode.peek());
}

TEST_F(Toolbar, EditCueTextRunsTheWindowsOpenerForItsCue) {
    click(button("Edit cue text"));
    EXPECT_EQ(text_opened, (std::vector<std::string>{"b"}));
    EXPECT_EQ(looks(), "........");
    // The fixture's list still holds the first "b" after the remount, so a size of 1 means that
    // the second click added nothing.
    mount(false);
    click(button("Edit cue text"));
    EXPECT_EQ(text_opened.size(), 1u) << "without an opener the button does nothing";
}

TEST_F(Toolbar, ACueMovedInTheListKeepsItsControls) {
    edit([](Cue& c) { c.locked = true; });
    // The list is now new, a, b, c: "b" has gone from index 1 to 2 and "a" stands where it was. A
    // handler that kept the old index would pin "a".
    h.store->cues().update([](std::vector<Cue>& cues) { cues.insert(cues.begin(), make_cue("new")); });
    r->render();
    EXPECT_EQ(looks(), "..x.....");
    EXPECT_NE(r->html_of(".name").find("value=\"Intro\""), std::string::npos);
    click(button(tooltips[3]));
    EXPECT_TRUE(cue("b").pinned);
    EXPECT_FALSE(cue("a").pinned || cue("new").pinned);
    // Swapping the first and third cue brings "b" to index 0, so the toolbar has now followed it
    // in both directions.
    h.store->cues().update([](std::vector<Cue>& cues) { std::swap(cues[0], cues[2]); });
    r->render();
    EXPECT_EQ(looks(), "..xx....") << "b is at the front now";
}

// Every handler finds the cue again by id: with it deleted, none writes, also not into the cue
// that took its place in the list.
TEST_F(Toolbar, HandlersWriteNothingOnceTheCueIsDeleted) {
    // The popups are all opened first, because their controls and handlers exist only while they
    // are drawn.
    for (auto popup : {state.popups.crossfade, state.popups.loop, state.popups.shuffle, state.popups.auto_start,
                       state.popups.timecode})
        popup.write(true);
    r->render();
    const Node* name = find(&r->dom().root(), [](const Node* n) { return n->tag == "input"; });
    // The nodes are collected while the cue still exists; after the deletion and a render they
    // would be gone.
    std::vector<const Node*> clicks{button(tooltips[2]), button(tooltips[3]), button("Edit cue text")};
    for (const char* label : {"On Play", "After Play", "Now"}) clicks.push_back(in_popup("Shuffle", "button", label));
    for (const char* label : {"On", "In"}) clicks.push_back(in_popup("Loop cue", "button", label));
    walk(popup("Auto start"), [&](const Node* n) {
        if (n->tag == "button") clicks.push_back(n);
    });
    // Each field with a text it would report.
    std::vector<std::pair<const Node*, std::string>> typed{{name, "x"},
                                                           {inputs("Crossfade tracks", 0), "5"},
                                                           {inputs("Loop cue", 0), "5"},
                                                           {inputs("Auto start", 0), "12:00"},
                                                           {inputs("Auto start", 1), "13:00"}};
    // The returned options are not needed here.
    choose_source("x");  // shows the Trigger At field
    typed.emplace_back(inputs("Timecode", 0), "00:00:05:00");
    const Node* list = find(popup("Timecode"), [](const Node* n) { return n->tag == "button"; });
    r->page().rects[list->parent->id] = reactive::ClientRect{10, 10, 100, 20};
    click(list);
    // A copy of the open list's request, kept so that its handler can be run after the deletion,
    // as when a choice is made in a list that is still open.
    const auto source_list = dropdown.peek();
    ASSERT_TRUE(source_list.has_value());
    for (const Node* n : clicks) ASSERT_NE(n, nullptr);
    for (const auto& [n, text] : typed) ASSERT_NE(n, nullptr) << text;

    // Deleting index 1 moves "c" into the place of "b", so a write by position would land in "c".
    h.store->cues().update([](std::vector<Cue>& cues) { cues.erase(cues.begin() + 1); });
    // Taken after the deletion and before the old handlers run, so any difference later comes from
    // one of them.
    const std::vector<std::string> left = describe(h.store->peek().project.cues);
    // There is no render between the deletion and these events. The old nodes are therefore still
    // there, and their handlers really run against a cue that no longer exists.
    for (const Node* n : clicks) r->dispatch(n->id, "click");
    for (const auto& [n, text] : typed) type(n, text, false);
    // "y" differs from the "x" chosen before, so a write to any remaining cue would show in the
    // comparison.
    source_list->on_select({"y", ""});
    EXPECT_EQ(describe(h.store->peek().project.cues), left);
    EXPECT_TRUE(text_opened.empty());
    // Only now is the deletion drawn; the toolbar then leaves a placeholder and no controls.
    r->render();
    EXPECT_EQ(r->html_of(".toolbar"), "<div class=\"toolbar\"><!--placeholder--></div>");
}

}  // namespace
