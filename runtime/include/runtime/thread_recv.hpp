#pragma once
// Receiving on an mpsc channel from a plain thread (a writer, a feeder): the thread sleeps until a
// value arrives, every sender is gone, or a deadline passes. Tasks keep using `co_await
// rx.recv()`; both wait on the same channels, so a worker thread's owner stops it the usual way:
// by dropping its senders, after which the thread drains what is queued and sees the close.
//
//   recv_until(rx, deadline)  a value, or RecvError::Closed / RecvError::TimedOut
//   recv_blocking(rx)         a value, or none once closed and drained
//
// Only the receiving thread may call these (a receiver is one). Each thread parks on its own
// waker; a wake that arrives after the thread has moved on only costs it one extra look.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "core/expected.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/waker.hpp"

namespace runtime {

enum class RecvError { Closed, TimedOut };

namespace detail {

// The calling thread's parking spot: wake() from any thread, wait_until() from the owner only.
class ThreadParker final : public WakeTarget {
public:
    void wake(std::uint64_t token) override;
    // True when woken (the wake is consumed), false at the deadline.
    bool wait_until(std::chrono::steady_clock::time_point deadline);

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool notified_ = false;
};

const std::shared_ptr<ThreadParker>& current_thread_parker();

}  // namespace detail

template <class T>
core::expected<T, RecvError> recv_until(mpsc::Receiver<T>& rx, std::chrono::steady_clock::time_point deadline) {
    auto settle = [](std::optional<T>& value) -> core::expected<T, RecvError> {
        if (!value) return core::unexpected(RecvError::Closed);
        return std::move(*value);
    };
    // The common case takes no parking: something is queued already.
    if (auto outcome = rx.poll(Waker())) return settle(*outcome);
    const auto& parker = detail::current_thread_parker();
    const Waker waker(parker, 0);
    for (;;) {
        if (auto outcome = rx.poll(waker)) return settle(*outcome);
        if (!parker->wait_until(deadline)) {
            if (auto outcome = rx.poll(Waker())) return settle(*outcome);
            return core::unexpected(RecvError::TimedOut);
        }
    }
}

template <class T>
std::optional<T> recv_blocking(mpsc::Receiver<T>& rx) {
    auto got = recv_until(rx, std::chrono::steady_clock::time_point::max());
    if (got) return std::move(*got);
    return std::nullopt;
}

}  // namespace runtime
