#pragma once
// WaiterList: the tasks waiting on a channel that wakes them all at once (a watch's new version,
// a broadcast's new value), each listed through its own WaiterEntry. Every call is made with the
// channel's mutex held; wake_all lets go of it before it wakes anyone. An entry lists the address
// of its own waker, so it must be unlisted before it moves or goes away.
#include <list>
#include <mutex>
#include <utility>
#include <vector>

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

}  // namespace runtime::detail
