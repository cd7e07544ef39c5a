#pragma once
// A handler with a stable identity whose target can be swapped.
//
// Props compare handlers by identity, so a parent that re-renders must hand its children the same
// handler object when nothing else changed; `repoint` lets that object follow the parent's newest
// closure. Copies share one cell: comparing two copies gives true, calling either runs the newest
// target. A default-constructed callback does nothing when called.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace reactive {

template <class... Args>
class Callback {
public:
    using Function = std::function<void(Args...)>;

    Callback() = default;

    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Callback> && std::is_invocable_v<F&, Args...>)
        Callback(F&& f)  // NOLINT: implicit on purpose, so handlers can be given as lambdas
        // Cell{...} rather than make_shared's parenthesised aggregate form, which the WebAssembly
        // build's compiler lacks.
        : cell_(std::make_shared<Cell>(Cell{std::make_shared<Function>(std::forward<F>(f))})) {}

    // Runs the current target. The target is held for the length of the call, so a handler that
    // re-points its own callback does not destroy the closure it is running in.
    void operator()(Args... args) const {
        if (!cell_) return;
        std::shared_ptr<Function> target = cell_->target;
        if (target && *target) (*target)(std::forward<Args>(args)...);
    }

    // Swaps the target of every copy. A do-nothing callback gains a cell first.
    void repoint(Function f) {
        if (!cell_) cell_ = std::make_shared<Cell>();
        cell_->target = std::make_shared<Function>(std::move(f));
    }

    // True when the callback has a target (a default callback has none).
    explicit operator bool() const { return cell_ && cell_->target && *cell_->target; }

    friend bool operator==(const Callback& a, const Callback& b) { return a.cell_ == b.cell_; }

private:
    struct Cell {
        std::shared_ptr<Function> target;
    };
    std::shared_ptr<Cell> cell_;
};

}  // namespace reactive
