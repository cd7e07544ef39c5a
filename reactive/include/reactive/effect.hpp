#pragma once
// Effect: a body that runs after changes, never inside the write or the render that caused them.
// A new effect is queued for its first run. Its body's reads are tracked; when one of them
// changes the effect is queued again (once, however many changes come before it runs), and each
// run replaces what it depends on. Queued effects run when the UI thread calls flush_effects();
// the scheduler callback (set_effect_scheduler) is told when the queue goes from empty to
// non-empty so the window runtime can arrange a flush. Destroying the Effect stops it.
#include <functional>
#include <memory>

#include "reactive/graph.hpp"

namespace reactive {

class Scope;

namespace detail {
class EffectNode;
}

class Effect {
public:
    // `owner`: the scope made current while the body runs (tasks spawned there belong to it).
    explicit Effect(std::function<void()> body, Scope* owner = nullptr);
    ~Effect();
    Effect(Effect&&) noexcept;
    Effect& operator=(Effect&&) noexcept;

    // Replaces the body for later runs (a render hands in its newest closure). Does not queue.
    void set_body(std::function<void()> body);
    bool is_queued() const noexcept;
    std::size_t run_count() const noexcept;

private:
    std::shared_ptr<detail::EffectNode> node_;
};

// Runs queued effects in the order they were queued, including those queued meanwhile, until
// none is left. Returns how many runs there were.
std::size_t flush_effects();
bool effects_pending() noexcept;
void set_effect_scheduler(std::function<void()> schedule);

}  // namespace reactive
