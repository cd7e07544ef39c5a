#pragma once
// A fair lock for engine coroutines: waiters get it in the order they asked, and an unlock hands
// it straight to the first waiter. A waiter whose coroutine is destroyed gives up its place (or
// passes the lock on when it had been handed it already). Any thread.
//
// DeviceCommandLocks is the process-wide table of one such lock per control device id, so that
// commands to one console are never interleaved. Entries are made on first use and kept.
#include <boost/asio/awaitable.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tolvane::engine::playback::control {

class EngineFifoLock {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(EngineFifoLock* lock) : lock_(lock) {}
        Guard(Guard&& o) noexcept : lock_(std::exchange(o.lock_, nullptr)) {}
        Guard& operator=(Guard&& o) noexcept {
            if (this != &o) {
                unlock();
                lock_ = std::exchange(o.lock_, nullptr);
            }
            return *this;
        }
        ~Guard() { unlock(); }
        void unlock() {
            if (auto* l = std::exchange(lock_, nullptr)) l->release();
        }

    private:
        EngineFifoLock* lock_ = nullptr;
    };

    boost::asio::awaitable<Guard> lock();

private:
    struct Waiter;
    void release();
    void withdraw(const std::shared_ptr<Waiter>& waiter);

    std::mutex mutex_;
    bool locked_ = false;
    std::deque<std::shared_ptr<Waiter>> waiters_;
};

class DeviceCommandLocks {
public:
    static DeviceCommandLocks& process_wide();
    std::shared_ptr<EngineFifoLock> lock_for(std::string_view device_id);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<EngineFifoLock>> locks_;
};

}  // namespace tolvane::engine::playback::control
