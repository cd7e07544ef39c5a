#include "reactive/test_renderer.hpp"

#include <stdexcept>

#include "reactive/event_data.hpp"
#include "reactive/event_kind.hpp"
#include "runtime/testing.hpp"

namespace reactive {

TestRenderer::TestRenderer(VNode root, const std::function<void(VirtualDom&)>& prepare)
    : vdom_(executor_, std::move(root)) {
  if (prepare) prepare(vdom_);
  EditBatchWriter writer;
  vdom_.rebuild_into_root(writer);
  apply(writer.take());
}

void TestRenderer::apply(std::vector<std::uint8_t> batch) {
  auto applied = dom_.apply(batch);
  if (!applied) throw std::runtime_error("edit batch did not apply: " + applied.error());
  batches_.push_back(std::move(batch));
}

std::vector<std::uint8_t> TestRenderer::render() {
  vdom_.run_ready_work();
  EditBatchWriter writer;
  vdom_.render_immediate(writer);
  std::vector<std::uint8_t> batch = writer.take();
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
  for (const TestDom::Node* n = dom_.node(element_id); n != nullptr && !listened; n = bubbles ? n->parent : nullptr) {
    for (const auto& l : n->listeners) listened = listened || l.first == name;
  }
  if (!listened) return false;
  if (!data.has_value()) data = default_event_data(name);
  Event event{std::string(name), std::move(data), bubbles};
  vdom_.handle_event(name, event, element_id);
  return event.default_prevented();
}

bool TestRenderer::dispatch(std::string_view selector, std::string_view name, std::any data) {
  std::uint32_t id = id_of(selector);
  if (id == 0) throw std::runtime_error("no element matches " + std::string(selector));
  return dispatch(id, name, std::move(data));
}

bool TestRenderer::click(std::string_view selector) { return dispatch(selector, "click"); }

std::uint32_t TestRenderer::id_of(std::string_view selector) const {
  const TestDom::Node* n = dom_.query(selector);
  return n ? n->id : 0;
}

}  // namespace reactive
