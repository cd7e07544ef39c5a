#pragma once
// A fair async mutex: tasks (on any executors and threads) that wait for it get it in the order
// they asked. Unlocking hands the lock straight to the first waiter, so a task that arrives later
// cannot overtake. A waiter that is destroyed before it was resumed gives up its place, or passes
// the lock on when it had already been handed the lock.
#include <list>
#include <mutex>
#include <utility>

#include "runtime/executor.hpp"
#include "runtime/waker.hpp"

namespace runtime {

class Mutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(Mutex* m) : mutex_(m) {}
        Guard(Guard&& o) noexcept : mutex_(std::exchange(o.mutex_, nullptr)) {}
        Guard& operator=(Guard&& o) noexcept {
            if (this != &o) {
                unlock();
                mutex_ = std::exchange(o.mutex_, nullptr);
            }
            return *this;
        }
        ~Guard() { unlock(); }
        void unlock() {
            if (auto* m = std::exchange(mutex_, nullptr)) m->release();
        }
        bool owns_lock() const noexcept { return mutex_ != nullptr; }

    private:
        Mutex* mutex_ = nullptr;
    };

    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Succeeds only when the mutex is free and nobody waits.
    Guard try_lock();

    // From a task: waits for the lock in FIFO order.
    auto lock() {
        struct Awaiter {
            Mutex* m;
            Waiter node;
            bool listed = false;
            ~Awaiter() {
                if (listed) m->withdraw(node);
            }
            bool await_ready() { return m->try_acquire(); }
            bool await_suspend(core::coroutine_handle<> h) {
                std::lock_guard lock(m->mutex_);
                if (!m->locked_) {
                    m->locked_ = true;
                    node.granted = true;
                    return false;
                }
                node.waker = detail::park_current(h);
                node.pos = m->waiters_.insert(m->waiters_.end(), &node);
                listed = true;
                return true;
            }
            Guard await_resume() {
                listed = false;  // granted: the lock is ours now
                return Guard(m);
            }
        };
        return Awaiter{this, {}, false};
    }

private:
    struct Waiter {
        Waker waker;
        bool granted = false;
        std::list<Waiter*>::iterator pos;
    };
    bool try_acquire();
    void release();
    void withdraw(Waiter& w);

    std::mutex mutex_;
    bool locked_ = false;
    std::list<Waiter*> waiters_;
};

}  // namespace runtime
