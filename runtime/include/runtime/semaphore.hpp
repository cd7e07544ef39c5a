#pragma once
// A counting async semaphore served first come, first served: tasks (on any executors and
// threads) that wait for a permit get one in the order they asked, and a release hands its permit
// straight to the first waiter, so a task that arrives later cannot overtake. A waiter destroyed
// before it resumed gives up its place, or passes the permit on when it had been handed one.
#include <cstddef>
#include <list>
#include <mutex>
#include <utility>

#include "runtime/executor.hpp"
#include "runtime/waker.hpp"

namespace runtime {

class Semaphore {
public:
    // Gives its permit back when it goes.
    class Permit {
    public:
        Permit() = default;
        explicit Permit(Semaphore* s) : semaphore_(s) {}
        Permit(Permit&& o) noexcept : semaphore_(std::exchange(o.semaphore_, nullptr)) {}
        Permit& operator=(Permit&& o) noexcept {
            if (this != &o) {
                release();
                semaphore_ = std::exchange(o.semaphore_, nullptr);
            }
            return *this;
        }
        ~Permit() { release(); }
        void release() {
            if (auto* s = std::exchange(semaphore_, nullptr)) s->give_back();
        }
        bool held() const noexcept { return semaphore_ != nullptr; }

    private:
        Semaphore* semaphore_ = nullptr;
    };

    explicit Semaphore(std::size_t permits) : available_(permits) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    std::size_t available() const {
        std::lock_guard lock(mutex_);
        return available_;
    }

    // Succeeds only when a permit is free and nobody waits; an empty Permit otherwise.
    Permit try_acquire() { return try_take() ? Permit(this) : Permit(); }

    // From a task: waits for a permit in FIFO order.
    auto acquire() {
        struct Awaiter {
            Semaphore* s;
            Waiter node;
            bool listed = false;
            ~Awaiter() {
                if (listed) s->withdraw(node);
            }
            bool await_ready() { return s->try_take(); }
            bool await_suspend(core::coroutine_handle<> h) {
                std::lock_guard lock(s->mutex_);
                if (s->available_ > 0 && s->waiters_.empty()) {
                    --s->available_;
                    return false;
                }
                node.waker = detail::park_current(h);
                node.pos = s->waiters_.insert(s->waiters_.end(), &node);
                listed = true;
                return true;
            }
            Permit await_resume() {
                listed = false;  // granted: the permit is ours now
                return Permit(s);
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
    bool try_take() {
        std::lock_guard lock(mutex_);
        if (available_ == 0 || !waiters_.empty()) return false;
        --available_;
        return true;
    }
    void give_back() {
        Waker next;
        {
            std::lock_guard lock(mutex_);
            if (waiters_.empty()) {
                ++available_;
                return;
            }
            Waiter* w = waiters_.front();
            waiters_.pop_front();
            w->granted = true;  // the permit moves to the waiter
            next = w->waker;
        }
        next.wake();
    }
    void withdraw(Waiter& w) {
        {
            std::lock_guard lock(mutex_);
            if (!w.granted) {
                waiters_.erase(w.pos);
                return;
            }
        }
        give_back();  // handed a permit but never resumed: pass it on
    }

    mutable std::mutex mutex_;
    std::size_t available_;
    std::list<Waiter*> waiters_;
};

}  // namespace runtime
