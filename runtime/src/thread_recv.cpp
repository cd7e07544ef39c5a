#include "runtime/thread_recv.hpp"

namespace runtime::detail {

void ThreadParker::wake(std::uint64_t) {
    {
        std::lock_guard lock(mutex_);
        notified_ = true;
    }
    woken_.notify_one();
}

bool ThreadParker::wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // time_point::max() overflows inside wait_until's clock conversion: wait without a limit.
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        woken_.wait(lock, [this] { return notified_; });
    } else if (!woken_.wait_until(lock, deadline, [this] { return notified_; })) {
        return false;
    }
    notified_ = false;
    return true;
}

const std::shared_ptr<ThreadParker>& current_thread_parker() {
    // Shared, because a channel may keep the waker after the thread has stopped waiting.
    thread_local const auto parker = std::make_shared<ThreadParker>();
    return parker;
}

}  // namespace runtime::detail
