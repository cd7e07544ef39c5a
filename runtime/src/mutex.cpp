#include "runtime/mutex.hpp"

namespace runtime {

bool Mutex::try_acquire() {
    std::lock_guard lock(mutex_);
    if (locked_ || !waiters_.empty()) return false;
    locked_ = true;
    return true;
}

Mutex::Guard Mutex::try_lock() { return try_acquire() ? Guard(this) : Guard(); }

void Mutex::release() {
    Waker next;
    {
        std::lock_guard lock(mutex_);
        if (waiters_.empty()) {
            locked_ = false;
            return;
        }
        Waiter* w = waiters_.front();
        waiters_.pop_front();
        w->granted = true;  // stays locked: ownership moves to the waiter
        next = w->waker;
    }
    next.wake();
}

void Mutex::withdraw(Waiter& w) {
    {
        std::lock_guard lock(mutex_);
        if (!w.granted) {
            waiters_.erase(w.pos);
            return;
        }
    }
    release();  // handed the lock but never resumed: pass it on
}

}  // namespace runtime
