/*
 * Runs callbacks later, in batches, when a source they track changes. Creating an effect or
 * changing a source puts its node on a per-thread queue, which flush_effects empties in order. The
 * queue holds weak pointers, so a node that died before its turn is skipped.
 */
#include "reactive/effect.hpp"

#include <deque>

#include "reactive/scope.hpp"

namespace reactive {

namespace detail {

class EffectNode final : public Observer, public std::enable_shared_from_this<EffectNode> {
public:
    EffectNode(std::function<void()> body, Scope* owner) : body_(std::move(body)), owner_(owner) {}
    void queue();
    void run() {
        // Cleared before the body runs, so a change made by the body can queue the effect again.
        queued_ = false;
        ++runs_;
        auto body = body_;  // the body may replace itself while it runs
        if (owner_)
            owner_->enter([&] { track_in(body); });
        else
            track_in(body);
    }
    std::function<void()> body_;
    Scope* owner_;
    bool queued_ = false;
    std::size_t runs_ = 0;

private:
    void on_source_changed() override { queue(); }
};

namespace {
struct EffectQueue {
    std::deque<std::weak_ptr<EffectNode>> queue;
    std::function<void()> scheduler;
};
thread_local EffectQueue t_effects;
}  // namespace

void EffectNode::queue() {
    if (queued_) return;
    queued_ = true;
    const bool was_empty = t_effects.queue.empty();
    t_effects.queue.push_back(weak_from_this());
    // Called only when the queue stops being empty: one wake-up serves many effects.
    if (was_empty && t_effects.scheduler) t_effects.scheduler();
}

}  // namespace detail

Effect::Effect(std::function<void()> body, Scope* owner)
    : node_(std::make_shared<detail::EffectNode>(std::move(body), owner)) {
    // The node's own constructor couldn't do this, as weak_from_this is still empty there.
    node_->queue();
}

Effect::~Effect() = default;
Effect::Effect(Effect&&) noexcept = default;
Effect& Effect::operator=(Effect&&) noexcept = default;

void Effect::set_body(std::function<void()> body) { node_->body_ = std::move(body); }
bool Effect::is_queued() const noexcept { return node_->queued_; }
std::size_t Effect::run_count() const noexcept { return node_->runs_; }

std::size_t flush_effects() {
    std::size_t runs = 0;
    auto& q = detail::t_effects.queue;
    while (!q.empty()) {
        auto weak = std::move(q.front());
        q.pop_front();
        // The lock keeps the node alive even if its body destroys the Effect.
        if (auto node = weak.lock()) {
            node->run();
            ++runs;
        }
    }
    return runs;
}

bool effects_pending() noexcept { return !detail::t_effects.queue.empty(); }

void set_effect_scheduler(std::function<void()> schedule) { detail::t_effects.scheduler = std::move(schedule); }

}  // namespace reactive
