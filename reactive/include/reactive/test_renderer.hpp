#pragma once
// Renders a component tree into a TestDom and dispatches page events into its runtime, as the
// shell and the page do for a real window. Components are tested with it:
//
//   TestRenderer r(component(default_button, ButtonProps{...}));
//   r.click("button");
//   EXPECT_EQ(r.html(), "<button class=...>...</button>");
#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reactive/mounted_element.hpp"
#include "reactive/signal.hpp"
#include "reactive/test_dom.hpp"
#include "reactive/virtual_dom.hpp"
#include "runtime/clock.hpp"
#include "runtime/executor.hpp"

namespace reactive {

// What the page answers in tests: element geometry by node id, and the scripts evaluated.
struct TestPageState {
    std::unordered_map<std::uint32_t, ClientRect> rects;
    std::unordered_map<std::uint32_t, std::pair<double, double>> scroll_offsets;
    std::unordered_map<std::uint32_t, std::pair<double, double>> scroll_sizes;
    std::optional<std::uint32_t> focused;
    std::vector<std::string> scripts;    // every evaluated script, in order
    std::string script_result = "null";  // what join() of every evaluation returns
    std::string title;
    // What page_generation() answers; writing it re-renders the components that read it, as a
    // rebuilt page does.
    Signal<std::uint32_t> page_generation{0u};
};

class TestRenderer {
public:
    // `prepare` runs before the first render (to provide root contexts).
    explicit TestRenderer(VNode root, const std::function<void(VirtualDom&)>& prepare = {});

    // Runs ready tasks and effects, renders what is dirty and applies the batch; returns it.
    std::vector<std::uint8_t> render();
    // Moves the virtual clock (timers fire in order), then renders.
    void advance(runtime::Duration d);
    std::string html() const { return dom_.html(); }
    // The outer HTML of the first element matching a simple selector; empty when none does.
    std::string html_of(std::string_view selector) const {
        const TestDom::Node* n = dom_.query(selector);
        return n ? dom_.outer_html(*n) : std::string();
    }
    // Every batch so far, the first one included, in order.
    const std::vector<std::vector<std::uint8_t>>& batches() const { return batches_; }

    // Dispatches an event as the page would: to the element's handlers and up through its
    // ancestors for a bubbling event. Nothing is sent when no element on the way listens, as the
    // page only reports events it has a listener for. Returns whether the default was prevented.
    bool dispatch(std::uint32_t element_id, std::string_view name, std::any data = {});
    bool dispatch(std::string_view selector, std::string_view name, std::any data = {});
    bool click(std::string_view selector);

    // The id of the first element matching a simple selector (see TestDom::query); 0 when none.
    std::uint32_t id_of(std::string_view selector) const;

    // The page's answers to element queries and evaluations (a DocumentHandle root context).
    TestPageState& page() { return *page_; }
    void set_client_rect(std::string_view selector, ClientRect rect) { page_->rects[id_of(selector)] = rect; }

    VirtualDom& runtime() { return vdom_; }
    runtime::UiExecutor& executor() { return executor_; }
    TestDom& dom() { return dom_; }

private:
    void apply(std::vector<std::uint8_t> batch);
    runtime::ManualClock clock_;
    runtime::UiExecutor executor_{clock_};
    VirtualDom vdom_;
    TestDom dom_;
    std::shared_ptr<TestPageState> page_ = std::make_shared<TestPageState>();
    std::vector<std::vector<std::uint8_t>> batches_;
};

}  // namespace reactive
