#pragma once
// One window's runtime: the mounted tree, its ids, dirty components, and the event path.
//
// The first render (rebuild) writes the whole tree; later renders (render_immediate) re-run only
// the components marked dirty, parents before children, and write the differences. Handlers
// run through handle_event: from the target element up through its ancestors while the event
// propagates.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reactive/edits.hpp"
#include "reactive/event.hpp"
#include "reactive/mounted.hpp"

namespace reactive {

class VirtualDom;

// Per component instance state kept by the runtime while the component is mounted.
struct ComponentInstance {
  VirtualDom* dom = nullptr;
  MountedNode* node = nullptr;
  std::uint32_t depth = 0;  // number of component ancestors
  bool dirty = false;
  // Released (in reverse order) when the component leaves the tree.
  std::vector<std::function<void()>> on_unmount;
};

class VirtualDom {
 public:
  // `root` is usually component(app, props): one node, which the shell appends to element 0.
  explicit VirtualDom(VNode root);
  ~VirtualDom();
  VirtualDom(const VirtualDom&) = delete;
  VirtualDom& operator=(const VirtualDom&) = delete;

  // First full render. Leaves the top-level nodes on the page's stack and returns their number.
  std::uint32_t rebuild(EditWriter& writer);
  // rebuild followed by appending the top-level nodes to the root element (id 0).
  void rebuild_into_root(EditWriter& writer);

  // Re-renders the dirty components and writes the differences.
  void render_immediate(EditWriter& writer);
  bool has_dirty() const { return !dirty_.empty(); }
  void mark_dirty(ComponentInstance& instance);
  // Marks the root's component (or, for a plain tree, nothing to re-run) dirty.
  void mark_root_dirty();

  // Replaces the root tree; the next render_immediate diffs it against the mounted one.
  void set_root(VNode root);

  // Runs the handlers of `name` for the element `element_id` and its ancestors while the event
  // propagates. Unknown ids run nothing. Returns whether some handler ran.
  bool handle_event(std::string_view name, Event& event, std::uint32_t element_id);

  const MountedNode* find(std::uint32_t id) const;
  const MountedNode* root() const { return root_.get(); }

 private:
  friend class Differ;
  std::uint32_t next_id() { return ++last_id_; }

  VNode pending_root_;
  bool root_changed_ = false;
  std::unique_ptr<MountedNode> root_;
  std::unordered_map<std::uint32_t, MountedNode*> by_id_;
  std::vector<ComponentInstance*> dirty_;
  // Ids are never reused, so an event for a node that has gone cannot reach its successor.
  std::uint32_t last_id_ = 0;
};

}  // namespace reactive
