#pragma once
// Scope: one node of a window's UI tree (a component instance, later). A scope holds:
//   - hooks: values found by call order; every render must reach the same hooks in the same
//     order (a different type at a position throws std::logic_error);
//   - contexts: values looked up by type through the scope and its ancestors; providing a type
//     that the scope already has replaces it;
//   - tasks: spawned on the window's UiExecutor, run at once until their first suspension (so a
//     handler that spawns sees their first steps done), and aborted when the scope ends;
//   - children, ended before their parent.
// render(f) runs f as the scope's render: hooks restart at position 0 and every signal or store
// path read inside subscribes the scope; a later change marks the scope dirty and calls the
// root's dirty handler (the window runtime re-renders dirty scopes). When a scope ends, its
// children end first, then its tasks are aborted, then its hooks are destroyed last-first (drop
// guards run then), then its contexts.
// Scopes live on the UI thread. While a scope task runs (each step, not only the first), its
// scope is current in Mode::Task, so it can look up contexts or spawn further scope tasks; reads
// in a task subscribe nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "reactive/graph.hpp"
#include "runtime/executor.hpp"

namespace reactive {

using TaskId = std::uint64_t;

class Scope final : public runtime::TaskOwner {
public:
    // A root scope for a window whose tasks run on `executor`.
    explicit Scope(runtime::UiExecutor& executor);
    ~Scope() override;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    Scope& create_child();
    // Ends a child (and its subtree) now.
    void remove_child(Scope& child);
    Scope* parent() const noexcept { return parent_; }
    const std::vector<std::unique_ptr<Scope>>& children() const noexcept { return children_; }

    // Runs `f` as this scope's render (see above) and clears the dirty mark.
    template <class F>
    decltype(auto) render(F&& f) {
        dirty_ = false;
        hook_cursor_ = 0;
        Current current(this, Mode::Render);
        return render_observer_.track_in(std::forward<F>(f));
    }
    // Runs `f` with this scope current, outside of a render (event handlers, native callbacks):
    // tasks spawned inside belong to this scope; reads subscribe nothing.
    template <class F>
    decltype(auto) enter(F&& f) {
        Current current(this, Mode::Handler);
        return untracked(std::forward<F>(f));
    }

    bool is_dirty() const noexcept { return dirty_; }
    void mark_dirty();
    // Root only: called once each time a scope of the tree becomes dirty.
    void set_dirty_handler(std::function<void(Scope&)> handler);

    // Hooks by position. Returns the value stored at the next position, created with `init()` on
    // the first render.
    template <class T, class Init>
    T& hook(Init&& init) {
        if (hook_cursor_ < hooks_.size()) {
            auto& slot = hooks_[hook_cursor_++];
            if (slot->type() != typeid(T)) throw_hook_order(typeid(T), slot->type());
            return static_cast<HookSlot<T>&>(*slot).value;
        }
        if (hook_cursor_ != hooks_.size()) throw_hook_order(typeid(T), typeid(void));
        hooks_.push_back(std::make_unique<HookSlot<T>>(std::forward<Init>(init)()));
        ++hook_cursor_;
        return static_cast<HookSlot<T>&>(*hooks_.back()).value;
    }
    std::size_t hook_count() const noexcept { return hooks_.size(); }

    template <class T>
    T& provide_context(T value) {
        auto holder = std::make_shared<T>(std::move(value));
        T& ref = *holder;
        contexts_[std::type_index(typeid(T))] = std::move(holder);
        return ref;
    }
    // The nearest value of type T in this scope or an ancestor, or null.
    template <class T>
    T* find_context() const {
        for (const Scope* s = this; s; s = s->parent_) {
            auto it = s->contexts_.find(std::type_index(typeid(T)));
            if (it != s->contexts_.end()) return static_cast<T*>(it->second.get());
        }
        return nullptr;
    }

    // Spawns `task` in this scope: it runs now until its first suspension, then on the executor.
    TaskId spawn(runtime::Task<void> task);
    // Aborts a task of this scope; unknown or finished ids are ignored.
    void cancel_task(TaskId id);
    std::size_t running_task_count() const;

    runtime::UiExecutor& executor() const noexcept { return *executor_; }

    // What the current scope is doing on this thread: rendering, running a handler or effect
    // (enter()), or running one of its tasks.
    enum class Mode { None, Render, Handler, Task };
    static Scope* current() noexcept;
    static Mode current_mode() noexcept;

private:
    Scope(runtime::UiExecutor& executor, Scope* parent);

    struct HookBase {
        virtual ~HookBase() = default;
        virtual const std::type_info& type() const noexcept = 0;
    };
    template <class T>
    struct HookSlot final : HookBase {
        explicit HookSlot(T v) : value(std::move(v)) {}
        const std::type_info& type() const noexcept override { return typeid(T); }
        T value;
    };
    class RenderObserver final : public Observer {
    public:
        explicit RenderObserver(Scope& s) : scope_(s) {}

    private:
        void on_source_changed() override { scope_.mark_dirty(); }
        Scope& scope_;
    };
    struct Current {
        Current(Scope* s, Mode m);
        ~Current();
        Current(const Current&) = delete;
        Scope* previous_scope;
        Mode previous_mode;
    };
    [[noreturn]] static void throw_hook_order(const std::type_info& wanted, const std::type_info& found);

    runtime::UiExecutor* executor_;
    Scope* parent_;
    std::vector<std::unique_ptr<Scope>> children_;
    std::vector<std::unique_ptr<HookBase>> hooks_;
    std::size_t hook_cursor_ = 0;
    std::unordered_map<std::type_index, std::shared_ptr<void>> contexts_;
    std::map<TaskId, runtime::JoinHandle<void>> tasks_;
    TaskId next_task_ = 0;
    RenderObserver render_observer_{*this};
    std::function<void(Scope&)> dirty_handler_;
    bool dirty_ = false;
};

}  // namespace reactive
