#pragma once
// Task<T>: the coroutine type of UI-side code. A task is lazy: nothing runs until it is awaited
// by another task (the caller resumes when it ends, on the same thread) or handed to an
// executor with spawn() (runtime/executor.hpp). A Task object owns its coroutine frame:
// destroying it, even while suspended, destroys the frame with its locals and the awaitables it
// is suspended on, which unregister themselves. That is how cancellation works throughout the
// runtime: an aborted task is simply destroyed at its current suspension point.
//
// An exception leaving the coroutine is kept and rethrown to the awaiting task; for a spawned
// task it ends the task as failed (JoinError::Failed).
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/coroutine.hpp"

namespace runtime {

template <class T = void>
class Task;

namespace detail {

struct PromiseBase {
    core::coroutine_handle<> continuation;
    std::exception_ptr error;

    core::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        core::coroutine_handle<> await_suspend(core::coroutine_handle<P> self) noexcept {
            auto next = self.promise().continuation;
            return next ? next : core::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
struct TaskPromise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <class U = T>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
    T take() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct TaskPromise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void take() {
        if (error) std::rethrow_exception(error);
    }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using handle_type = core::coroutine_handle<promise_type>;
    using value_type = T;

    Task() = default;
    explicit Task(handle_type h) noexcept : handle_(h) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const noexcept { return static_cast<bool>(handle_); }
    bool done() const noexcept { return handle_ && handle_.done(); }
    handle_type handle() const noexcept { return handle_; }

    // Awaiting a task starts it at once on the awaiting thread; the awaiter resumes when it ends.
    auto operator co_await() && noexcept {
        struct Awaiter {
            handle_type h;
            bool await_ready() noexcept { return false; }
            core::coroutine_handle<> await_suspend(core::coroutine_handle<> caller) noexcept {
                h.promise().continuation = caller;
                return h;
            }
            T await_resume() { return h.promise().take(); }
        };
        return Awaiter{handle_};
    }

private:
    void reset() noexcept {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    handle_type handle_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(core::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(core::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

// The value an awaitable yields, for the generic helpers (select, timeout).
template <class A>
decltype(auto) get_awaiter(A&& a) {
    if constexpr (requires { std::forward<A>(a).operator co_await(); })
        return std::forward<A>(a).operator co_await();
    else
        return std::forward<A>(a);
}
template <class A>
using await_result_t = decltype(get_awaiter(std::declval<A>()).await_resume());
}  // namespace detail

}  // namespace runtime
