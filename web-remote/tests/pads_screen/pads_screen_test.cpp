// The remote's pads screen on the test renderer: pages of 4 x 4 kept in the app across the screen
// being hidden, pad gestures sent as pad-flagged remote actions, the pinned strip and the group
// tabs filtering both.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "reactive/event_data.hpp"
#include "screen_harness.hpp"
#include "web_remote_ui/screens.hpp"

namespace pads_screen_test {
namespace {

RemoteSnapshot show_of(std::vector<RemoteCue> cues, std::vector<RemoteGroup> groups = {}) {
    RemoteSnapshot s;
    s.cues = std::move(cues);
    s.groups = std::move(groups);
    return s;
}

std::vector<RemoteCue> plain_cues(std::size_t count) {
    std::vector<RemoteCue> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(cue(fmt::format("c{}", i)));
    return out;
}

struct Pads : ScreenHarness {
    explicit Pads(const RemoteSnapshot& s) : ScreenHarness(web_remote::ui::pads_screen, s) {}

    // "Cue c0 Cue c1 ..." of the strip or of the paged grid.
    std::string names(bool strip) const {
        std::vector<std::string> out;
        const auto* box = strip ? r->dom().query(".pinned-strip") : r->dom().query(".pad-view");
        if (strip && box == nullptr) return "(no strip)";
        // Without a strip the first pad view is the grid's; with one, the second.
        if (!strip && r->dom().query(".pinned-strip") != nullptr) box = r->dom().query_all(".pad-view").at(1);
        texts_under(*box, "pad-name", out);
        return fmt::format("{}", fmt::join(out, " "));
    }
    const reactive::TestDom::Node* pad(std::string_view name, bool strip = false) const {
        for (const auto* n : r->dom().query_all(".pad")) {
            std::vector<std::string> found;
            texts_under(*n, "pad-name", found);
            bool in_strip = false;
            for (const auto* up = n->parent; up; up = up->parent) in_strip = in_strip || has_class(*up, "pinned-strip");
            if (!found.empty() && found.front() == name && in_strip == strip) return n;
        }
        return nullptr;
    }
    void click_pad(std::string_view name, bool strip = false) {
        const auto* n = pad(name, strip);
        ASSERT_NE(n, nullptr) << name;
        click(n->id);
    }
    void click_tab(std::string_view title) {
        for (const auto* b : r->dom().query_all(".tab-btn")) {
            std::string text;
            collect_text(*b, text);
            if (text == title) return click(b->id);
        }
        ADD_FAILURE() << "no tab " << title;
    }
    std::string pager() const { return texts(".pad-pager").back(); }
    // The window input bridge is the page's first evaluation.
    void bridge(const std::string& json) {
        page->evaluations.front().to_app.send(json);
        r->render();
    }
};

TEST(PadsScreen, PadsStandFourByFourAndThePageOutlivesTheScreen) {
    Pads p(show_of(plain_cues(18)));
    EXPECT_EQ(p.names(false),
              "Cue c0 Cue c1 Cue c2 Cue c3 Cue c4 Cue c5 Cue c6 "
              "Cue c7 Cue c8 Cue c9 Cue c10 Cue c11 Cue c12 "
              "Cue c13 Cue c14 Cue c15");
    EXPECT_EQ(p.pager(), "1 / 2");
    EXPECT_EQ(p.names(true), "(no strip)") << "no cue is pinned";

    p.click(p.r->dom().query(".pad-pager")->children.at(2)->id);
    EXPECT_EQ(p.names(false), "Cue c16 Cue c17");
    EXPECT_EQ(p.app->pad_view_index.peek(), 1u);

    p.shown.write(false);
    p.r->render();
    p.shown.write(true);
    p.r->render();
    EXPECT_EQ(p.names(false), "Cue c16 Cue c17") << "the mode picker's switch keeps the page";
    EXPECT_TRUE(p.desk.texts.empty()) << "paging sends nothing";
}

TEST(PadsScreen, PadGesturesSendPadFlaggedActionsAndMoveNoSelection) {
    RemoteSnapshot s = show_of(plain_cues(3));
    s.cues[2].playing = true;
    s.cues[2].started_at_epoch_ms = 1'000;
    Pads p(s);
    ASSERT_EQ(p.app->selected.peek(), std::optional<std::string>("c0"));

    p.click_pad("Cue c1");
    EXPECT_EQ(p.desk.take(), std::vector<std::string>{"play_cue c1 pad"});
    EXPECT_EQ(p.app->selected.peek(), std::optional<std::string>("c0")) << "a pad does not select";

    // The playing pad's stop button stops it, without firing the pad under it.
    const auto* playing = p.pad("Cue c2");
    ASSERT_NE(playing, nullptr);
    std::uint32_t stop = 0;
    for (const auto* b : p.r->dom().query_all("button"))
        for (const auto* up = b->parent; up; up = up->parent)
            if (up == playing) stop = b->id;
    ASSERT_NE(stop, 0u);
    p.click(stop);
    EXPECT_EQ(p.desk.take(), std::vector<std::string>{"stop_cue c2 pad"});

    // A Control-drag seeks; the pad holds the released position until the desk has answered.
    p.desk.hold = true;
    for (const auto* n : p.r->dom().query_all(".pad")) p.r->page().rects[n->id] = reactive::ClientRect{100, 0, 400, 80};
    p.r->dispatch(".pad-grid", "resize", reactive::ResizeData{});
    p.r->render();
    p.bridge(R"({"type":"keydown","code":"ControlLeft","ctrl":true})");
    reactive::MouseData press;
    press.page_x = 200;
    p.r->dispatch(p.pad("Cue c1")->id, "mousedown", press);
    p.r->render();
    p.bridge(R"({"type":"mousemove","pageX":400,"pageY":5})");
    p.bridge(R"({"type":"mouseup","button":0})");
    EXPECT_EQ(p.desk.take(), std::vector<std::string>{"seek_cue c1 0.75 pad"});
    EXPECT_TRUE(has_class(*p.pad("Cue c1"), "seeking")) << "the answer has not come yet";
    ASSERT_EQ(p.desk.waiting.size(), 1u);
    p.desk.waiting.front().send(204);
    p.r->render();
    EXPECT_FALSE(has_class(*p.pad("Cue c1"), "seeking"));
}

TEST(PadsScreen, TheStripHoldsOnlyPinnedCuesAndTheGroupTabFiltersBoth) {
    const std::vector<RemoteGroup> groups{{"g1", "Band", 2}, {"g2", "Ambience", 5}};
    Pads p(show_of({cue("a", "g1", true), cue("b", "g2", true), cue("c", "g1"), cue("d", "g2"), cue("e", "", true)},
                   groups));
    EXPECT_EQ(p.texts(".tab-btn"), (std::vector<std::string>{"All", "Band", "Ambience"}));
    struct Case {
        const char* tab;
        const char* strip;
        const char* grid;
    };
    const Case cases[] = {
        {"Band", "Cue a", "Cue a Cue c"},
        {"Ambience", "Cue b", "Cue b Cue d"},
        {"All", "Cue a Cue b Cue e", "Cue a Cue b Cue c Cue d Cue e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        p.click_tab(c.tab);
        EXPECT_EQ(p.names(true), c.strip);
        EXPECT_EQ(p.names(false), c.grid);
        std::vector<std::string> active;
        for (const auto* b : p.r->dom().query_all(".tab-btn"))
            if (has_class(*b, "active")) p.collect_text(*b, active.emplace_back());
        EXPECT_EQ(active, std::vector<std::string>{c.tab});
    }

    // A strip pad fires with the pad flag too.
    p.click_pad("Cue e", true);
    EXPECT_EQ(p.desk.take(), std::vector<std::string>{"play_cue e pad"});

    // The desk deletes the chosen group: the page shows every cue again rather than none.
    p.click_tab("Ambience");
    RemoteSnapshot s = p.app->snapshot.peek();
    s.groups.pop_back();
    p.publish(s);
    EXPECT_EQ(p.names(false), "Cue a Cue b Cue c Cue d Cue e");
    EXPECT_EQ(p.texts(".tab-btn"), (std::vector<std::string>{"All", "Band"}));

    // No cue pinned in the chosen group: no strip at all.
    p.click_tab("Band");
    for (RemoteCue& c : s.cues) c.pinned = c.group != "g1";
    p.publish(s);
    EXPECT_EQ(p.names(true), "(no strip)");
}

TEST(RemoteScreens, RenderNothingWithoutARemoteApp) {
    for (Screen screen :
         {web_remote::ui::pads_screen, web_remote::ui::monitor_screen, web_remote::ui::output_volumes}) {
        ScreenHarness h(screen, RemoteSnapshot{}, false);
        EXPECT_EQ(h.r->html(), "<main><!--placeholder--></main>");
    }
}

}  // namespace
}  // namespace pads_screen_test
