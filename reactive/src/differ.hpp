#pragma once
// Compares a fresh render with the mounted tree, updates the tree and writes the edits.
#include "reactive/virtual_dom.hpp"

namespace reactive {

class Differ {
public:
    Differ(VirtualDom& dom, EditWriter& writer) : dom_(dom), w_(writer), scope_(&dom.root_scope_) {}

    // Mounts `node` under `parent`; leaves exactly one new page node on the stack.
    std::unique_ptr<MountedNode> create(const VNode& node, MountedNode* parent, std::uint32_t depth);
    // Brings `old` up to `node`. May replace `old` in its owner's slot.
    void diff(std::unique_ptr<MountedNode>& old, const VNode& node, std::uint32_t depth);
    // diff for a node whose key is known to match.
    void diff_same_key(std::unique_ptr<MountedNode>& old, const VNode& node, std::uint32_t depth);
    // Re-runs a component and diffs its output into its rendered node.
    void rerender(MountedNode& component_node);
    // Drops a node and everything below it from the runtime (the page is told separately, but
    // for the children it kept out of the page, which are dropped there here).
    void unmount(MountedNode& node);

private:
    void fill_element(MountedNode& m, const ElementNode& e, std::uint32_t depth);
    void fill_component(MountedNode& m, const std::shared_ptr<ComponentNode>& c, std::uint32_t depth);
    VNode render(MountedNode& component_node);
    void diff_attributes(MountedNode& m, const ElementNode& e);
    void update_attribute(MountedNode& m, Attribute& a, const Attribute& b);
    void diff_renamed_attributes(MountedNode& m, const ElementNode& e);
    void diff_listeners(MountedNode& m, const ElementNode& e);
    void diff_renamed_listeners(MountedNode& m, const ElementNode& e);
    void diff_children(MountedNode& m, const std::vector<VNode>& children, std::uint32_t depth);
    void diff_keyed(MountedNode& m, const std::vector<VNode>& children, std::uint32_t depth);
    void drop_oldest_kept(MountedNode& m);
    void diff_content(std::unique_ptr<MountedNode>& old, const VNode& node, std::uint32_t depth);
    void replace(std::unique_ptr<MountedNode>& old, const VNode& node, std::uint32_t depth);

    VirtualDom& dom_;
    EditWriter& w_;
    Scope* scope_;  // the scope new components become children of
};

}  // namespace reactive
