// The event path over the mounted tree, and page events read from the page's JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reactive/element.hpp"
#include "reactive/event_converter.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"

using namespace reactive;

namespace {

// Sends events through a mounted tree and checks which handlers ran, then checks how the page's
// JSON becomes typed event records or an error. Trace keeps the handler names in call order, and
// nested builds the tree whose handlers write to it. The last test joins both halves by reading a
// JSON click and dispatching it to that tree. Handlers hold a pointer to their Trace, so each test
// declares the Trace before the renderer.
struct Trace {
    std::vector<std::string> calls;
    // The handler captures this, so the Trace must stay at its address while the tree can run
    // handlers; a copied Trace would not receive the calls.
    EventHandler record(std::string who, bool stop = false, bool prevent = false) {
        return [this, who, stop, prevent](Event& e) {
            // Recorded before the flags act, so a handler that stops the event still appears in
            // calls.
            calls.push_back(who);
            if (stop) e.stop_propagation();
            if (prevent) e.prevent_default();
        };
    }
};

// The label has no handler of its own, the leaf has two for click, and only the outer element
// listens for mouseenter. The tests rely on each of these.
VNode nested(Trace& t, bool stop_in_middle, bool prevent_in_leaf) {
    return el("div")
        .attr("id", "outer")
        .on("click", t.record("outer"))
        .on("mouseenter", t.record("outer enter"))
        .child(el("section")
                   .attr("id", "middle")
                   .on("click", t.record("middle", stop_in_middle))
                   .child(el("button")
                              .attr("id", "leaf")
                              .on("click", t.record("leaf", false, prevent_in_leaf))
                              .on("click", t.record("leaf 2"))
                              .child(el("span").attr("id", "label").text("go"))))
        .build();
}

}  // namespace

TEST(Events, ClickBubblesFromTheTargetUntilStopped) {
    Trace t;
    TestRenderer r(nested(t, false, false));
    // The result tells whether a handler prevented the default; none does here, so it is false
    // although four handlers ran.
    EXPECT_FALSE(r.click("#label"));
    EXPECT_EQ(t.calls, (std::vector<std::string>{"leaf", "leaf 2", "middle", "outer"}));

    Trace stopped;
    TestRenderer s(nested(stopped, true, true));
    EXPECT_TRUE(s.click("#leaf")) << "the leaf prevents the default";
    // Stopping in the middle drops only "outer", and the leaf's prevented default still holds
    // after the later handlers ran.
    EXPECT_EQ(stopped.calls, (std::vector<std::string>{"leaf", "leaf 2", "middle"}));
}

TEST(Events, NonBubblingEventsRunOnlyTheTargetsHandlers) {
    Trace t;
    TestRenderer r(nested(t, false, false));
    r.dispatch("#outer", "mouseenter");
    Event e("mouseenter", MouseData{}, false);
    // The leaf has no mouseenter handler and the event does not bubble, so the outer one must not
    // run again: calls keeps the single entry from the dispatch above.
    r.runtime().handle_event("mouseenter", e, r.id_of("#leaf"));
    EXPECT_EQ(t.calls, (std::vector<std::string>{"outer enter"}));
}

TEST(Events, UnknownOrRemovedIdsRunNothing) {
    Trace t;
    TestRenderer r(nested(t, false, false));
    // Taken while the leaf is still mounted, because the next root has no such element to look up.
    std::uint32_t leaf = r.id_of("#leaf");
    Event e("click", MouseData{}, true);
    EXPECT_FALSE(r.runtime().handle_event("click", e, 9999));
    r.runtime().set_root(el("div").attr("id", "outer").build());
    r.render();
    EXPECT_FALSE(r.runtime().handle_event("click", e, leaf));
    // False alone proves little, since these handlers never prevent the default and would give
    // false after running too. The empty list shows that none ran.
    EXPECT_TRUE(t.calls.empty());
}

TEST(Events, HandlersSeeTheNewestClosureAfterARender) {
    std::string seen;
    auto tree = [&](std::string label) {
        // The label is copied into each closure while seen is shared, so the text in seen tells
        // which render's closure ran.
        return el("button").on("click", [&seen, label](Event&) { seen = label; }).build();
    };
    TestRenderer r(tree("first"));
    r.runtime().set_root(tree("second"));
    EXPECT_TRUE(r.render().size() == 1) << "a new closure for the same listener sends nothing";
    r.click("button");
    EXPECT_EQ(seen, "second");
}

TEST(Events, KeyedRowsInTheSameOrderRunTheNewestClosures) {
    std::string seen;
    auto rows = [&](std::string render) {
        ElementBuilder list = el("ul");
        // Both renders give the same keys in the same order, so only the closures differ between
        // them.
        for (std::string key : {"a", "b", "c"})
            list.child(el("li").key(key).attr("id", key).on("click", [&seen, render, key](Event&) {
                seen = render + " " + key;
            }));
        return list.build();
    };
    TestRenderer r(rows("first"));
    r.runtime().set_root(rows("second"));
    EXPECT_TRUE(r.render().size() == 1) << "new closures for the same listeners send nothing";
    r.click("#b");
    // Checks two things at once: "first b" would mean a stale closure, "second a" the wrong row.
    EXPECT_EQ(seen, "second b");
}

TEST(PageEvents, ReadsEachKindsRecord) {
    auto scroll = read_page_event(
        R"({"name":"scroll","element":3,"bubbles":false,"data":{"scroll_top":10,"scroll_left":0,"scroll_width":800,"scroll_height":2000,"client_width":800,"client_height":600}})");
    ASSERT_TRUE(scroll.has_value()) << scroll.error();
    EXPECT_EQ(scroll->element, 3u);
    // The pointer form of any_cast gives null for another type, so a wrong record fails the
    // assertion below instead of throwing.
    const auto* s = std::any_cast<ScrollData>(&scroll->data);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->scroll_top, 10);
    EXPECT_EQ(s->scroll_height, 2000);
    EXPECT_EQ(s->client_height, 600);

    auto mounted = read_page_event(R"({"name":"mounted","element":12,"bubbles":false,"data":null})");
    ASSERT_TRUE(mounted.has_value());
    // The data is null here; the id 12 comes from the event's element member.
    EXPECT_EQ(std::any_cast<MountedData>(mounted->data).id, 12u);

    // Unknown members are ignored, both inside the data and beside it.
    auto focus = read_page_event(R"({"name":"focus","element":1,"bubbles":false,"data":{"extra":[1,2]},"more":1})");
    ASSERT_TRUE(focus.has_value());
    EXPECT_NE(std::any_cast<FocusData>(&focus->data), nullptr);

    auto load = read_page_event(R"({"name":"load","element":1,"bubbles":false,"data":{}})");
    ASSERT_TRUE(load.has_value());
    EXPECT_FALSE(std::any_cast<ImageData>(load->data).load_error);

    auto wheel = read_page_event(
        R"({"name":"wheel","element":2,"bubbles":true,"data":{"client_x":5,"shift_key":true,"button":2,"delta_y":-3.5,"delta_mode":1}})");
    ASSERT_TRUE(wheel.has_value());
    const auto& w = std::any_cast<const WheelData&>(wheel->data);
    EXPECT_EQ(w.client_x, 5);
    EXPECT_EQ(w.delta_y, -3.5);
    EXPECT_EQ(w.delta_mode, 1);
    // Button 2 reads as secondary, and button 0 in the click below as primary.
    EXPECT_EQ(w.trigger_button(), MouseButton::secondary);
    EXPECT_TRUE(w.modifiers().shift);

    // A click may carry form members as well; the record is still MouseData.
    auto click = read_page_event(
        R"({"name":"click","element":4,"bubbles":true,"data":{"button":0,"value":"on","values":[{"key":"name","text":"x"}],"valid":true}})");
    ASSERT_TRUE(click.has_value());
    EXPECT_EQ(std::any_cast<MouseData>(click->data).trigger_button(), MouseButton::primary);

    auto form = read_page_event(
        R"({"name":"input","element":4,"bubbles":true,"data":{"value":"0.5","values":[{"key":"f","file":{"path":"a.wav","size":10,"last_modified":1,"content_type":"audio/wav"}}]}})");
    ASSERT_TRUE(form.has_value());
    const auto& f = std::any_cast<const FormData&>(form->data);
    EXPECT_EQ(f.value, "0.5");
    // A missing valid member stays empty rather than becoming false.
    EXPECT_FALSE(f.valid.has_value());
    ASSERT_EQ(f.values.size(), 1u);
    EXPECT_EQ(std::get<FormFile>(f.values[0].value).path, "a.wav");

    auto resize =
        read_page_event(R"({"name":"resize","element":4,"bubbles":false,"data":{"border_box_size":[100,20]}})");
    ASSERT_TRUE(resize.has_value());
    const auto& rs = std::any_cast<const ResizeData&>(resize->data);
    EXPECT_EQ(rs.border_box_size, (std::pair<double, double>{100, 20}));
    EXPECT_FALSE(rs.content_box_size.has_value());
}

TEST(PageEvents, RejectsWhatIsNotAPageEvent) {
    struct Case {
        const char* json;
        const char* error_start;
    };
    // The element must be written as a plain integer: 1e2 equals 100 and is still refused. Leaving
    // data out is an error too, although a mounted event may give it as null.
    const std::vector<Case> cases{
        {R"({"name":"transitionstart","element":1,"bubbles":true,"data":{}})", "Unknown event type: transitionstart"},
        {R"({"name":"click","element":-1,"bubbles":true,"data":{}})", "invalid type for \"element\""},
        {R"({"name":"click","element":1.5,"bubbles":true,"data":{}})", "invalid type for \"element\""},
        {R"({"name":"click","element":1e2,"bubbles":true,"data":{}})", "invalid type for \"element\""},
        {R"({"name":"click","element":1,"bubbles":true})", "missing field `data`"},
        {R"({"name":"click","element":1,"bubbles":true,"data":{"client_x":"far"}})",
         "Failed to deserialize event data for event click:  invalid type for \"client_x\"\n'{\n    \"client_x\": "
         "\"far\"\n}'"},
        {R"({"name":"keydown","element":1,"bubbles":true,"data":[]})",
         "Failed to deserialize event data for event keydown"},
        {R"({"name":"click")", "page event is not valid JSON"},
    };
    for (const Case& c : cases) {
        auto r = read_page_event(c.json);
        ASSERT_FALSE(r.has_value()) << c.json;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix; without a match the result is npos, not 0.
        EXPECT_EQ(r.error().rfind(c.error_start, 0), 0u) << r.error();
    }
}

TEST(PageEvents, DispatchRunsTheHandlersAndAnswersPreventDefault) {
    Trace t;
    TestRenderer r(nested(t, false, true));
    // The id is spliced between two raw strings because the renderer assigns it at run time.
    auto click = read_page_event(R"({"name":"click","element":)" + std::to_string(r.id_of("#label")) +
                                 R"(,"bubbles":true,"data":{"button":0}})");
    ASSERT_TRUE(click.has_value());
    EXPECT_TRUE(dispatch_page_event(r.runtime(), *click));
    EXPECT_EQ(t.calls, (std::vector<std::string>{"leaf", "leaf 2", "middle", "outer"}));
    // 4294967296 is 2^32, one past the 32-bit range. Reading accepts it, but dispatch must answer
    // false; cut to 32 bits it would become element 0.
    auto far = read_page_event(R"({"name":"click","element":4294967296,"bubbles":true,"data":{}})");
    ASSERT_TRUE(far.has_value());
    EXPECT_FALSE(dispatch_page_event(r.runtime(), *far));
}
