// The context menu: opening at the owner's point, the placement reply, closing by clicks, right
// clicks that never reach the owner, and replies that arrive after the menu closed or moved.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "components/context_menu/context_menu.hpp"
#include "components/overlay_press/overlay_press.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "scripted_page.hpp"

using namespace shared_ui::components;
using namespace reactive;
using menus_test::ScriptedPage;

namespace {

using Log = std::vector<std::string>;

// The component works on a copy of these props, yet the test sees its effects: the log is a shared
// pointer, and a write to the test's `position` reaches the mounted owner. An empty position means
// the menu is closed.
struct OwnerProps {
    Signal<MenuPoint> position;
    std::shared_ptr<Log> log = std::make_shared<Log>();
    bool operator==(const OwnerProps&) const = default;
};

// A list that opens its menu on a right click, as the lists and rows do.
Element owner(const OwnerProps& p) {
    auto log = p.log;
    EventHandler copy = use_event_handler([log](Event&) { log->push_back("copy"); });
    EventHandler paste = use_event_handler([log](Event&) { log->push_back("paste"); });
    Element items = el("div")
                        .cls("items")
                        .child(component(context_menu_item, ContextMenuItemProps{"Copy", copy}))
                        .child(component(context_menu_item, ContextMenuItemProps{"Paste", paste}));
    return el("div")
        .cls("owner")
        .on("contextmenu",
            [position = p.position, log](Event& e) {
                // This makes dispatch return true, which the first test checks. The log entry
                // comes before the write and is the trace that a right click got as far as the
                // owner.
                e.prevent_default();
                log->push_back("owner menu");
                const auto* mouse = e.data<MouseData>();
                // Writing the point is all it takes to open the menu, or to move it when it is
                // open. The event has to carry MouseData, as right_button_at() builds it, because
                // the pointer is used directly.
                position.write(std::pair{mouse->client_x, mouse->client_y});
            })
        .child(component(context_menu, ContextMenuProps{items, p.position}));
}

// Has the shape the placement script sends: panel width and height, then the left, top, right and
// bottom of the area it may fill. Here a 200 by 150 panel in an 800 by 600 window.
constexpr const char* reply_200_by_150 = "[200, 150, [0, 0, 800, 600]]";

struct ContextMenu : ::testing::Test {
    OwnerProps props;
    std::shared_ptr<ScriptedPage> page;
    // Has to stay the last member. Its initializer reads `props` and assigns `page`, so both must
    // exist by then; a `page` declared after it would be initialized later and lose the installed
    // object.
    TestRenderer r{component(owner, props), [this](VirtualDom& d) {
        page = ScriptedPage::install(d);
        // Keeping these out of `runs` means that `runs` holds placement questions alone, so index
        // 0 is the first opening's, 1 the second's and so on.
        page->ignored = {overlay_press_script};  // each opening's (overlay_press_test.cpp)
    }};

    // Writes the position directly and sends no event, so "owner menu" is not logged. Tests that
    // open this way can take an empty log as proof that the owner heard nothing.
    void open_at(double x, double y) {
        props.position.write(std::pair{x, y});
        r.render();
    }
    void close() {
        props.position.write(std::nullopt);
        r.render();
    }
    // `run` counts from 0 over the whole test, not per opening, so an earlier opening's question
    // can still be answered after a later one has been asked.
    void answer(std::size_t run, const std::string& json) {
        page->answer(run, json);
        r.render();
    }
    std::string panel_style() {
        const TestDom::Node* panel = r.dom().query(".context-menu-popup");
        const std::string* style = panel ? panel->attribute("style") : nullptr;
        return style ? *style : "(closed)";
    }
    MouseData right_button_at(double x, double y) {
        MouseData m;
        m.button = 2;
        m.client_x = x;
        m.client_y = y;
        return m;
    }
};

}  // namespace

TEST_F(ContextMenu, OpensAtThePointThenMovesInsideTheWindowOnceMeasured) {
    EXPECT_EQ(r.html(),
              "<div class=\"owner\"><div style=\"display: contents;\"><div class=\"context-menu-overlay press-overlay\"></div></div></div>")
        << "closed, only the overlay that lets the pointer through";
    EXPECT_TRUE(r.dispatch(".owner", "contextmenu", right_button_at(700, 100)));
    r.render();
    EXPECT_EQ(r.html(),
              "<div class=\"owner\"><div style=\"display: contents;\"><div class=\"context-menu-overlay press-overlay open\"></div>"
              "<div class=\"context-menu-popup\" style=\"left: 700px; top: 100px;\"><div class=\"items\">"
              "<div class=\"context-menu-item\"><div class=\"label\">Copy</div></div>"
              "<div class=\"context-menu-item\"><div class=\"label\">Paste</div></div></div></div></div></div>");
    ASSERT_EQ(page->runs.size(), 1u) << "one placement per mounting of the panel";

    answer(0, reply_200_by_150);
    // At 700 the panel would end at 900, past the window's 800. It ends at 794 instead, six short
    // of the edge: 800 - 200 - 6 = 594, a shift of -106. Downwards 100 + 150 = 250 fits, so top
    // stays.
    EXPECT_EQ(panel_style(), "left: 594px; top: 100px;");

    // The kept shift is applied to the new point without measuring again: 37.5 - 106 = -68.5, and
    // 20 + 0 = 20.
    open_at(37.5, 20);
    EXPECT_EQ(panel_style(), "left: -68.5px; top: 20px;") << "a new point while open keeps the offset";
    EXPECT_EQ(page->runs.size(), 1u);
}

TEST_F(ContextMenu, PlacementScriptMeasuresThePanelAndItsClippingAncestors) {
    open_at(10, 10);
    ASSERT_EQ(page->runs.size(), 1u);
    std::vector<std::string> lines;
    std::istringstream script(page->runs[0]->script);
    // Drops the indentation, so the comparison is about the statements and their order. A blank
    // line in the script would make substr throw, as find_first_not_of then returns npos.
    for (std::string line; std::getline(script, line);) lines.push_back(line.substr(line.find_first_not_of(' ')));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "const m = document.querySelector('.context-menu-popup');",
                         "if (!m) return tarsin.send(null);",
                         "const r = m.getBoundingClientRect();",
                         "let left = 0, top = 0, right = window.innerWidth, bottom = window.innerHeight;",
                         "for (let p = m.parentElement; p; p = p.parentElement) {",
                         "const s = getComputedStyle(p);",
                         "if (s.overflowX !== 'visible' || s.overflowY !== 'visible') {",
                         "const b = p.getBoundingClientRect();",
                         "if (b.width < r.width || b.height < r.height) continue;",
                         "left = Math.max(left, b.left);",
                         "top = Math.max(top, b.top);",
                         "right = Math.min(right, b.right);",
                         "bottom = Math.min(bottom, b.bottom);",
                         "}",
                         "}",
                         "tarsin.send([r.width, r.height, [left, top, right, bottom]]);",
                     }));
}

TEST_F(ContextMenu, AnswersThatMeasureNothingLeaveThePanelAtThePoint) {
    // In turn: what the script sends when the panel is gone, a missing area, an area one number
    // short, the wrong JSON type and text that is not JSON. At (700, 590) a 200 by 150 panel
    // overflows both ways, so a reply accepted even in part would show.
    for (const char* reply : {"null", "[200, 150]", "[200, 150, [0, 0, 800]]", "{}", "nonsense"}) {
        SCOPED_TRACE(reply);
        open_at(700, 590);
        answer(page->runs.size() - 1, reply);
        EXPECT_EQ(panel_style(), "left: 700px; top: 590px;");
        // Closing takes the panel away, so the next pass mounts a new one and asks anew; that is
        // why the last run is the one to answer.
        close();
    }
    open_at(700, 590);
    page->fail(page->runs.size() - 1);
    r.render();
    EXPECT_EQ(panel_style(), "left: 700px; top: 590px;") << "a failed evaluation";
}

TEST_F(ContextMenu, AnEntryRunsOnceAndClosesTheMenu) {
    open_at(10, 10);
    // Entry 1 is "Paste". The exact log below shows that the other entry stayed quiet and that the
    // click was reported once.
    r.dispatch(r.dom().query_all(".context-menu-item")[1]->id, "click");
    r.render();
    EXPECT_EQ(*props.log, (Log{"paste"}));
    EXPECT_EQ(panel_style(), "(closed)");
    EXPECT_EQ(r.id_of(".context-menu-overlay.open"), 0u);
}

TEST_F(ContextMenu, RightClicksNeverReachTheOwnerWhileOpen) {
    open_at(10, 10);
    EXPECT_TRUE(r.dispatch(".context-menu-item", "contextmenu", right_button_at(15, 15)));
    r.render();
    EXPECT_EQ(panel_style(), "left: 10px; top: 10px;") << "a right click on the panel keeps it open";

    // The overlay lies inside the owner's element, so an event that bubbled on would log "owner
    // menu" and write (400, 300), opening the menu again there. Closing, and an empty log, rule
    // out both.
    EXPECT_TRUE(r.dispatch(".context-menu-overlay", "contextmenu", right_button_at(400, 300)));
    r.render();
    EXPECT_EQ(panel_style(), "(closed)") << "and does not reopen it at the new point";
    EXPECT_TRUE(props.log->empty()) << "the owner heard nothing";

    open_at(10, 10);
    r.click(".context-menu-overlay");
    r.render();
    EXPECT_EQ(panel_style(), "(closed)");
    EXPECT_TRUE(props.log->empty());
}

TEST_F(ContextMenu, EachOpeningStartsAtItsPointAndIsPlacedAfresh) {
    open_at(700, 100);
    answer(0, reply_200_by_150);
    ASSERT_EQ(panel_style(), "left: 594px; top: 100px;");
    close();
    open_at(700, 100);
    // Back at the raw point: the shift of -106 from the first opening would have given 594 here.
    // The wider panel then gets its own, 800 - 300 - 6 = 494.
    EXPECT_EQ(panel_style(), "left: 700px; top: 100px;");
    ASSERT_EQ(page->runs.size(), 2u);
    answer(1, "[300, 150, [0, 0, 800, 600]]");
    EXPECT_EQ(panel_style(), "left: 494px; top: 100px;");
}

TEST_F(ContextMenu, ALateReplyDoesNotShiftTheNextOpening) {
    // Closed before its reply came: the reply measured a panel that is gone.
    open_at(700, 100);
    close();
    open_at(650, 80);
    // Run 0 belongs to the opening that was closed. Had it been accepted, the panel would now
    // stand at 594 and not at 650.
    answer(0, reply_200_by_150);
    EXPECT_EQ(panel_style(), "left: 650px; top: 80px;");
    answer(1, reply_200_by_150);
    EXPECT_EQ(panel_style(), "left: 594px; top: 80px;") << "its own reply places it";

    // Moved by the owner while the reply was on its way.
    close();
    open_at(700, 100);
    open_at(300, 100);
    // Run 2 was asked for the panel at 700, where the shift is -106; applied to the new point it
    // would give 194. Compare the first test, where the move came after the reply and the shift
    // was kept.
    answer(2, reply_200_by_150);
    EXPECT_EQ(panel_style(), "left: 300px; top: 100px;");
}
