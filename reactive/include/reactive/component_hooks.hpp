#pragma once
// Hooks that components use on top of the scope hooks (reactive/hooks.hpp):
//   use_callback<Args...>(f)  a Callback whose identity stays the same on every render and
//                             whose target is the closure of the newest render; hand it to
//                             children so equal props skip their render yet run new code
//   use_event_handler(f)      use_callback for element and prop handlers (Event&)
//   use_reactive(value)       a prop as a tracked value: memos and effects that read it re-run
//                             when a render brings a different value
//   use_future(make)          a component future: started on the first render as a task of the
//                             scope; its state reads as none (pending) until it finishes
#include <optional>
#include <utility>

#include "reactive/callback.hpp"
#include "reactive/event.hpp"
#include "reactive/hooks.hpp"
#include "runtime/task.hpp"

namespace reactive {

template <class... Args, class F>
Callback<Args...> use_callback(F&& f) {
    Callback<Args...>& stable = use_hook([] { return Callback<Args...>([](Args...) {}); });
    stable.repoint(std::forward<F>(f));
    return stable;
}

template <class F>
EventHandler use_event_handler(F&& f) {
    return use_callback<Event&>(std::forward<F>(f));
}

template <class T>
ReadSignal<T> use_reactive(const T& value) {
    Signal<T>& tracked = use_hook([&] { return Signal<T>(value); });
    untracked([&] { tracked.set_if_different(value); });
    return tracked.read_only();
}

// The state of a component future: none while pending, the result once finished.
template <class T>
struct FutureState {
    Signal<std::optional<T>> value;
    TaskId task = 0;
    bool finished() const { return value.read().has_value(); }
};

namespace detail {
template <class T>
runtime::Task<void> run_future(runtime::Task<T> task, Signal<std::optional<T>> out) {
    T result = co_await std::move(task);
    out.write(std::move(result));
}
}  // namespace detail

template <class F>
auto use_future(F&& make) {
    using T = typename decltype(std::declval<F&>()())::value_type;
    return use_hook([&] {
        FutureState<T> state;
        state.task = spawn(detail::run_future<T>(make(), state.value));
        return state;
    });
}

}  // namespace reactive
