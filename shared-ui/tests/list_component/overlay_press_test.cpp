// The rule of overlays (overlay_press.hpp), walked over every overlay the shared controls draw
// (the popup button's, the window's dropdown list's, the cue list's menu, a row's menu, a row's
// group badge menu: every popup and menu of the main window and the web remote is one of them)
// and every control of theirs that starts or stops cues (a row's play button, a pad, a pad's stop
// button; the transports mark their buttons alike). The page's side of the rule, a press reaching
// the control under the overlay, is checked on the running desk and in the browser remote.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "components/cue_list/cue_list.hpp"
#include "components/dropdown/dropdown.hpp"
#include "components/overlay_press/overlay_press.hpp"
#include "components/pad_grid/cue_pad.hpp"
#include "components/popup_button/popup_button.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "support/row_fixture.hpp"

namespace {

namespace ui = shared_ui::components;
using shared_ui::testing::FixturePads;
using shared_ui::testing::FixturePlay;
using shared_ui::testing::FixturePlayback;
using shared_ui::testing::FixturePlaybackState;
using shared_ui::testing::FixtureRecord;
using shared_ui::testing::FixtureRows;
using Log = std::vector<std::string>;

// ---- the hosts ------------------------------------------------------------------------------

struct PopupHostProps {
    // The scene passes this signal in and popup_host hands the same one to the popup button, so
    // the host keeps no open flag of its own.
    reactive::Signal<bool> open;
    bool operator==(const PopupHostProps&) const = default;
};

reactive::Element popup_host(const PopupHostProps& p) {
    reactive::Element content = reactive::use_hook([] { return reactive::Element(reactive::el("div").text("Volumes")); });
    ui::PopupButtonProps popup{content, "Volume", "Output volume", p.open};
    return reactive::el("div").child(reactive::component(ui::popup_button, std::move(popup))).build();
}

// Carries a bare pointer to the scene's log. That holds because Scene declares its renderer last:
// members are destroyed in reverse order, so the components go before the log they write to.
struct DropdownHostProps {
    Log* log = nullptr;
    bool operator==(const DropdownHostProps&) const = default;
};

reactive::Element dropdown_host(const DropdownHostProps& p) {
    // Has to run in an ancestor of both the dropdown and the window's list, since the signal is
    // how a click on one opens the other. Without it the dropdown does nothing when clicked, as
    // dropdown_test.cpp checks.
    ui::provide_dropdown_signal();
    Log* log = p.log;
    ui::DropdownProps choice;
    choice.options = {{"a", "Alpha"}, {"b", "Beta"}};
    choice.value = "a";
    // The lambda copies the pointer, not the reference `p`, because it is called long after this
    // render has returned.
    choice.on_select = reactive::use_callback<ui::DropdownOption>([log](ui::DropdownOption o) { log->push_back("chose " + o.value); });
    return reactive::el("div")
        .child(reactive::component(ui::dropdown, std::move(choice)))
        .child(reactive::component(ui::global_dropdown, ui::GlobalDropdownProps{}))
        .build();
}

using ListProps = ui::CueListProps<FixtureRows>;
struct ListHostProps {
    reactive::Signal<ListProps> list;
    bool operator==(const ListHostProps&) const = default;
};

reactive::Element list_host(const ListHostProps& p) {
    return reactive::el("main").child(reactive::component(ui::cue_list<FixtureRows>, p.list.read())).build();
}

using PadProps = ui::CuePadProps<FixturePads>;
struct PadHostProps {
    reactive::Signal<PadProps> pad;
    bool operator==(const PadHostProps&) const = default;
};

reactive::Element pad_host(const PadHostProps& p) {
    return reactive::el("main").child(reactive::component(ui::cue_pad<FixturePads>, p.pad.read())).build();
}

// One host on the test renderer with what its owner hears in `log`.
struct Scene {
    // The ids double as selectors in the tests (`#a`, `#b`). Record "a" is in group "g", the id
    // render_list declares as "Band", and "b" is in none, so a group badge can be expected on the
    // first row but not on the second.
    reactive::Store<std::vector<FixtureRecord>> records{std::vector<FixtureRecord>{
        {.id = "a", .name = "Thunder", .number = 1, .group = "g"}, {.id = "b", .name = "Rain", .number = 2}}};
    // Shared with the page through the root context that render() provides. play_first() changes
    // this same object, which is how a playback change reaches controls that are already drawn.
    std::shared_ptr<FixturePlayback> playback = std::make_shared<FixturePlayback>();
    Log log;
    std::unique_ptr<reactive::TestRenderer> r;

    // Call once the scene is in its final place: the handlers set by render_list and render_pad
    // keep a reference to it. The playback handle is provided while the renderer is being built,
    // ahead of the first render, so that components can find it from the start.
    void render(reactive::VNode root) {
        r = std::make_unique<reactive::TestRenderer>(std::move(root), [this](reactive::VirtualDom& dom) {
            dom.provide_root_context(shared_ui::RowPlaybackHandle(playback));
        });
        r->render();
    }
    // Needs render() first, since it draws the page again at the end. It puts an entry under "a",
    // the id of record 0, which turns that record's controls to their playing form while "b" stays
    // stopped. The durations agree with each other: 1 + 89 = 90 seconds.
    void play_first() {
        playback->state.update([](FixturePlaybackState& s) {
            s.playing["a"] = FixturePlay{{1, 90000}, core::Duration::from_secs_f64(1), core::Duration::from_secs_f64(89),
                                         core::Duration::from_secs_f64(90)};
        });
        r->render();
    }
    // Renders after the dispatch, so a caller can inspect the page right away without a step of
    // its own. The result is what dispatch returned, taken before that render.
    bool fire(std::uint32_t id, std::string_view event, std::any data = {}) {
        const bool prevented = r->dispatch(id, event, std::move(data));
        r->render();
        return prevented;
    }
    // The elements whose class holds `token`, in document order.
    std::vector<std::uint32_t> with_class(std::string_view token) const {
        std::vector<std::uint32_t> out;
        std::function<void(const reactive::TestDom::Node&)> walk = [&](const reactive::TestDom::Node& n) {
            if (const std::string* cls = n.attribute("class")) {
                // Padding both sides with a space makes the search match whole class names. A
                // search for "overlay" finds " overlay " but not the tail of " press-overlay ",
                // and a name at the start or end of the attribute is still found.
                const std::string padded = " " + *cls + " ";
                if (padded.find(" " + std::string(token) + " ") != std::string::npos) out.push_back(n.id);
            }
            for (const auto* c : n.children) walk(*c);
        };
        // A node is added before its children are walked, which gives document order. The tests
        // rely on it when they pick an element by position or take the last one.
        walk(r->dom().root());
        return out;
    }
    // The marked controls inside the element `within` (all of them for 0).
    std::vector<std::uint32_t> marked(std::uint32_t within = 0) const {
        std::vector<std::uint32_t> out;
        // Climbs from each marked element towards the root until it meets `within`; running out of
        // parents leaves `n` null and drops the element. The climb starts at the element itself,
        // so a marked `within` counts too. With 0 the loop stops at once and each marked element
        // is kept.
        for (std::uint32_t id : with_class(ui::fires_cues_class)) {
            const reactive::TestDom::Node* n = r->dom().node(id);
            while (n && within != 0 && n->id != within) n = n->parent;
            if (n) out.push_back(id);
        }
        return out;
    }
    std::vector<std::uint32_t> open_overlays() const {
        std::vector<std::uint32_t> open;
        for (std::uint32_t id : with_class(ui::press_overlay_class)) {
            // The attribute can be dereferenced unchecked because with_class returns only nodes
            // that have a class. An overlay counts as open when "open" stands beside its overlay
            // class as a whole word.
            const std::string padded = " " + *r->dom().node(id)->attribute("class") + " ";
            if (padded.find(" open ") != std::string::npos) open.push_back(id);
        }
        return open;
    }
    // Counts over everything the page has been sent since the scene was rendered. Nothing here
    // resets it, so the count grows with each opening and tests compare it with a running number.
    std::size_t rule_scripts() const {
        const auto& scripts = r->page().scripts;
        return static_cast<std::size_t>(std::count(scripts.begin(), scripts.end(), ui::overlay_press_script));
    }
};

reactive::MouseData right_click() {
    reactive::MouseData m;
    // In DOM mouse events 0 is the main button and 2 the secondary one.
    m.button = 2;
    m.client_x = 40;
    m.client_y = 30;
    return m;
}

// A main cue list with its menu, the group badge menu and play buttons, reporting what it is told.
void render_list(Scene& s) {
    // The list gets a lens onto the scene's store rather than a vector of its own, so the store
    // has to outlive the page. Each callback writes a different word to the log, which lets a test
    // tell a selection from a play toggle or a menu action.
    ListProps props{.items = s.records.lens()};
    props.groups = {{"g", "Band", 1}};
    props.has_menu = true;
    props.list_kind = ui::ListKind::Main;
    props.on_row_click = [&s](std::size_t i, bool) { s.log.push_back(fmt::format("select {}", i)); };
    props.on_play_toggle = [&s](std::size_t i) { s.log.push_back(fmt::format("play {}", i)); };
    props.on_paste = [&s](std::optional<std::size_t>) { s.log.push_back("paste"); };
    props.on_set_group = [&s](std::size_t i, std::string) { s.log.push_back(fmt::format("group {}", i)); };
    s.render(reactive::component(list_host, ListHostProps{reactive::Signal<ListProps>(props)}));
}

// Pad 0 of a pad view, or of the pinned strip.
void render_pad(Scene& s, bool pinned) {
    PadProps props{.items = s.records.lens()};
    // This one flag separates the two kinds of pad, and it changes what a press means: while the
    // cue plays, a press on the pinned pad reports "stop 0", whereas the pad view has a separate
    // stop button.
    props.fill = pinned;
    props.on_play = [&s](std::size_t at) { s.log.push_back(fmt::format("play {}", at)); };
    props.on_stop = [&s](std::size_t at) { s.log.push_back(fmt::format("stop {}", at)); };
    s.render(reactive::component(pad_host, PadHostProps{reactive::Signal<PadProps>(props)}));
}

}  // namespace

// Each overlay is opened and closed twice in one scene. The second round shows that closing leaves
// it able to open again, and that the rule is sent per opening and not once per page.
TEST(OverlayPress, EveryOverlayPutsTheRuleOnThePageAsItOpensAndItsOwnPressOnlyClosesIt) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> show;  // renders the host, closed
        std::function<void(Scene&)> open;  // as the user opens it
    };
    // `show` must leave the overlay closed and `open` must open it with a single event, because
    // the loop checks the page between the two. Anchors get their rectangles after rendering, when
    // there is an element for the selector to find. The three menus share one list and differ only
    // in where the right click lands: the list, row "a" or a group badge.
    const Case cases[] = {
        {"popup button",
         [](Scene& s) {
             s.render(reactive::component(popup_host, PopupHostProps{reactive::Signal<bool>(false)}));
             // Laid out, so that an opening shows placed and takes the overlay's presses at once.
             s.r->set_client_rect(".popup-button-container", {100, 100, 120, 30});
             reactive::ResizeData window;
             window.border_box_size = std::pair{1280.0, 800.0};
             s.fire(s.r->id_of(".popup-button-overlay"), "resize", window);
         },
         [](Scene& s) { s.fire(s.r->id_of("button"), "click"); }},
        {"dropdown list",
         [](Scene& s) {
             s.render(reactive::component(dropdown_host, DropdownHostProps{&s.log}));
             s.r->set_client_rect(".dropdown-container", {100, 100, 120, 30});
         },
         [](Scene& s) { s.fire(s.r->id_of("button"), "click"); }},
        {"cue list menu", render_list, [](Scene& s) { s.fire(s.r->id_of(".cue-list"), "contextmenu", right_click()); }},
        {"row menu", render_list, [](Scene& s) { s.fire(s.r->id_of("#a"), "contextmenu", right_click()); }},
        {"group badge menu", render_list,
         [](Scene& s) { s.fire(s.with_class("group-badge").back(), "contextmenu", right_click()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.show(s);
        // Stops the case here if nothing carries the overlay class. Otherwise the next check would
        // pass for the wrong reason, as open_overlays() is also empty when there are no overlays
        // at all.
        ASSERT_FALSE(s.with_class(ui::press_overlay_class).empty()) << "no overlay in the page";
        EXPECT_TRUE(s.open_overlays().empty()) << "a closed overlay lets every press through";
        EXPECT_EQ(s.rule_scripts(), 0u) << "a closed overlay costs the page nothing";
        for (int opening = 1; opening <= 2; ++opening) {
            SCOPED_TRACE(opening);
            c.open(s);
            const std::vector<std::uint32_t> open = s.open_overlays();
            ASSERT_EQ(open.size(), 1u) << "the opening shows one open overlay";
            EXPECT_EQ(s.rule_scripts(), static_cast<std::size_t>(opening)) << "each opening puts the rule on the page";
            // Cleared after the opening, so that what the log holds below can come only from the
            // press on the overlay. A press leaking to a row would show up as "select 0" or "play
            // 0".
            s.log.clear();
            s.fire(open[0], "click", reactive::MouseData{});
            EXPECT_TRUE(s.open_overlays().empty()) << "the overlay's press closes it";
            EXPECT_EQ(s.log, Log{}) << "the overlay's press reaches nothing else";
        }
    }
}

TEST(OverlayPress, EveryControlThatStartsOrStopsCuesIsMarkedAndItsPressActs) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> show;
        const char* within;  // the element holding the control
        std::size_t nth;     // of the marked elements in it, in document order
        Log heard;
    };
    // Builds the `show` step of a pad case. The returned lambda copies both flags, which it must:
    // the parameters are gone by the time the case runs.
    const auto pad = [](bool pinned, bool playing) {
        return [=](Scene& s) {
            render_pad(s, pinned);
            if (playing) s.play_first();
        };
    };
    // `nth` depends on document order. In the pad view the pad itself is marked element 0 and,
    // while its cue plays, the stop button is element 1. A playing row still expects "play 0",
    // because the list has one toggle callback for both directions. The second row checks that the
    // index reported is that of the row pressed.
    const Case cases[] = {
        {"row play button", render_list, "#a", 0, {"play 0"}},
        {"row play button, playing (its stop)",
         [](Scene& s) {
             render_list(s);
             s.play_first();
         },
         "#a", 0, {"play 0"}},
        {"second row's play button", render_list, "#b", 0, {"play 1"}},
        {"pad", pad(false, false), "main", 0, {"play 0"}},
        {"pad's stop button", pad(false, true), "main", 1, {"stop 0"}},
        {"pinned pad, playing", pad(true, true), "main", 0, {"stop 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.show(s);
        const std::vector<std::uint32_t> marked = s.marked(s.r->id_of(c.within));
        // Guards the indexing below: with `nth` 1 there must be at least two marked elements.
        ASSERT_GT(marked.size(), c.nth) << "the control is not marked";
        s.log.clear();
        s.fire(marked[c.nth], "click", reactive::MouseData{});
        // Compares the whole log, so a press that acts twice fails too. The pad's stop button must
        // give just "stop 0", without a "play 0" from the pad around it.
        EXPECT_EQ(s.log, c.heard);
    }
}
