// Element trees into edit batches and through the in-memory page: keyed lists, attributes,
// placeholders, text, and the HTML the page ends up with.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "reactive/element.hpp"
#include "reactive/test_dom.hpp"
#include "reactive/virtual_dom.hpp"

using namespace reactive;

namespace {

std::vector<std::string> ops(const std::vector<std::uint8_t>& batch) {
    auto edits = decode_edit_batch(batch);
    EXPECT_TRUE(edits.has_value()) << edits.error();
    std::vector<std::string> out;
    if (edits)
        for (const Edit& e : *edits) out.push_back(describe(e));
    return out;
}

VNode list(const std::vector<std::string>& keys) {
    ElementBuilder ul = el("ul");
    for (const std::string& k : keys) ul.child(el("li").key(k).text(k));
    return ul.build();
}

// A runtime over plain trees: mount one, then move to the next and check batch and HTML.
struct Page {
    explicit Page(VNode first) : vdom(executor, std::move(first)) {
        EditBatchWriter w;
        vdom.rebuild_into_root(w);
        apply(w.take());
    }
    std::vector<std::string> update(VNode next) {
        vdom.set_root(std::move(next));
        EditBatchWriter w;
        vdom.render_immediate(w);
        auto batch = w.take();
        apply(batch);
        return ops(batch);
    }
    void apply(const std::vector<std::uint8_t>& batch) {
        auto r = dom.apply(batch);
        ASSERT_TRUE(r.has_value()) << r.error();
    }
    runtime::UiExecutor executor;
    VirtualDom vdom;
    TestDom dom;
};

}  // namespace

TEST(Diff, FirstRenderCreatesTheTreeAndAppendsItToTheRoot) {
    Page page(el("div")
                  .cls("row")
                  .attr("disabled", false)
                  .attr("hidden", true)
                  .child(el("span").text("a & b"))
                  .child(placeholder()));
    EXPECT_EQ(page.dom.html(), "<div class=\"row\" hidden=\"true\"><span>a &amp; b</span><!--placeholder--></div>");
}

TEST(Diff, KeyedListChangesGiveMinimalEdits) {
    struct Case {
        const char* what;
        std::vector<std::string> before, after, edits;
    };
    // Ids: ul 1, then li/text pairs a=2/3, b=4/5, c=6/7, d=8/9; new nodes count on from 10.
    const std::vector<Case> cases{
        {"insert in the middle",
         {"a", "b", "c"},
         {"a", "x", "b", "c"},
         {"CreateElement 8 li", "CreateText 9 x", "AppendChildren 8 1", "InsertBefore 4 1"}},
        {"insert at the front",
         {"a", "b"},
         {"x", "a", "b"},
         {"CreateElement 6 li", "CreateText 7 x", "AppendChildren 6 1", "InsertBefore 2 1"}},
        {"append",
         {"a", "b"},
         {"a", "b", "x"},
         {"CreateElement 6 li", "CreateText 7 x", "AppendChildren 6 1", "InsertAfter 4 1"}},
        {"remove", {"a", "b", "c"}, {"a", "c"}, {"Remove 4"}},
        {"move last to front", {"a", "b", "c", "d"}, {"d", "a", "b", "c"}, {"PushRoot 8", "InsertBefore 2 1"}},
        {"swap two", {"a", "b", "c", "d"}, {"a", "c", "b", "d"}, {"PushRoot 6", "InsertBefore 4 1"}},
        {"reverse", {"a", "b", "c"}, {"c", "b", "a"}, {"PushRoot 6", "PushRoot 4", "InsertBefore 2 2"}},
        {"replace all",
         {"a"},
         {"x"},
         {"Remove 2", "CreateElement 4 li", "CreateText 5 x", "AppendChildren 4 1", "AppendChildren 1 1"}},
        {"empty to two",
         {},
         {"a", "b"},
         {"CreateElement 2 li", "CreateText 3 a", "AppendChildren 2 1", "CreateElement 4 li", "CreateText 5 b",
          "AppendChildren 4 1", "AppendChildren 1 2"}},
        {"unchanged", {"a", "b"}, {"a", "b"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page(list(c.before));
        EXPECT_EQ(page.update(list(c.after)), c.edits);
        std::string html = "<ul>";
        for (const auto& k : c.after) html += "<li>" + k + "</li>";
        EXPECT_EQ(page.dom.html(), html + "</ul>");
    }
}

TEST(Diff, KeyedRowsKeepTheirNodesAndOnlyChangedAttributesAreSent) {
    auto rows = [](const char* selected) {
        ElementBuilder ul = el("ul");
        for (const char* k : {"a", "b", "c"})
            ul.child(el("li").key(k).cls(std::string(k) == selected ? "row selected" : "row").text(k));
        return ul.build();
    };
    Page page(rows("a"));
    EXPECT_EQ(page.update(rows("b")),
              (std::vector<std::string>{"SetAttribute 2 class=row", "SetAttribute 4 class=row selected"}));
    EXPECT_EQ(page.dom.html(),
              "<ul><li class=\"row\">a</li><li class=\"row selected\">b</li><li class=\"row\">c</li></ul>");
}

TEST(Diff, AttributesFollowThePageRules) {
    auto node = [](bool disabled, const char* left, std::optional<std::string> mode) {
        return el("input")
            .attr("disabled", disabled)
            .style("left", left)
            .attr_opt("inputmode", std::move(mode))
            .initial_value("5")
            .static_attr("type", "text")
            .build();
    };
    Page page(node(true, "10px", std::nullopt));
    EXPECT_EQ(page.dom.html(), "<input disabled=\"true\" style=\"left: 10px;\" value=\"5\" type=\"text\">");
    EXPECT_EQ(page.update(node(false, "12px", "decimal")),
              (std::vector<std::string>{"RemoveAttribute 1 disabled", "SetAttribute 1 style:left=12px",
                                        "SetAttribute 1 inputmode=decimal"}));
    EXPECT_EQ(page.dom.html(), "<input style=\"left: 12px;\" value=\"5\" type=\"text\" inputmode=\"decimal\">");
    EXPECT_EQ(page.update(node(false, "12px", std::nullopt)),
              (std::vector<std::string>{"RemoveAttribute 1 inputmode"}));
}

// Strings are compared a word at a time: a change in any byte of a string of any length must be
// seen, in texts, attribute values and keys alike, and equal strings send nothing.
TEST(Diff, AChangeAnywhereInAStringOfAnyLengthIsSent) {
    auto node = [](const std::string& s) { return el("p").cls(s).text(s).build(); };  // p is 1, its text 2
    for (std::size_t length : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 40}) {
        const std::string same(length, 'a');
        for (std::size_t at = 0; at < length; ++at) {
            SCOPED_TRACE("length " + std::to_string(length) + ", byte " + std::to_string(at));
            std::string changed = same;
            changed[at] = 'b';
            Page page(node(same));
            EXPECT_EQ(page.update(node(changed)),
                      (std::vector<std::string>{"SetAttribute 1 class=" + changed, "SetText 2 " + changed}));
            EXPECT_TRUE(page.update(node(changed)).empty());
            // A row whose key changed is another row: the old one goes.
            Page rows(list({same}));
            std::vector<std::string> edits = rows.update(list({changed}));
            ASSERT_FALSE(edits.empty());
            EXPECT_EQ(edits.front(), "Remove 2");
            EXPECT_EQ(rows.dom.html(), "<ul><li>" + changed + "</li></ul>");
        }
    }
}

TEST(Diff, PlaceholderKeepsSiblingOrder) {
    auto tree = [](bool show) {
        return el("div")
            .child(el("header"))
            .child(show ? el("p").text("on").build() : placeholder())
            .child(el("footer"))
            .build();
    };
    Page page(tree(false));
    EXPECT_EQ(page.dom.html(), "<div><header></header><!--placeholder--><footer></footer></div>");
    EXPECT_EQ(page.update(tree(true)), (std::vector<std::string>{"CreateElement 5 p", "CreateText 6 on",
                                                                 "AppendChildren 5 1", "ReplaceWith 3 1"}));
    EXPECT_EQ(page.dom.html(), "<div><header></header><p>on</p><footer></footer></div>");
    page.update(tree(false));
    EXPECT_EQ(page.dom.html(), "<div><header></header><!--placeholder--><footer></footer></div>");
}

TEST(Diff, TextListenersInnerHtmlAndSvg) {
    auto tree = [](const char* t, bool listen) {
        ElementBuilder b = el("div");
        if (listen) b.on("click", [](Event&) {});
        b.child(text(t));
        b.child(el("section").inner_html("<b>x</b>"));
        b.child(svg_el("svg").attr("viewBox", "0 0 10 10").child(svg_el("polyline").attr("points", "0,0 5,5")));
        return b.build();
    };
    Page page(tree("one", true));
    EXPECT_EQ(page.dom.html(),
              "<div>one<section><b>x</b></section><svg viewBox=\"0 0 10 10\"><polyline points=\"0,0 "
              "5,5\"></polyline></svg></div>");
    EXPECT_EQ(page.update(tree("two", false)),
              (std::vector<std::string>{"RemoveEventListener 1 click", "SetText 2 two"}));
}

// A name given twice on one element: the page keeps the last value set, so a diff must end where
// a fresh render does. Classes join, as a chain of cls() calls means.
TEST(Diff, RepeatedAttributeNamesEndAsAFreshRender) {
    struct Row {
        VNode before, after;
        std::string expect;
    };
    Row rows[] = {
        {el("div").cls("a").cls("b"), el("div").cls("c").cls("b"), R"(<div class="c b"></div>)"},
        {el("div").attr("title", "x").attr("title", "y"), el("div").attr("title", "z").attr("title", "y"),
         R"(<div title="y"></div>)"},
        {el("div").attr("title", "x").attr("id", "i").attr("title", "y"), el("div").attr("title", "z").attr("id", "i"),
         R"(<div title="z" id="i"></div>)"},
        {el("div").style("left", "1px").style("left", "2px"), el("div").style("left", "3px").style("left", "2px"),
         R"(<div style="left: 2px;"></div>)"},
        {el("div").attr("hidden", true).attr("hidden", false), el("div").attr("hidden", false).attr("hidden", true),
         R"(<div hidden="true"></div>)"},
    };
    for (Row& row : rows) {
        Page fresh(row.after);
        Page page(std::move(row.before));
        page.update(std::move(row.after));
        EXPECT_EQ(page.dom.html(), row.expect);
        EXPECT_EQ(fresh.dom.html(), row.expect);
    }
}

// The in-memory page prints what Chromium's innerHTML gives for the same edits (the browser test
// checks them against a real one).
TEST(Diff, TestDomSerialisesAttributesAsTheBrowserDoes) {
    constexpr const char* xlink_namespace = "http://www.w3.org/1999/xlink";
    struct Row {
        VNode tree;
        std::string expect;
    };
    Row rows[] = {
        {el("div").attr("style", "color: red").style("left", "2px"), R"(<div style="color: red; left: 2px;"></div>)"},
        {el("div").style("left", "2px").attr("style", "color: red"), R"(<div style="color: red"></div>)"},
        {svg_el("use").attr_ns("href", xlink_namespace, "#dot"), R"(<use xlink:href="#dot"></use>)"},
        {svg_el("use").attr_ns("xlink:href", xlink_namespace, "#dot"), R"(<use xlink:href="#dot"></use>)"},
        {el("div").attr("DATA-Mixed", "1").attr("data-mixed", "2"), R"(<div data-mixed="2"></div>)"},
        {svg_el("svg").attr("viewBox", "0 0 1 1"), R"(<svg viewBox="0 0 1 1"></svg>)"},
    };
    for (Row& row : rows) {
        Page page(std::move(row.tree));
        EXPECT_EQ(page.dom.html(), row.expect);
    }
}

TEST(Diff, SharedTreeIsSkippedWhenTheSame) {
    Element shared = el("p").text("same");
    Page page(el("div").child(shared).build());
    EXPECT_TRUE(page.update(el("div").child(shared).build()).empty());
    Element other = el("p").text("new");
    EXPECT_EQ(page.update(el("div").child(other).build()), (std::vector<std::string>{"SetText 3 new"}));
}

TEST(EditBatch, RejectsTruncatedAndUnknownInput) {
    EditBatchWriter w;
    w.set_attribute(7, "class", "", "row");
    auto bytes = w.take();
    EXPECT_TRUE(decode_edit_batch(bytes).has_value());
    auto cut = bytes;
    cut.pop_back();
    EXPECT_FALSE(decode_edit_batch(cut).has_value());
    auto bad = bytes;
    bad[1] = 99;
    EXPECT_FALSE(decode_edit_batch(bad).has_value());
    bytes[0] = edit_format_version + 1;
    EXPECT_FALSE(decode_edit_batch(bytes).has_value());
}

namespace {

// The rows of the random transitions: a keyed item per key, "hot" by generation, with a bold
// number or a placeholder. `keep` rows that leave are kept out of the page.
VNode random_rows(const std::vector<int>& keys, int generation, std::uint32_t keep = 0) {
    ElementBuilder ul = el("ul");
    ul.keep_removed(keep);
    for (int k : keys)
        ul.child(el("li")
                     .key(std::to_string(k))
                     .cls(k % 3 == generation % 3 ? "row hot" : "row")
                     .child(k % 2 ? el("b").text(std::to_string(k)).build() : placeholder()));
    return ul.build();
}

std::string random_rows_html(const std::vector<int>& keys, int generation) {
    std::string html = "<ul>";
    for (int k : keys) {
        html += std::string("<li class=\"") + (k % 3 == generation % 3 ? "row hot" : "row") + "\">";
        html += k % 2 ? "<b>" + std::to_string(k) + "</b>" : "<!--placeholder-->";
        html += "</li>";
    }
    return html + "</ul>";
}

}  // namespace

// Random keyed transitions (inserts, removals, moves and changed rows at once): the page must
// always end up showing exactly the new list, and every kept row must keep its node.
TEST(Diff, RandomKeyedTransitionsAlwaysReachTheNewList) {
    std::mt19937 random(12345);
    const auto render = [](const std::vector<int>& keys, int generation) { return random_rows(keys, generation); };
    const auto expected_html = random_rows_html;
    std::vector<int> keys{1, 2, 3, 4, 5, 6};
    Page page(render(keys, 0));
    int next_key = 7;
    for (int generation = 1; generation <= 300; ++generation) {
        std::vector<int> next;
        for (int k : keys) {
            if (random() % 4 != 0) next.push_back(k);
        }
        std::shuffle(next.begin(), next.end(), random);
        for (int added = static_cast<int>(random() % 4); added > 0; --added)
            next.insert(next.begin() + static_cast<std::ptrdiff_t>(random() % (next.size() + 1)), next_key++);
        std::map<int, std::uint32_t> ids_before;
        for (std::size_t i = 0; i < keys.size(); ++i) ids_before[keys[i]] = page.vdom.root()->children[i]->id;
        page.update(render(next, generation));
        ASSERT_EQ(page.dom.html(), expected_html(next, generation)) << "generation " << generation;
        for (std::size_t i = 0; i < next.size(); ++i) {
            auto before = ids_before.find(next[i]);
            if (before != ids_before.end()) {
                ASSERT_EQ(page.vdom.root()->children[i]->id, before->second);
            }
        }
        keys = next;
    }
}

// The same with the rows that leave kept out of the page for their keys to come back (a list
// scrolled back and forth): the page still shows exactly the new list, a row that comes back
// while kept has its old node, the oldest kept rows are dropped first, and the page's node table
// holds the shown and the kept rows, nothing more, also once the list itself is gone.
TEST(Diff, KeptChildrenComeBackWithTheirNodesAndTheOldestAreDropped) {
    constexpr std::uint32_t keep = 4;
    std::mt19937 random(2027);
    const auto render = [](const std::vector<int>& keys, int generation) { return random_rows(keys, generation, keep); };
    auto nodes_of = [](int k) { return k % 2 ? 3u : 2u; };  // li and its b with text, or a placeholder
    std::vector<int> keys{1, 2, 3, 4, 5};
    Page page(render(keys, 0));
    std::size_t bare = page.dom.node_count();  // the root and the list
    for (int k : keys) bare -= nodes_of(k);
    std::deque<int> kept;
    std::map<int, std::uint32_t> ids;  // of the shown and the kept rows
    for (std::size_t i = 0; i < keys.size(); ++i) ids[keys[i]] = page.vdom.root()->children[i]->id;
    for (int generation = 1; generation <= 300; ++generation) {
        std::vector<int> next;
        for (int k = 1; k <= 10; ++k)
            if (random() % 2) next.push_back(k);
        std::shuffle(next.begin(), next.end(), random);
        for (int k : keys)
            if (std::find(next.begin(), next.end(), k) == next.end()) kept.push_back(k);
        std::erase_if(kept, [&](int k) { return std::find(next.begin(), next.end(), k) != next.end(); });
        while (kept.size() > keep) {
            ids.erase(kept.front());
            kept.pop_front();
        }
        page.update(render(next, generation));

        ASSERT_EQ(page.dom.html(), random_rows_html(next, generation)) << "generation " << generation;
        std::size_t nodes = bare;
        for (std::size_t i = 0; i < next.size(); ++i) {
            const std::uint32_t id = page.vdom.root()->children[i]->id;
            auto known = ids.find(next[i]);
            if (known != ids.end()) {
                ASSERT_EQ(id, known->second) << "row " << next[i] << ", generation " << generation;
            }
            ids[next[i]] = id;
            nodes += nodes_of(next[i]);
        }
        for (int k : kept) nodes += nodes_of(k);
        ASSERT_EQ(page.dom.node_count(), nodes) << "generation " << generation;
        keys = next;
    }
    page.update(el("p").build());
    EXPECT_EQ(page.dom.node_count(), bare) << "the kept rows left the page with their list";
}
