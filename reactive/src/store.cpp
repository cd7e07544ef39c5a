/*
 * Tracks which observers read which paths of a store and wakes them when a path is written. Paths
 * form a tree with one source per node: a read subscribes at its last node only, while a write
 * tells the nodes from the root down to the path and everything below it. During a batch the nodes
 * are held and told together at its end.
 */
#include "reactive/store.hpp"

#include <algorithm>

namespace reactive {

void PathSubscriptions::track(const Path& path) {
    if (!current_observer()) return;
    Node* node = &root_;
    for (std::uint32_t segment : path) {
        auto& child = node->children[segment];
        if (!child) child = std::make_unique<Node>();
        node = child.get();
    }
    node->source.track();
}

void PathSubscriptions::notify(const Path& path) {
    ++writes_;
    recent_.push_back(path);
    if (recent_.size() > remembered_writes) recent_.pop_front();
    // Collect first: notifying may run memo computations that subscribe new paths.
    std::vector<Node*> targets{&root_};
    Node* node = &root_;
    for (std::uint32_t segment : path) {
        auto it = node->children.find(segment);
        if (it == node->children.end()) {
            node = nullptr;
            break;
        }
        node = it->second.get();
        targets.push_back(node);
    }
    if (node)
        for (auto& [segment, child] : node->children) collect_below(*child, targets);
    if (batch_depth_ == 0) {
        tell(targets);
        return;
    }
    for (Node* target : targets) {
        if (target->held) continue;
        // Lets a node into held_ once, however many writes of the batch reach it.
        target->held = true;
        held_.push_back(target);
    }
}

void PathSubscriptions::end_batch() {
    if (--batch_depth_ > 0) return;
    const std::vector<Node*> targets = std::move(held_);
    held_.clear();
    // Without this reset, later batches would skip these nodes.
    for (Node* target : targets) target->held = false;
    tell(targets);
}

void PathSubscriptions::tell(const std::vector<Node*>& targets) {
    std::vector<Source*> sources;
    sources.reserve(targets.size());
    for (Node* target : targets) sources.push_back(&target->source);
    notify_once(sources);
}

std::optional<std::vector<Path>> PathSubscriptions::writes_since(std::uint64_t since) const {
    if (since > writes_) return std::nullopt;
    // With writes_ at 10, a since of 8 gives the last two paths, oldest first. If fewer are
    // remembered, the answer is nullopt, not a partial list.
    const std::uint64_t count = writes_ - since;
    if (count > recent_.size()) return std::nullopt;
    return std::vector<Path>(recent_.end() - static_cast<std::ptrdiff_t>(count), recent_.end());
}

void PathSubscriptions::collect_below(Node& node, std::vector<Node*>& out) {
    out.push_back(&node);
    for (auto& [segment, child] : node.children) collect_below(*child, out);
}

}  // namespace reactive
