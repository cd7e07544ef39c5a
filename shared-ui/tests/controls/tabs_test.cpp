// The tab bar's selection and pages, and the focus overlay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/focus_overlay/focus_overlay.hpp"
#include "components/tabs/tabs.hpp"
#include "reactive/component.hpp"
#include "reactive/signal.hpp"
#include "reactive/test_renderer.hpp"

using namespace shared_ui::components;
using reactive::component;
using reactive::el;
using reactive::TestRenderer;

namespace {

reactive::Element page(std::string name) { return el("p").text(std::move(name)); }

// The signal sits inside the props so that a test can change the tab bar's titles and pages after
// mounting. holder reads it while rendering, so a write takes effect at the next render, and the
// tab bar keeps its selection across the change.
struct HolderProps {
    reactive::Signal<TabBarProps> tabs;
    friend bool operator==(const HolderProps&, const HolderProps&) = default;
};

reactive::Element holder(const HolderProps& props) { return el("main").child(component(tab_bar, props.tabs.read())); }

// props must stay declared before r: members are initialised in declaration order, and r's
// initialiser copies the signal into HolderProps. Both copies refer to the same state, which is
// why a write through props reaches the mounted tree.
struct Tabs {
    reactive::Signal<TabBarProps> props;
    TestRenderer r;
    Tabs(std::vector<std::string> titles, std::vector<reactive::Element> pages)
        : props(TabBarProps{std::move(titles), std::move(pages)}), r(component(holder, HolderProps{props})) {}
    // The button is looked up by position at the moment of the click, so i counts the titles as
    // last rendered. The render afterwards makes the new selection visible to shown().
    void click_tab(std::size_t i) {
        r.dispatch(r.dom().query_all("button").at(i)->id, "click");
        r.render();
    }
    // The bar's buttons as "Title" or "[Title]" for the active one, then the page area's content.
    std::string shown() {
        std::string out;
        for (const auto* b : r.dom().query_all("button")) {
            // The whole class text is compared, so a further class on the active button would make
            // it read as inactive here.
            bool active = *b->attribute("class") == "tab-btn active";
            std::string title = r.dom().outer_html(*b->children.at(0));
            out += active ? "[" + title + "] " : title + " ";
        }
        std::string area = r.html_of(".tab-pages");
        std::string open = "<div class=\"tab-pages fill vertical stretch-2 no-gap\">";
        // Cuts the wrapper off both ends; 6 is the length of "</div>". The area must begin with
        // exactly the text in open: with page "g" what remains is "<p>g</p>", and without a page
        // it is empty.
        return out + "| " + area.substr(open.size(), area.size() - open.size() - 6);
    }
};

}  // namespace

TEST(TabBar, ElementTreeAndSelection) {
    Tabs t({"General", "Remote"}, {page("g"), page("r")});
    EXPECT_EQ(t.r.html(),
              "<main><div class=\"tab-container vertical fill stretch-2\"><div class=\"tab-bar\">"
              "<button class=\"tab-btn active\">General</button><button class=\"tab-btn\">Remote</button></div>"
              "<div class=\"tab-pages fill vertical stretch-2 no-gap\"><p>g</p></div></div></main>");
    t.click_tab(1);
    EXPECT_EQ(t.shown(), "General [Remote] | <p>r</p>");
    t.click_tab(0);
    EXPECT_EQ(t.shown(), "[General] Remote | <p>g</p>");
}

TEST(TabBar, TitlesAndPagesAreIndependent) {
    // Without titles there is no button to mark, yet the initial selection 0 still picks the first
    // page.
    Tabs none({}, {page("only")});
    EXPECT_EQ(none.shown(), "| <p>only</p>");

    Tabs more({"A", "B", "C"}, {page("a")});
    // Index 2 has a title but no page, so the tab is marked and the area stays empty.
    more.click_tab(2);
    EXPECT_EQ(more.shown(), "A B [C] | ");

    // The selection is kept when the titles shrink below it; it marks no tab.
    Tabs shrink({"A", "B", "C"}, {page("a"), page("b"), page("c")});
    shrink.click_tab(2);
    shrink.props.write(TabBarProps{{"A"}, {page("a"), page("b"), page("c")}});
    shrink.r.render();
    EXPECT_EQ(shrink.shown(), "A | <p>c</p>");
    // Now the kept selection 2 is past the pages as well, so neither a tab nor a page shows until
    // the click below selects index 0.
    shrink.props.write(TabBarProps{{"A"}, {page("a")}});
    shrink.r.render();
    EXPECT_EQ(shrink.shown(), "A | ");
    shrink.click_tab(0);
    EXPECT_EQ(shrink.shown(), "[A] | <p>a</p>");

    // A page that failed to build leaves the area empty and the tab itself still marked.
    Tabs failed({"A"}, {reactive::Element::failed("no page")});
    EXPECT_EQ(failed.shown(), "[A] | ");
}

TEST(FocusOverlay, StaticNotice) {
    TestRenderer r(component(focus_overlay, FocusOverlayProps{}));
    EXPECT_EQ(r.html(),
              "<div class=\"focus-overlay center-container vertical\"><div>Window not in focus</div>"
              "<div>Shortcuts won't work!</div></div>");
}
