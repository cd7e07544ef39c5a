#pragma once
// select(a, b, ...) waits for whichever awaitable completes first and yields a variant whose
// index tells which (a branch that yields nothing gives std::monostate). Each branch runs as a
// child task of the current executor, started in argument order until one completes; the moment
// one completes, the others are destroyed at their suspension points, so a lost branch never
// completes later (a channel receive that lost leaves its message in the channel). Completion
// order decides, not argument order. Destroying the select (the awaiting task is aborted)
// destroys all branches.
//
// timeout(d, a) is select(a, sleep(d)) shaped as core::expected<R, TimedOut>.
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/expected.hpp"
#include "runtime/executor.hpp"
#include "runtime/time.hpp"

namespace runtime {

namespace detail {

template <class A>
using branch_value_t =
    std::conditional_t<std::is_void_v<await_result_t<A>>, std::monostate, await_result_t<A>>;

template <class... R>
struct SelectState {
    std::optional<std::variant<R...>> result;
    Waker parent;
    std::vector<JoinHandle<void>> branches;

    template <std::size_t I, class V>
    void finish(V&& value) {
        if (result) return;
        result.emplace(std::in_place_index<I>, std::forward<V>(value));
        // Stop the other branches now, before anything else runs, so none completes too.
        for (std::size_t i = 0; i < branches.size(); ++i)
            if (i != I) branches[i].abort();
        parent.wake();
    }
};

template <std::size_t I, class A, class State>
Task<void> select_branch(A awaitable, std::shared_ptr<State> state) {
    if constexpr (std::is_void_v<await_result_t<A>>) {
        co_await std::move(awaitable);
        state->template finish<I>(std::monostate{});
    } else {
        state->template finish<I>(co_await std::move(awaitable));
    }
}

template <class... A>
class SelectAwaiter {
public:
    using Result = std::variant<branch_value_t<A>...>;
    explicit SelectAwaiter(A... a) : awaitables_(std::move(a)...) {}
    SelectAwaiter(SelectAwaiter&&) noexcept = default;
    SelectAwaiter& operator=(SelectAwaiter&&) = delete;
    // The awaiting task was aborted (or the select is over): end the branches here. Each branch's
    // frame holds the state, so nothing else would, and an orphan branch could take a value or
    // resume into the aborted task's locals.
    ~SelectAwaiter() {
        if (!state_) return;
        for (auto& branch : state_->branches) branch.abort();
    }

    bool await_ready() noexcept { return false; }
    void await_suspend(core::coroutine_handle<> h) {
        state_ = std::make_shared<State>();
        state_->parent = park_current(h);
        state_->branches.reserve(sizeof...(A));
        start(std::index_sequence_for<A...>{});
    }
    Result await_resume() { return std::move(*state_->result); }

private:
    using State = SelectState<branch_value_t<A>...>;
    template <std::size_t... I>
    void start(std::index_sequence<I...>) {
        UiExecutor& ex = UiExecutor::current();
        TaskOwner* owner = current_task_owner();  // branches belong to whoever owns the select
        // Started in order, each running until its first suspension; once one has completed
        // the rest are not started.
        ((state_->result ? void()
                         : void(state_->branches.push_back(ex.spawn_now(
                               select_branch<I>(std::move(std::get<I>(awaitables_)), state_), owner)))),
         ...);
    }
    std::tuple<A...> awaitables_;
    std::shared_ptr<State> state_;
};

}  // namespace detail

template <class... A>
auto select(A... awaitables) {
    static_assert(sizeof...(A) >= 2, "select needs at least two awaitables");
    return detail::SelectAwaiter<A...>(std::move(awaitables)...);
}

struct TimedOut {
    bool operator==(const TimedOut&) const = default;
};

template <class A>
Task<core::expected<detail::await_result_t<A>, TimedOut>> timeout(Duration d, A awaitable) {
    using R = detail::await_result_t<A>;
    auto outcome = co_await select(std::move(awaitable), sleep(d));
    if (outcome.index() == 1) co_return core::unexpected(TimedOut{});
    if constexpr (std::is_void_v<R>)
        co_return core::expected<void, TimedOut>{};
    else
        co_return std::move(std::get<0>(outcome));
}

}  // namespace runtime
