#pragma once
// Hooks: per-instance state of the current scope, found by call order (reactive/scope.hpp).
// Call them during a render of Scope::current(); outside a scope they throw std::logic_error.
//   use_hook(init)          a value created once; returns a reference that stays valid
//   use_signal(init)        a Signal created once
//   use_memo(f)             a Memo created once (its first closure computes it)
//   use_effect(f)           an Effect created once and queued; later renders hand it their
//                           newest closure, which its next run uses
//   use_drop(f)             runs f once, when the scope ends
//   use_context<T>()        the nearest T above or at the scope (looked up once), or throws
//                           "Could not find context {type}"
//   try_use_context<T>()    the same or null
//   provide_context(v)      puts v on the current scope, replacing a T already there
//   spawn(task)             a scope task (runs until its first suspension now)
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "reactive/effect.hpp"
#include "reactive/memo.hpp"
#include "reactive/scope.hpp"
#include "reactive/signal.hpp"

namespace reactive {

Scope& current_scope();

template <class F>
auto& use_hook(F&& init) {
    using T = std::decay_t<std::invoke_result_t<F&>>;
    return current_scope().hook<T>(std::forward<F>(init));
}

template <class T>
Signal<T> use_signal(T initial) {
    return use_hook([&] { return Signal<T>(std::move(initial)); });
}

template <class F>
auto use_memo(F&& compute) {
    using T = std::invoke_result_t<F&>;
    return use_hook([&] { return Memo<T>(std::forward<F>(compute)); });
}

inline void use_effect(std::function<void()> body) {
    bool created = false;
    Scope* owner = &current_scope();
    Effect& effect = use_hook([&] {
        created = true;
        return Effect(body, owner);
    });
    if (!created) effect.set_body(std::move(body));
}

// Runs its action once when destroyed.
class DropGuard {
public:
    explicit DropGuard(std::function<void()> action) : action_(std::move(action)) {}
    DropGuard(DropGuard&& o) noexcept : action_(std::exchange(o.action_, nullptr)) {}
    DropGuard(const DropGuard&) = delete;
    ~DropGuard() {
        if (action_) action_();
    }

private:
    std::function<void()> action_;
};

inline void use_drop(std::function<void()> action) {
    use_hook([&] { return std::make_shared<DropGuard>(std::move(action)); });
}

template <class T>
T* try_use_context() {
    Scope& scope = current_scope();
    return use_hook([&] { return scope.find_context<T>(); });
}

std::string missing_context_message(const std::type_info& type);

template <class T>
T& use_context() {
    T* found = try_use_context<T>();
    if (!found) throw std::logic_error(missing_context_message(typeid(T)));
    return *found;
}

template <class T>
T& provide_context(T value) {
    return current_scope().provide_context<T>(std::move(value));
}

inline TaskId spawn(runtime::Task<void> task) { return current_scope().spawn(std::move(task)); }

}  // namespace reactive
