#include "engine/playback/control/engine_lock.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tolvane::engine::playback::control {

namespace asio = boost::asio;

struct EngineFifoLock::Waiter {
    explicit Waiter(const asio::any_io_executor& ex) : granted_signal(ex, 1) {}
    asio::experimental::concurrent_channel<void(boost::system::error_code)> granted_signal;
    bool granted = false;  // under the lock's mutex
};

asio::awaitable<EngineFifoLock::Guard> EngineFifoLock::lock() {
    auto waiter = std::make_shared<Waiter>(co_await asio::this_coro::executor);
    {
        std::lock_guard lock(mutex_);
        if (!locked_) {
            locked_ = true;
            co_return Guard(this);
        }
        waiters_.push_back(waiter);
    }
    // Withdraws the place when the coroutine is destroyed or cancelled before it was resumed.
    struct Withdraw {
        EngineFifoLock* lock;
        std::shared_ptr<Waiter> waiter;
        ~Withdraw() {
            if (waiter) lock->withdraw(waiter);
        }
    } withdraw{this, waiter};
    for (;;) {
        const auto [error] = co_await waiter->granted_signal.async_receive(asio::as_tuple(asio::use_awaitable));
        std::lock_guard lock(mutex_);
        if (waiter->granted) break;
        // Cancelled from outside: unwind, which gives the place up.
        if (error) throw boost::system::system_error(error);
    }
    withdraw.waiter.reset();
    co_return Guard(this);
}

void EngineFifoLock::release() {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
        locked_ = false;
        return;
    }
    auto next = std::move(waiters_.front());
    waiters_.pop_front();
    next->granted = true;
    next->granted_signal.try_send(boost::system::error_code{});
}

void EngineFifoLock::withdraw(const std::shared_ptr<Waiter>& waiter) {
    bool pass_on = false;
    {
        std::lock_guard lock(mutex_);
        if (waiter->granted) {
            pass_on = true;
        } else {
            std::erase(waiters_, waiter);
        }
    }
    if (pass_on) release();
}

DeviceCommandLocks& DeviceCommandLocks::process_wide() {
    static DeviceCommandLocks locks;
    return locks;
}

std::shared_ptr<EngineFifoLock> DeviceCommandLocks::lock_for(std::string_view device_id) {
    std::lock_guard lock(mutex_);
    auto& entry = locks_[std::string(device_id)];
    if (!entry) entry = std::make_shared<EngineFifoLock>();
    return entry;
}

}  // namespace tolvane::engine::playback::control
