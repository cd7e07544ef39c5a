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
#include "reactive/scope.hpp"
#include "runtime/executor.hpp"

namespace reactive {

class VirtualDom;

// Per component instance state kept by the runtime while the component is mounted. Its scope
// holds the hooks, contexts and tasks; a read during its render subscribes it, and a change
// marks it dirty.
struct ComponentInstance {
    MountedNode* node = nullptr;
    Scope* scope = nullptr;
    std::uint32_t depth = 0;  // number of component ancestors
    bool dirty = false;
};

class VirtualDom {
public:
    // `root` is usually component(app, props): one node, which the shell appends to element 0.
    // Tasks of the window's components run on `executor`.
    VirtualDom(runtime::UiExecutor& executor, VNode root);
    ~VirtualDom();
    VirtualDom(const VirtualDom&) = delete;
    VirtualDom& operator=(const VirtualDom&) = delete;

    runtime::UiExecutor& executor() noexcept { return executor_; }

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
    // Called whenever a component becomes dirty (the shell schedules a render from it).
    void set_dirty_callback(std::function<void()> callback) { on_dirty_ = std::move(callback); }
    // Runs the window's ready tasks; true when a render is due (a dirty component or a queued
    // effect, which runs at the end of the next render).
    bool run_ready_work();

    // The window's root scope: contexts provided here reach every component.
    Scope& root_scope() { return root_scope_; }
    template <class T>
    T& provide_root_context(T value) {
        return root_scope_.provide_context<T>(std::move(value));
    }
    // Runs `f` inside the root component's scope (or the window's root scope before the first
    // render), outside any render: native callbacks use it so that what they spawn belongs there.
    template <class F>
    decltype(auto) in_root_scope(F&& f) {
        Scope* s = root_ && root_->instance ? root_->instance->scope : &root_scope_;
        return s->enter(std::forward<F>(f));
    }
    // True while a component of this window renders.
    bool rendering() const { return rendering_; }

    // Replaces the root tree; the next render_immediate diffs it against the mounted one.
    void set_root(VNode root);

    // Runs the handlers of `name` for the element `element_id` and its ancestors while the event
    // propagates. Unknown ids run nothing. Returns whether some handler ran.
    bool handle_event(std::string_view name, Event& event, std::uint32_t element_id);

    const MountedNode* find(std::uint32_t id) const;
    // Whether the root's last output is exactly one placeholder with a page id (the shell checks
    // this while a window recovers).
    bool root_shows_placeholder() const;
    const MountedNode* root() const { return root_.get(); }

private:
    friend class Differ;
    std::uint32_t next_id() { return ++last_id_; }

    void on_scope_dirty(Scope& scope);

    runtime::UiExecutor& executor_;
    Scope root_scope_;
    std::unordered_map<const Scope*, ComponentInstance*> instances_;
    std::function<void()> on_dirty_;
    bool rendering_ = false;
    VNode pending_root_;
    bool root_changed_ = false;
    std::unique_ptr<MountedNode> root_;
    std::unordered_map<std::uint32_t, MountedNode*> by_id_;
    std::vector<ComponentInstance*> dirty_;
    // Ids are never reused, so an event for a node that has gone cannot reach its successor.
    std::uint32_t last_id_ = 0;
};

}  // namespace reactive
