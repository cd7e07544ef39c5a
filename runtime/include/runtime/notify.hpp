#pragma once
// Notify: wakes one waiting task, from any thread. A notify() given while nobody waits is kept as
// one stored permit (several count as one), and the next wait completes at once and uses it up.
// Meant for "something changed, look again" signals such as a loop that otherwise polls on a
// timer: combine wait() with a sleep in runtime::select or runtime::timeout.
#include <mutex>

#include "core/coroutine.hpp"
#include "runtime/executor.hpp"
#include "runtime/waker.hpp"

namespace runtime {

class Notify {
public:
    Notify() = default;
    Notify(const Notify&) = delete;
    Notify& operator=(const Notify&) = delete;

    void notify() {
        Waker w;
        {
            std::lock_guard lock(mutex_);
            if (!waiter_) {
                permit_ = true;
                return;
            }
            w = std::exchange(waiter_, Waker{});
        }
        w.wake();
    }

    // Completes when notified; one waiter at a time. A wait dropped before it was woken leaves
    // nothing behind: a later notify() is stored as a permit.
    auto wait() {
        struct Awaiter {
            Notify* n;
            Waker mine;
            bool woken = false;
            Awaiter(Notify* notify) : n(notify) {}
            Awaiter(Awaiter&& o) noexcept : n(o.n), mine(std::move(o.mine)), woken(o.woken) { o.n = nullptr; }
            ~Awaiter() {
                if (!n || !mine) return;
                std::lock_guard lock(n->mutex_);
                if (n->waiter_.same_as(mine)) n->waiter_ = Waker{};
            }
            bool await_ready() {
                std::lock_guard lock(n->mutex_);
                woken = std::exchange(n->permit_, false);
                return woken;
            }
            bool await_suspend(core::coroutine_handle<> h) {
                std::lock_guard lock(n->mutex_);
                if (std::exchange(n->permit_, false)) return false;
                mine = detail::park_current(h);
                n->waiter_ = mine;
                return true;
            }
            void await_resume() noexcept { mine = Waker{}; }
        };
        return Awaiter{this};
    }

private:
    std::mutex mutex_;
    bool permit_ = false;
    Waker waiter_;
};

}  // namespace runtime
