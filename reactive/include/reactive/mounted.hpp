#pragma once
// The runtime's copy of what the page shows: the last rendered tree with the page's node ids.
// Diffing compares a fresh render with this tree, updates it in place and writes the edits.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reactive/component.hpp"
#include "reactive/element.hpp"

namespace reactive {

struct ComponentInstance;

struct MountedNode {
    enum class Kind : std::uint8_t { element, text, placeholder, component };

    Kind kind = Kind::placeholder;
    std::uint32_t id = 0;  // the page node's id; a component has none of its own
    std::optional<std::string> key;
    MountedNode* parent = nullptr;
    // Set when this node came from a shared tree: the same tree next time needs no diff.
    std::shared_ptr<const VNode> shared;

    std::string tag;  // element
    std::string ns;
    std::vector<Attribute> attributes;
    std::vector<Listener> listeners;
    // An element's children, or a component's single rendered node.
    std::vector<std::unique_ptr<MountedNode>> children;
    // An element's keyed children taken out of the page but kept for their key to come back,
    // oldest first, at most `keep_removed` of them.
    std::vector<std::unique_ptr<MountedNode>> kept;
    std::uint32_t keep_removed = 0;

    std::string text;  // text node

    std::shared_ptr<ComponentNode> component;  // latest props
    std::unique_ptr<ComponentInstance> instance;

    MountedNode();
    ~MountedNode();
    MountedNode(const MountedNode&) = delete;
    MountedNode& operator=(const MountedNode&) = delete;

    // The id of the page node that stands for this node (a component's rendered node).
    std::uint32_t page_id() const;
};

}  // namespace reactive
