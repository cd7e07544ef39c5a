#pragma once
// A fair async mutex: tasks (on any executors and threads) that wait for it get it in the order
// they asked. Unlocking hands the lock straight to the first waiter, so a task that arrives later
// cannot overtake. A waiter that is destroyed before it was resumed gives up its place, or passes
// the lock on when it had already been handed the lock. It is a semaphore of one permit.
#include <utility>

#include "runtime/semaphore.hpp"

namespace runtime {

class Mutex {
public:
    class Guard {
    public:
        Guard() = default;
        void unlock() { permit_.release(); }
        bool owns_lock() const noexcept { return permit_.held(); }

    private:
        friend class Mutex;
        explicit Guard(Semaphore::Permit permit) : permit_(std::move(permit)) {}
        Semaphore::Permit permit_;
    };

    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Succeeds only when the mutex is free and nobody waits.
    Guard try_lock() { return Guard(permit_.try_acquire()); }

    // From a task: waits for the lock in FIFO order.
    auto lock() {
        struct Awaiter {
            decltype(std::declval<Semaphore&>().acquire()) acquire;
            bool await_ready() { return acquire.await_ready(); }
            bool await_suspend(core::coroutine_handle<> h) { return acquire.await_suspend(h); }
            Guard await_resume() { return Guard(acquire.await_resume()); }
        };
        return Awaiter{permit_.acquire()};
    }

private:
    Semaphore permit_{1};
};

}  // namespace runtime
