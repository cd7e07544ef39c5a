#pragma once
// Waker: the handle a waiting party leaves with whatever it waits for (a channel, a timer, a
// lock). Any thread may call wake(); what happens then is up to the target: for a task of ours
// it posts a resume to the task's own executor, for an engine coroutine it completes an Asio
// operation. A wake that arrives after the waiter has moved on is ignored by the target (each
// suspension has its own token), so a primitive may wake a stale waker without harm.
#include <cstdint>
#include <memory>
#include <utility>

namespace runtime {

class WakeTarget {
public:
    virtual ~WakeTarget() = default;
    // Called from any thread, possibly more than once per token.
    virtual void wake(std::uint64_t token) = 0;
};

class Waker {
public:
    Waker() = default;
    Waker(std::shared_ptr<WakeTarget> target, std::uint64_t token)
        : target_(std::move(target)), token_(token) {}

    explicit operator bool() const noexcept { return target_ != nullptr; }
    void wake() const {
        if (target_) target_->wake(token_);
    }
    bool same_as(const Waker& other) const noexcept {
        return target_ == other.target_ && token_ == other.token_;
    }

private:
    std::shared_ptr<WakeTarget> target_;
    std::uint64_t token_ = 0;
};

}  // namespace runtime
