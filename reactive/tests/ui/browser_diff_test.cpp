// The same session applied by the in-memory page and by the page interpreter in Chromium must
// give the same HTML: every edit op, attribute rule and keyed move is exercised on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser_page.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "reactive/test_renderer.hpp"

using namespace reactive;

namespace {

// A small window: a toolbar whose buttons change state, an optional details paragraph, a keyed
// list of row components (two of those that leave kept for their keys to come back), form controls, inner HTML, SVG and text.
struct AppProps {
    Signal<std::vector<std::string>> rows;
    Signal<bool> details;
    Signal<int> clicks;
    bool operator==(const AppProps&) const = default;
};

struct RowProps {
    std::string name;
    bool first = false;
    bool operator==(const RowProps&) const = default;
};

Element row(const RowProps& p) {
    Signal<int> presses = use_signal(0);
    return el("li")
        .attr("data-row", p.name)
        .cls(p.first ? "row first" : "row")
        .on("click", [presses](Event&) { presses.update([](int& n) { ++n; }); })
        .text("row " + p.name + (presses.read() > 0 ? " pressed" : ""));
}

constexpr const char* xlink = "http://www.w3.org/1999/xlink";

Element app(const AppProps& p) {
    std::vector<std::string> rows = p.rows.read();
    bool details = p.details.read();
    int clicks = p.clicks.read();
    ElementBuilder list = el("ul").cls("rows").keep_removed(2);
    for (const std::string& r : rows) list.child(component(row, RowProps{r, r == rows.front()}, r));
    Signal<std::vector<std::string>> rows_signal = p.rows;
    Signal<bool> details_signal = p.details;
    Signal<int> clicks_signal = p.clicks;
    return el("div")
        .cls("app")
        .on("mounted", [](Event&) {})
        .on("click", [clicks_signal](Event&) { clicks_signal.update([](int& n) { ++n; }); })
        .child(el("button")
                   .attr("id", "reverse")
                   .on("click", [rows_signal](
                                    Event&) { rows_signal.update([](auto& v) { std::reverse(v.begin(), v.end()); }); }))
        .child(el("button")
                   .attr("id", "toggle")
                   .attr("disabled", clicks > 100)
                   .on("click",
                       [details_signal](Event& e) {
                           e.stop_propagation();
                           details_signal.write(!details_signal.peek());
                       }))
        .child(details ? el("p").style("left", "10px").style("opacity", "0.5").text("details & more").build()
                       : placeholder())
        .child(std::move(list))
        .child(el("form").child(el("input")
                                    .static_attr("type", "text")
                                    .attr("name", "title")
                                    .initial_value("x" + std::to_string(rows.size()))
                                    .on("input", [](Event&) {})
                                    .on("keydown", [](Event&) {})))
        .child(el("textarea").initial_value("note " + std::to_string(clicks)))
        .child(el("section").inner_html("<em>" + std::to_string(rows.size()) + "</em>"))
        .child(svg_el("svg")
                   .attr("viewBox", "0 0 10 10")
                   .child(svg_el("polyline").attr("points", details ? "0,0 9,9" : "0,0 5,5"))
                   .child(details ? svg_el("use") : svg_el("use").attr_ns("xlink:href", xlink, "#dot"))
                   .child(svg_el("use").attr_ns("href", xlink, details ? "#a" : "#b")))
        // Serialisation the in-memory page must share with the browser: a style attribute next to
        // style properties, upper-case names on an HTML element, a class given twice. The title
        // takes both ways the page reads batch strings: long ASCII, and short with UTF-8 in it.
        .child(el("aside")
                   .attr("title", details ? std::string(80, 'w') + "!" : std::string("w \xE2\x9B\xBA w"))
                   .attr("style", "color: red")
                   .style("left", details ? "2px" : "3px")
                   .attr("DATA-Clicks", std::to_string(clicks))
                   .cls(details ? "open" : "closed")
                   .cls("side"))
        .child(text(details ? "shown \xC2\xA0 <on>" : "hidden"));
}

}  // namespace

TEST(BrowserDiff, InMemoryPageAndInterpreterAgree) {
    if (!page_check::browser_available()) GTEST_SKIP() << "chromium is not installed";
    AppProps props{Signal<std::vector<std::string>>({"a", "b", "c", "d"}), Signal<bool>(false), Signal<int>(0)};
    TestRenderer r(component(app, props));

    r.click("#toggle");
    r.render();
    r.click("#reverse");
    r.render();
    props.rows.write({"c", "x", "a", "y", "d"});  // insert, remove and move at once
    r.render();
    r.click("li[data-row=x]");
    r.render();
    r.click("#toggle");
    r.render();
    props.rows.write({"y", "a", "x", "c"});
    r.render();
    r.click("#toggle");
    r.render();
    // Rows that left come back from the two kept out of the page, and the older kept ones go.
    props.rows.write({"b", "a"});
    r.render();
    props.rows.write({"x", "b", "a"});
    r.render();
    ASSERT_EQ(props.clicks.peek(), 2)
        << "the toggle stops propagation; the reverse button's and the row's clicks bubble";
    ASSERT_NE(r.html().find("row x pressed"), std::string::npos) << "a row back from the kept ones keeps its state";

    auto browser = page_check::run_in_browser(r.batches(), {"#reverse", "li[data-row=a]", "type:input[name=title]"});
    ASSERT_TRUE(browser.has_value()) << "chromium gave no DOM";
    EXPECT_EQ(browser->main_html, r.html());
    EXPECT_NE(browser->events_json.find("\"failure\":\"\""), std::string::npos) << browser->events_json;

    // The page reports a click on the element that was clicked; the runtime walks up from there.
    std::string reverse =
        "{\"name\":\"click\",\"element\":" + std::to_string(r.id_of("#reverse")) + ",\"bubbles\":true";
    std::string row =
        "{\"name\":\"click\",\"element\":" + std::to_string(r.id_of("li[data-row=a]")) + ",\"bubbles\":true";
    EXPECT_NE(browser->events_json.find(reverse), std::string::npos) << browser->events_json;
    EXPECT_NE(browser->events_json.find(row), std::string::npos) << browser->events_json;
    EXPECT_NE(browser->events_json.find("\"value\":\"\",\"values\":[]"), std::string::npos)
        << "clicks carry the form keys";
    EXPECT_NE(browser->events_json.find(R"({"name":"mounted","element":1,"bubbles":false,"data":null})"),
              std::string::npos)
        << "the page reports a mounted node once it is in the document";
    std::string input =
        R"({"name":"input","element":)" + std::to_string(r.id_of("input")) +
        R"(,"bubbles":true,"data":{"value":"hello","values":[{"key":"title","text":"hello"}],"valid":true}})";
    EXPECT_NE(browser->events_json.find(input), std::string::npos) << browser->events_json;
    EXPECT_NE(browser->events_json.find(R"("is_composing":false,"key":"Enter")"), std::string::npos);
    EXPECT_NE(browser->events_json.find(R"("code":"Enter")"), std::string::npos);
    // Element queries answer for HTML elements and give nothing for unknown nodes.
    EXPECT_NE(browser->events_json.find(R"("rect":{"type":"GetClientRect","origin":[)"), std::string::npos)
        << browser->events_json;
    EXPECT_NE(browser->events_json.find(R"("scroll":[0,0],"focus":true,"textRect":true)"), std::string::npos)
        << browser->events_json;
    // Removed rows, paragraphs and dropped kept rows leave the interpreter's table with all their
    // nodes, as they leave the in-memory page: the table holds the shown and kept nodes, no more.
    EXPECT_NE(browser->events_json.find("\"nodes\":" + std::to_string(r.dom().node_count()) + ","), std::string::npos)
        << "the page holds " << r.dom().node_count() << " nodes: " << browser->events_json;
    // The table lets a node's storage go with it: ids only grow, and an array of them kept a slot
    // for every node ever made (in WebKit half a million after half a minute's flood of far scrolls).
    EXPECT_NE(browser->events_json.find(R"("table":[2,2,0,4321,true])"), std::string::npos) << browser->events_json;
}
