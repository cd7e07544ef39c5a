// The pad view on a real application store: which cues become pads in the pinned strip and the
// full view (pinning, the group tab, show order), the strip's absence without pinned cues, what
// a fire, a stop, a seek and the pager do in the store and the play gate, and the page that the
// grid clamps while the store keeps it.
#include "ui/components/pad_view/pad_view.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../../shared-ui/tests/support/fed_page.hpp"
#include "engine/state/row_playback.hpp"
#include "engine/state/selection.hpp"
#include "reactive/component.hpp"
#include "reactive/effect.hpp"
#include "reactive/memo.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "state/state_harness.hpp"
#include "ui/components/pad_view/pad_positions.hpp"
#include "ui/components/rows/row_types.hpp"

namespace {

using namespace state_test;
namespace pads = tolvane::ui::components::pad_view;
namespace rows = tolvane::ui::components::rows;

Cue cue(std::string id, std::string group = {}, bool pinned = false) {
    Cue c = make_cue(std::move(id), std::move(group));
    c.pinned = pinned;
    return c;
}

// `count` cues "c0", "c1", ... in group `group`.
std::vector<Cue> cues_in(std::string group, std::size_t count, std::size_t first = 0) {
    std::vector<Cue> out;
    for (std::size_t i = first; i < first + count; ++i) out.push_back(cue("c" + std::to_string(i), group));
    return out;
}

// The main window's place for a view: the view while `shown`, else nothing.
struct HostProps {
    reactive::Signal<bool> shown;
    bool pinned = false;
    bool operator==(const HostProps&) const = default;
};
reactive::Element host(const HostProps& props) {
    if (!props.shown.read()) return reactive::placeholder();
    return reactive::Element(reactive::component(pads::pad_view, pads::PadViewProps{props.pinned}));
}

// One view (the strip or the full view) over the harness's store, with the window's contexts as
// the main window provides them.
struct View {
    Harness h;
    std::shared_ptr<shared_ui::testing::FedPage> page;
    reactive::Signal<bool> shown{true};
    std::unique_ptr<reactive::TestRenderer> r;

    View(bool pinned, std::vector<Cue> cues, std::string active = {}) {
        h.set_cues(std::move(cues));
        (*h).active_group().write(std::move(active));
        // Each press is accepted unless a test asks for the interval.
        set_settings([](settings::Settings& s) {
            s.play_cue_min_interval_ms = 0;
            s.select_next_cue_on_play = false;
        });
        mount(pinned);
    }
    // A window of its own showing the view.
    void mount(bool pinned) {
        page = std::make_shared<shared_ui::testing::FedPage>();
        shown.write(true);
        r = std::make_unique<reactive::TestRenderer>(
            reactive::component(host, HostProps{shown, pinned}), [this](reactive::VirtualDom& dom) {
                dom.provide_root_context(rows::DeskRowsContext{h.store.get()});
                dom.provide_root_context(shared_ui::RowPlaybackHandle(std::make_shared<EngineRowPlayback>(*h.store)));
                dom.provide_root_context(reactive::DocumentHandle(page));
            });
        r->render();
    }
    void show(bool on) {
        shown.write(on);
        r->render();
    }
    void set_settings(const std::function<void(settings::Settings&)>& f) { (*h).settings().update(f); }
    void live(const std::string& id) {
        (*h).field(&GlobalStore::live_playback, StoreField::live_playback).update([&](playback::LivePlayback& l) {
            l.live_cues[id].length = core::Duration::from_secs(100);
        });
        r->render();
    }

    std::vector<const reactive::TestDom::Node*> pad_nodes() const {
        std::vector<const reactive::TestDom::Node*> out;
        for (const auto* n : r->dom().query_all(".pad"))
            if (n->attribute("class")->rfind("pad empty", 0) != 0) out.push_back(n);
        return out;
    }
    // The pads' names, in cell order.
    std::string names() const {
        std::vector<std::string> out;
        for (const auto* n : r->dom().query_all(".pad-name")) out.push_back(n->children.front()->text);
        return fmt::format("{}", fmt::join(out, " "));
    }
    std::string label() const {
        for (const auto* c : r->dom().query(".pad-pager")->children)
            if (c->attribute("class") && *c->attribute("class") == "label") return c->children.front()->text;
        return "(none)";
    }
    std::size_t fillers() const { return r->dom().query_all(".empty").size(); }
    // Clicks the pad with the name `name`, or its stop button.
    void click_pad(const std::string& name, bool stop_button = false) {
        for (const auto* n : pad_nodes()) {
            if (r->dom().outer_html(*n).find(">" + name + "<") == std::string::npos) continue;
            std::uint32_t target = n->id;
            if (stop_button) {
                target = 0;
                for (const auto* b : r->dom().query_all("button"))
                    for (const auto* up = b->parent; up; up = up->parent)
                        if (up == n) target = b->id;
                ASSERT_NE(target, 0u) << "pad " << name << " has no stop button";
            }
            r->dispatch(target, "click");
            r->render();
            return;
        }
        ADD_FAILURE() << "no pad " << name;
    }
    void click_pager(std::size_t button) {
        r->dispatch(r->dom().query(".pad-pager")->children.at(button)->id, "click");
        r->render();
    }
    std::uint64_t pad_page() { return (*h).field(&GlobalStore::pad_view_index, StoreField::pad_view_index).peek(); }

    // "play c2 0", "stop c1", in the order they reached the playback manager.
    std::vector<std::string> playback() const {
        std::vector<std::string> out;
        for (const auto& p : h.playback.plays) out.push_back(fmt::format("play {} {}", p.cue_id, p.position));
        for (const auto& s : h.playback.stops) out.push_back(fmt::format("stop {}", s.cue_id));
        return out;
    }
    // "selected 2 multi [0, 1]".
    std::string selection() {
        return fmt::format("selected {} multi {}", (*h).selected_index().peek(), (*h).multi_selection().peek());
    }
};

TEST(PadView, TheStripShowsPinnedCuesAndTheFullViewTheActiveGroupInShowOrder) {
    const std::vector<Cue> show = {cue("a0", "g"), cue("a1", "G", true), cue("a2", "", true), cue("a3", "g", true),
                                   cue("a4", "h")};
    struct Case {
        const char* name;
        bool pinned;
        std::string active;
        std::string pads;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"strip: pinned cues of every group", true, "g", "a1 a2 a3", "1 / 1"},
        {"full view on All: every cue, pinned ones too", false, "", "a0 a1 a2 a3 a4", "1 / 1"},
        // Byte for byte: "G" is another group than "g".
        {"full view on a group", false, "g", "a0 a3", "1 / 1"},
        {"full view on a group no cue carries", false, "empty", "", "1 / 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View v(c.pinned, show, c.active);
        EXPECT_EQ(v.names(), c.pads);
        EXPECT_EQ(v.label(), c.label);
        EXPECT_EQ(v.r->dom().query(".pinned-strip") != nullptr, c.pinned) << v.r->html();
        if (c.pinned) {
            EXPECT_EQ(*v.r->dom().query(".pad-grid")->attribute("class"), "pad-grid fill-row");
        } else {
            EXPECT_EQ(v.fillers() + v.pad_nodes().size(), 16u) << "a page of 4 x 4 cells";
        }
    }
}

TEST(PadView, TheStripComesWithTheFirstPinnedCueAndGoesWithTheLast) {
    View v(true, {cue("a0"), cue("a1")});
    EXPECT_EQ(v.r->html(), "<!--placeholder-->") << "no strip and no grid while nothing is pinned";

    (*v.h).cue(1).update([](Cue& c) { c.pinned = true; });
    v.r->render();
    EXPECT_EQ(v.names(), "a1");
    EXPECT_EQ(v.r->dom().query(".pinned-strip")->children.size(), 1u) << "the strip holds the grid alone";

    // Switching the group tab leaves the strip as it is.
    state::select_group(*v.h, "g");
    v.r->render();
    EXPECT_EQ(v.names(), "a1");

    (*v.h).cue(1).update([](Cue& c) { c.pinned = false; });
    v.r->render();
    EXPECT_EQ(v.r->html(), "<!--placeholder-->");
}

TEST(PadView, FireAndStopReachTheStoreAndThePlayGate) {
    struct Case {
        const char* name;
        bool pinned;
        bool select_next;
        bool playing;      // c2 plays before the gesture
        bool stop_button;  // the pad's stop button rather than the pad
        std::string playback;
        std::string selection;  // starting at "selected 0 multi [0, 1]"
    };
    const std::vector<Case> cases = {
        {"full view fires: selects the cue, clears the multi-selection", false, false, false, false, "play c2 0",
         "selected 2 multi []"},
        {"full view fires with select next: the cue after it ends selected", false, true, false, false, "play c2 0",
         "selected 3 multi []"},
        {"full view fires a playing cue again", false, false, true, false, "play c2 0", "selected 2 multi []"},
        {"full view stop button", false, false, true, true, "stop c2", "selected 0 multi [0, 1]"},
        {"strip fires: the selection stays", true, true, false, false, "play c2 0", "selected 0 multi [0, 1]"},
        {"strip click on a playing pad stops it", true, false, true, false, "stop c2", "selected 0 multi [0, 1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Cue> show = cues_in("", 4);
        for (Cue& each : show) each.pinned = true;
        View v(c.pinned, show);
        v.set_settings([&](settings::Settings& s) { s.select_next_cue_on_play = c.select_next; });
        (*v.h).selected_index().write(0);
        (*v.h).multi_selection().write({0, 1});
        if (c.playing) v.live("c2");
        v.click_pad("c2", c.stop_button);
        EXPECT_EQ(fmt::format("{}", fmt::join(v.playback(), "; ")), c.playback);
        EXPECT_EQ(v.selection(), c.selection);
    }
}

TEST(PadView, SelectNextFromTheStripMovesOnOnlyFromTheSelectedCue) {
    std::vector<Cue> show = cues_in("", 4);
    show[2].pinned = true;
    View v(true, show);
    v.set_settings([](settings::Settings& s) { s.select_next_cue_on_play = true; });
    (*v.h).selected_index().write(2);
    v.click_pad("c2");
    EXPECT_EQ(v.selection(), "selected 3 multi []");
}

TEST(PadView, PadPressesOfAPinnedCueSkipTheMinimumIntervalOthersDoNot) {
    for (const bool pinned_cue : {true, false}) {
        SCOPED_TRACE(pinned_cue ? "pinned cue" : "cue not pinned");
        std::vector<Cue> show = cues_in("", 2);
        show[1].pinned = pinned_cue;
        View v(false, show);
        v.set_settings([](settings::Settings& s) { s.play_cue_min_interval_ms = 250; });
        v.click_pad("c1");
        v.live("c1");
        v.click_pad("c1", true);
        v.click_pad("c1");
        EXPECT_EQ(fmt::format("{}", fmt::join(v.playback(), "; ")),
                  pinned_cue ? "play c1 0; play c1 0; stop c1" : "play c1 0");
    }
}

TEST(PadView, ASeekPlaysFromTheReleasedFractionWithoutMovingTheSelection) {
    View v(false, cues_in("", 3));
    v.set_settings([](settings::Settings& s) { s.select_next_cue_on_play = true; });
    (*v.h).selected_index().write(1);
    for (const auto* n : v.pad_nodes()) v.r->page().rects[n->id] = reactive::ClientRect{100, 0, 400, 80};
    v.r->dispatch(".pad-grid", "resize", reactive::ResizeData{});
    v.r->render();

    // The window input bridge is the page's first evaluation.
    auto message = [&](const std::string& json) {
        v.page->evaluations.front().to_app.send(json);
        v.r->render();
    };
    message(R"({"type":"keydown","code":"ControlLeft","ctrl":true})");
    reactive::MouseData press;
    press.page_x = 200;
    v.r->dispatch(v.pad_nodes().at(1)->id, "mousedown", press);
    v.r->render();
    message(R"({"type":"mousemove","pageX":400,"pageY":5})");
    message(R"({"type":"mouseup","button":0})");
    EXPECT_EQ(v.playback(), std::vector<std::string>{"play c1 0.75"});
    EXPECT_EQ(v.selection(), "selected 1 multi []");
    EXPECT_EQ(*v.pad_nodes().at(1)->attribute("class"), "pad fires-cues  finished  seek-ready") << "the seek has happened";
}

// A play waits for the playback manager; a view hidden meanwhile must not abort it half-way
// (here: before the cue's timecode clock starts).
TEST(PadView, HidingTheViewDoesNotCutAPlayShort) {
    std::vector<Cue> show = cues_in("", 1);
    show[0].tcrunsource = "tc1";
    View v(false, show);
    (*v.h).project().update([](project::Project& p) { p.timecodes = {TimecodeSource{.id = "tc1"}}; });
    v.h.playback.play_delay = std::chrono::seconds(1);
    v.click_pad("c0");
    v.show(false);
    v.r->advance(std::chrono::seconds(1));
    EXPECT_EQ(v.h.clocks.owner, "c0") << "the play went on to start the cue's timecode";
}

TEST(PadView, ThePageIsTheStoresAndTheGridClampsIt) {
    std::vector<Cue> show = cues_in("big", 40);
    for (Cue& c : cues_in("small", 5, 40)) show.push_back(std::move(c));
    View v(false, show, "big");
    v.click_pager(2);
    v.click_pager(2);
    EXPECT_EQ(v.pad_page(), 2u);
    EXPECT_EQ(v.label(), "3 / 3");
    EXPECT_EQ(v.names(), "c32 c33 c34 c35 c36 c37 c38 c39");

    // A group with fewer pages shows its last page; the store keeps the page asked for.
    state::select_group(*v.h, "small");
    v.r->render();
    EXPECT_EQ(v.label(), "1 / 1");
    EXPECT_EQ(v.names(), "c40 c41 c42 c43 c44");
    EXPECT_EQ(v.pad_page(), 2u);

    // Cues deleted under the page: the same clamp.
    state::select_group(*v.h, "big");
    v.r->render();
    (*v.h).cues().update([](std::vector<Cue>& cues) { cues.erase(cues.begin() + 20, cues.begin() + 40); });
    v.r->render();
    EXPECT_EQ(v.label(), "2 / 2");
    EXPECT_EQ(v.pad_page(), 2u);

    // Hidden and shown again: the same page.
    (*v.h).cues().write(show);
    v.show(false);
    v.show(true);
    EXPECT_EQ(v.label(), "3 / 3");
    v.click_pager(0);
    EXPECT_EQ(v.pad_page(), 1u);

    // The strip's pager (hidden by its style sheet) writes nothing.
    for (Cue& c : show) c.pinned = true;
    (*v.h).cues().write(show);
    v.mount(true);
    v.click_pager(0);
    v.click_pager(2);
    EXPECT_EQ(v.pad_page(), 1u);
}

// The positions the views show, kept across writes: a write to one cue judges that cue alone, and
// one that moves no cue in or out leaves the view's readers alone. A walk per write would judge
// 500 x 500 cues here.
TEST(PadPositions, AWriteToOneCueJudgesThatCueAlone) {
    Harness h;
    std::vector<Cue> list = cues_in("", 500);
    list[3].pinned = true;
    h.set_cues(list);
    const auto kept = std::make_shared<pads::PadPositions>();
    const auto strip = [&](bool pinned) {
        return reactive::Memo<pads::PadPositionList>([&h, kept, pinned] {
            return kept->update(*h, pinned, pinned ? std::string() : (*h).active_group().read());
        });
    };
    auto positions = strip(true);
    int told = 0;
    reactive::Effect view([&] {
        (void)positions.read();
        ++told;
    });
    reactive::flush_effects();
    const auto shown = [&] { return fmt::format("{}", fmt::join(*positions.peek(), " ")); };
    EXPECT_EQ(shown(), "3");
    const auto write_each = [&](const std::function<void(Cue&)>& change) {
        for (std::size_t i = 0; i < 500; ++i) (*h).cue(i).update(change);
        reactive::flush_effects();
    };
    const std::uint64_t first_walk = kept->cues_examined();
    write_each([](Cue& c) { c.analysis_count = 1; });
    EXPECT_EQ(kept->cues_examined() - first_walk, 500u);
    EXPECT_EQ(told, 1) << "no cue joined or left: the view is not told";

    struct Step {
        const char* what;
        std::function<void()> edit;
        std::string positions;
    };
    const std::vector<Step> steps = {
        {"a cue pinned", [&] { (*h).cue(7).field(&Cue::pinned, 0).write(true); }, "3 7"},
        {"the first unpinned", [&] { (*h).cue(3).update([](Cue& c) { c.pinned = false; }); }, "7"},
        {"a cue inserted before it",
         [&] { (*h).cues().update([](auto& v) { v.insert(v.begin(), cue("new", "", true)); }); }, "0 8"},
        {"the inserted cue removed", [&] { (*h).cues().update([](auto& v) { v.erase(v.begin()); }); }, "7"},
    };
    for (const Step& step : steps) {
        step.edit();
        reactive::flush_effects();
        EXPECT_EQ(shown(), step.positions) << step.what;
    }
    EXPECT_EQ(told, 5);
}

}  // namespace

