#pragma once
// WaiterList: the tasks waiting on a channel that wakes them all at once (a watch's new version,
// a broadcast's new value), each listed through its own WaiterEntry. Every call is made with the
// channel's mutex held; wake_all lets go of it before it wakes anyone. An entry lists the address
// of its own waker, so it must be unlisted before it moves or goes away. `park_unless_ready`, the
// channels' awaiters' await_suspend step, takes that mutex itself.
#include <list>
#include <mutex>
#include <utility>
#include <vector>

#include "core/coroutine.hpp"
#include "runtime/executor.hpp"
#include "runtime/waker.hpp"

namespace runtime::detail {

class WaiterEntry {
public:
    bool listed() const noexcept { return listed_; }

private:
    friend class WaiterList;
    Waker waker_;
    bool listed_ = false;
    std::list<Waker*>::iterator pos_{};
};

class WaiterList {
public:
    // Lists `entry` to be woken through `w`; an entry already listed keeps its place with `w`.
    void listen(WaiterEntry& entry, Waker w) {
        entry.waker_ = std::move(w);
        if (entry.listed_) return;
        entry.pos_ = wakers_.insert(wakers_.end(), &entry.waker_);
        entry.listed_ = true;
    }
    void unlisten(WaiterEntry& entry) {
        if (!entry.listed_) return;
        wakers_.erase(entry.pos_);
        entry.listed_ = false;
    }
    // Wakes every listed waiter; `lock` holds the channel's mutex and is released first.
    void wake_all(std::unique_lock<std::mutex>& lock) {
        std::vector<Waker> wake;
        wake.reserve(wakers_.size());
        for (const Waker* w : wakers_) wake.push_back(*w);
        lock.unlock();
        for (const Waker& w : wake) w.wake();
    }

private:
    std::list<Waker*> wakers_;
};

// An awaiter's suspension on `waiters`, under the channel's `mutex`: nothing when `ready()` holds
// (false: the task goes on), else the task parked and listed through `entry` (true). Checked again
// under the lock, since a value may have come after await_ready let go of it.
template <class Ready>
bool park_unless_ready(std::mutex& mutex, WaiterList& waiters, WaiterEntry& entry, core::coroutine_handle<> h,
                       const Ready& ready) {
    std::lock_guard lock(mutex);
    if (ready()) return false;
    waiters.listen(entry, park_current(h));
    return true;
}

}  // namespace runtime::detail
