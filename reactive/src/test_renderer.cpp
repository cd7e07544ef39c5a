/*
 * Drives a VirtualDom without a browser. Edits flow one way: the constructor and render() have the
 * VirtualDom write a batch, and apply() plays it into the in-memory dom_ and keeps it in batches_.
 * Events flow the other way: dispatch() checks the dom_ for a listener and then hands the event to
 * the VirtualDom, whose handlers may change state that shows up only after the next render() or
 * advance(). The mounted elements and the document handed to components share one page state, so a
 * test can set up measurements there and look at scripts, title and focus afterwards.
 */
#include "reactive/test_renderer.hpp"

#include <stdexcept>

#include "reactive/event_data.hpp"
#include "reactive/event_kind.hpp"
#include "runtime/testing.hpp"

namespace reactive {
namespace {

OperationFailed failed_to_query() { return {"Failed to query the element", "FailedToQuery"}; }

class TestMountedElement final : public MountedElement {
public:
    TestMountedElement(std::shared_ptr<TestPageState> page, std::uint32_t id) : page_(std::move(page)), id_(id) {}
    std::uint32_t id() const override { return id_; }
    std::any as_any() override { return this; }
    // The three measurements exist only for ids that have an entry in the page state; for an id
    // without one, the query fails instead of giving zeros. scroll() creates the offset entry, so
    // an offset can be read back after it.
    ElementResult<std::pair<double, double>> scroll_offset() override { co_return lookup(page_->scroll_offsets); }
    ElementResult<std::pair<double, double>> scroll_size() override { co_return lookup(page_->scroll_sizes); }
    ElementResult<ClientRect> client_rect() override { co_return lookup(page_->rects); }
    ElementResult<void> scroll_into_view(ScrollIntoViewOptions) override {
        co_return core::expected<void, OperationFailed>{};
    }
    ElementResult<void> scroll(double x, double y, ScrollBehavior) override {
        page_->scroll_offsets[id_] = {x, y};
        co_return core::expected<void, OperationFailed>{};
    }
    ElementResult<void> set_focus(bool focus) override {
        if (focus)
            page_->focused = id_;
        else if (page_->focused == id_)
            page_->focused.reset();
        co_return core::expected<void, OperationFailed>{};
    }

private:
    template <class Map>
    core::expected<typename Map::mapped_type, OperationFailed> lookup(const Map& map) const {
        auto it = map.find(id_);
        if (it == map.end()) return core::unexpected(failed_to_query());
        return it->second;
    }
    std::shared_ptr<TestPageState> page_;
    std::uint32_t id_;
};

class TestEvaluator final : public Evaluator {
public:
    explicit TestEvaluator(std::string result) : result_(std::move(result)) {}
    core::expected<void, EvalError> send(std::string) override { return {}; }
    runtime::Task<core::expected<std::string, EvalError>> recv() override {
        co_return core::unexpected(EvalError{EvalError::Kind::recv, "Receive channel closed"});
    }
    runtime::Task<core::expected<std::string, EvalError>> join() override {
        // The result can be joined once; a second join on the same evaluator fails as cancelled.
        if (joined_) co_return core::unexpected(EvalError{EvalError::Kind::recv, "oneshot canceled"});
        joined_ = true;
        co_return result_;
    }

private:
    std::string result_;
    bool joined_ = false;
};

class TestDocument final : public Document {
public:
    explicit TestDocument(std::shared_ptr<TestPageState> page) : page_(std::move(page)) {}
    std::shared_ptr<Evaluator> eval(std::string script) override {
        // The script is recorded by the call itself, whether or not the evaluator is ever joined.
        // The evaluator gets the script result as it stands now, so a test has to set it before
        // the component evaluates.
        page_->scripts.push_back(std::move(script));
        return std::make_shared<TestEvaluator>(page_->script_result);
    }
    void set_title(std::string title) override { page_->title = std::move(title); }
    std::uint32_t page_generation() override { return page_->page_generation.read(); }

private:
    std::shared_ptr<TestPageState> page_;
};

}  // namespace

TestRenderer::TestRenderer(VNode root, const std::function<void(VirtualDom&)>& prepare)
    : vdom_(executor_, std::move(root)) {
    // The document has to be in the root context before the first rebuild, because components may
    // look it up while they first render. prepare runs before it for the same reason, and may be
    // empty.
    vdom_.provide_root_context(DocumentHandle(std::make_shared<TestDocument>(page_)));
    if (prepare) prepare(vdom_);
    EditBatchWriter writer;
    vdom_.rebuild_into_root(writer);
    apply(writer.take());
}

void TestRenderer::apply(std::vector<std::uint8_t> batch) {
    auto applied = dom_.apply(batch);
    if (!applied) throw std::runtime_error("edit batch did not apply: " + applied.error());
    // Like the page: once the nodes are in the document, each new "mounted" listener hears of it.
    std::vector<std::uint32_t> mounted;
    if (auto edits = decode_edit_batch(batch))
        for (const Edit& e : *edits)
            if (e.op == EditOp::new_event_listener && e.name == "mounted") mounted.push_back(e.id);
    batches_.push_back(std::move(batch));
    // Dispatching waits until the batch is applied and stored, since a listener looks its node up
    // in the dom_.
    for (std::uint32_t id : mounted) {
        const TestDom::Node* n = dom_.node(id);
        while (n && n != &dom_.root()) n = n->parent;
        if (n) dispatch(id, "mounted", MountedData{std::make_shared<TestMountedElement>(page_, id), id});
    }
}

std::vector<std::uint8_t> TestRenderer::render() {
    vdom_.run_ready_work();
    EditBatchWriter writer;
    vdom_.render_immediate(writer);
    std::vector<std::uint8_t> batch = writer.take();
    // A batch of at most one byte is returned to the caller but neither applied nor added to
    // batches_.
    if (batch.size() > 1) apply(batch);
    return batch;
}

void TestRenderer::advance(runtime::Duration d) {
    runtime::testing::advance(executor_, clock_, d);
    render();
}

bool TestRenderer::dispatch(std::uint32_t element_id, std::string_view name, std::any data) {
    bool bubbles = event_bubbles(name);
    bool listened = false;
    // Stops at the first node that listens. For an event that does not bubble, the loop ends after
    // the target itself, so a listener on a parent does not count.
    for (const TestDom::Node* n = dom_.node(element_id); n != nullptr && !listened; n = bubbles ? n->parent : nullptr) {
        for (const auto& l : n->listeners) listened = listened || l.first == name;
    }
    // False therefore means either that nobody listened or that the handlers left the default
    // action alone.
    if (!listened) return false;
    if (!data.has_value()) data = default_event_data(name);
    Event event{std::string(name), std::move(data), bubbles};
    vdom_.handle_event(name, event, element_id);
    return event.default_prevented();
}

bool TestRenderer::dispatch(std::string_view selector, std::string_view name, std::any data) {
    std::uint32_t id = id_of(selector);
    // Id 0 is how id_of() says that nothing matched.
    if (id == 0) throw std::runtime_error("no element matches " + std::string(selector));
    return dispatch(id, name, std::move(data));
}

bool TestRenderer::click(std::string_view selector) { return dispatch(selector, "click"); }

std::uint32_t TestRenderer::id_of(std::string_view selector) const {
    const TestDom::Node* n = dom_.query(selector);
    return n ? n->id : 0;
}

}  // namespace reactive
