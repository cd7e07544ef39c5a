#include "reactive/virtual_dom.hpp"

#include <algorithm>

#include "differ.hpp"
#include "reactive/effect.hpp"

namespace reactive {

MountedNode::MountedNode() = default;
MountedNode::~MountedNode() = default;

std::uint32_t MountedNode::page_id() const {
    const MountedNode* n = this;
    while (n->kind == Kind::component) n = n->children.front().get();
    return n->id;
}

VirtualDom::VirtualDom(runtime::UiExecutor& executor, VNode root)
    : executor_(executor), root_scope_(executor), pending_root_(std::move(root)) {
    root_scope_.set_dirty_handler([this](Scope& scope) { on_scope_dirty(scope); });
}

void VirtualDom::on_scope_dirty(Scope& scope) {
    auto it = instances_.find(&scope);
    if (it != instances_.end()) mark_dirty(*it->second);
}

bool VirtualDom::run_ready_work() {
    executor_.run_ready();
    // Queued effects run at the end of the next render, so they see its newest bodies.
    return has_dirty() || effects_pending();
}

VirtualDom::~VirtualDom() {
    if (root_) {
        NullEditWriter none;
        Differ(*this, none).unmount(*root_);
    }
}

std::uint32_t VirtualDom::rebuild(EditWriter& writer) {
    if (root_) {
        NullEditWriter none;
        Differ(*this, none).unmount(*root_);
        root_.reset();
    }
    dirty_.clear();
    root_changed_ = false;
    root_ = Differ(*this, writer).create(pending_root_, nullptr, 0);
    // Effects run after the render that reached them, never inside it.
    flush_effects();
    return 1;
}

void VirtualDom::rebuild_into_root(EditWriter& writer) { writer.append_children(0, rebuild(writer)); }

void VirtualDom::set_root(VNode root) {
    pending_root_ = std::move(root);
    root_changed_ = true;
}

void VirtualDom::mark_dirty(ComponentInstance& instance) {
    if (instance.dirty) return;
    instance.dirty = true;
    dirty_.push_back(&instance);
    if (on_dirty_) on_dirty_();
}

void VirtualDom::mark_root_dirty() {
    if (root_ && root_->instance) mark_dirty(*root_->instance);
}

void VirtualDom::render_immediate(EditWriter& writer) {
    if (!root_) return;
    Differ differ(*this, writer);
    if (root_changed_) {
        root_changed_ = false;
        differ.diff(root_, pending_root_, 0);
    }
    // Parents first: a parent's render may re-render (and clean) a dirty child on the way.
    while (!dirty_.empty()) {
        auto shallowest = std::min_element(
            dirty_.begin(), dirty_.end(),
            [](const ComponentInstance* a, const ComponentInstance* b) { return a->depth < b->depth; });
        ComponentInstance* instance = *shallowest;
        dirty_.erase(shallowest);
        if (!instance->dirty) continue;
        differ.rerender(*instance->node);
        // Effects queued by this render (or by the writes of earlier effects) run before the next
        // dirty component renders, so what they write is seen in this same pass.
        flush_effects();
    }
    flush_effects();
}

bool VirtualDom::root_shows_placeholder() const {
    if (!root_) return false;
    const MountedNode* n = root_.get();
    while (n->kind == MountedNode::Kind::component) n = n->children.front().get();
    return n->kind == MountedNode::Kind::placeholder && n->id != 0;
}

const MountedNode* VirtualDom::find(std::uint32_t id) const {
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
}

bool VirtualDom::handle_event(std::string_view name, Event& event, std::uint32_t element_id) {
    const MountedNode* node = find(element_id);
    // Collect the path first: a handler may change what is mounted only through state, which
    // re-renders later, but the handlers taken here stay valid whatever happens.
    struct Step {
        bool target;
        Scope* scope;  // the component that rendered the element: what handlers spawn belongs there
        std::vector<EventHandler> handlers;
    };
    auto owner = [this](const MountedNode* n) {
        for (; n != nullptr; n = n->parent)
            if (n->instance) return n->instance->scope;
        return &root_scope_;
    };
    std::vector<Step> path;
    for (const MountedNode* n = node; n != nullptr; n = n->parent) {
        if (n->kind != MountedNode::Kind::element) continue;
        Step step{n == node, nullptr, {}};
        for (const Listener& l : n->listeners)
            if (l.name == name) step.handlers.push_back(l.handler);
        if (step.handlers.empty()) continue;
        step.scope = owner(n);
        path.push_back(std::move(step));
    }
    bool ran = false;
    for (Step& step : path) {
        // The target's own handlers always run; an ancestor's only while the event propagates
        // (an event that does not bubble starts out not propagating).
        if (!step.target && !event.propagates()) break;
        for (EventHandler& h : step.handlers) {
            step.scope->enter([&] { h(event); });
            ran = true;
        }
    }
    return ran;
}

}  // namespace reactive
