// The same session applied by the in-memory page and by the page interpreter in Chromium must
// give the same HTML: every edit op, attribute rule and keyed move is exercised on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser_page.hpp"
#include "reactive/element.hpp"
#include "reactive/test_renderer.hpp"

using namespace reactive;

namespace {

struct Session {
  std::vector<std::string> rows{"a", "b", "c", "d"};
  bool details = false;
  int clicks = 0;
  TestRenderer* renderer = nullptr;

  VNode view() {
    ElementBuilder list = el("ul").cls("rows");
    for (const std::string& r : rows)
      list.child(el("li").key(r).attr("data-row", r).cls(r == rows.front() ? "row first" : "row").text("row " + r));
    return el("div")
        .cls("app")
        .on("click", [this](Event&) { ++clicks; })
        .child(el("button").attr("id", "reverse").on("click", [this](Event&) { change([&] { std::reverse(rows.begin(), rows.end()); }); }))
        .child(el("button").attr("id", "toggle").attr("disabled", clicks > 100).on("click", [this](Event& e) {
          e.stop_propagation();
          change([&] { details = !details; });
        }))
        .child(details ? el("p").style("left", "10px").style("opacity", "0.5").text("details & more").build() : placeholder())
        .child(std::move(list))
        .child(el("input").static_attr("type", "text").initial_value("x" + std::to_string(rows.size())))
        .child(el("textarea").initial_value("note " + std::to_string(clicks)))
        .child(el("section").inner_html("<em>" + std::to_string(rows.size()) + "</em>"))
        .child(svg_el("svg").attr("viewBox", "0 0 10 10").child(svg_el("polyline").attr("points", details ? "0,0 9,9" : "0,0 5,5")))
        .child(text(details ? "shown \xC2\xA0 <on>" : "hidden"))
        .build();
  }
  template <class F>
  void change(F f) {
    f();
    renderer->runtime().set_root(view());
  }
};

}  // namespace

TEST(BrowserDiff, InMemoryPageAndInterpreterAgree) {
  if (!page_check::browser_available()) GTEST_SKIP() << "chromium is not installed";
  Session s;
  TestRenderer r(s.view());
  s.renderer = &r;

  r.click("#toggle");
  r.render();
  r.click("#reverse");
  r.render();
  s.change([&] {
    s.rows = {"c", "x", "a", "y", "d"};  // insert, remove and move at once
  });
  r.render();
  r.click("#toggle");
  r.render();
  s.change([&] { s.rows = {"y", "a", "c"}; });
  r.render();
  r.click("#toggle");
  r.render();
  ASSERT_EQ(s.clicks, 1) << "the toggle stops propagation, the reverse button's click bubbles";

  auto browser = page_check::run_in_browser(r.batches(), {"#reverse", "li[data-row=a]"});
  ASSERT_TRUE(browser.has_value()) << "chromium gave no DOM";
  EXPECT_EQ(browser->main_html, r.html());
  EXPECT_NE(browser->events_json.find("\"failure\":\"\""), std::string::npos) << browser->events_json;

  // The page reports a click on the element that was clicked; the runtime walks up from there.
  std::string reverse = "{\"name\":\"click\",\"element\":" + std::to_string(r.id_of("#reverse")) + ",\"bubbles\":true";
  std::string row = "{\"name\":\"click\",\"element\":" + std::to_string(r.id_of("li[data-row=a]")) + ",\"bubbles\":true";
  EXPECT_NE(browser->events_json.find(reverse), std::string::npos) << browser->events_json;
  EXPECT_NE(browser->events_json.find(row), std::string::npos) << browser->events_json;
  EXPECT_NE(browser->events_json.find("\"value\":\"\",\"values\":[]"), std::string::npos) << "clicks carry the form keys";
}
