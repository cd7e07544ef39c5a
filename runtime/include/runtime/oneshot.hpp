#pragma once
// A one-value channel between any two threads. The sender may live on any thread (an engine
// coroutine, a blocking job, another window); the receiver is awaited by a task, which resumes on
// its own executor. Awaiting yields the value, or none when the sender was dropped unsent.
// Engine coroutines await a receiver through runtime/engine.hpp.
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/channel_end.hpp"
#include "runtime/executor.hpp"
#include "runtime/waker.hpp"

namespace runtime::oneshot {

namespace detail {
template <class T>
struct State {
    std::mutex mutex;
    std::optional<T> value;
    bool sender_gone = false;
    bool receiver_gone = false;
    Waker waiter;
};

// A sender dropped unsent: the receiver's wait ends without a value.
template <class T>
struct SenderLeaves {
    static void leave(State<T>& s) {
        Waker w;
        {
            std::lock_guard lock(s.mutex);
            s.sender_gone = true;
            w = std::move(s.waiter);
        }
        w.wake();
    }
};

template <class T>
struct ReceiverLeaves {
    static void leave(State<T>& s) {
        std::lock_guard lock(s.mutex);
        s.receiver_gone = true;
        s.waiter = {};
    }
};
}  // namespace detail

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::State<T>> s) : state_(std::move(s)) {}

    // Delivers the value; false (value dropped) when the receiver is gone. One send per channel.
    bool send(T value) {
        auto s = state_.take();
        if (!s) return false;
        Waker w;
        {
            std::lock_guard lock(s->mutex);
            s->sender_gone = true;
            if (s->receiver_gone) return false;
            s->value.emplace(std::move(value));
            w = std::move(s->waiter);
        }
        w.wake();
        return true;
    }
    // True when the receiver was dropped (nobody wants the value any more).
    bool is_closed() const {
        if (!state_) return true;
        std::lock_guard lock(state_->mutex);
        return state_->receiver_gone;
    }

private:
    runtime::detail::ChannelEnd<detail::State<T>, detail::SenderLeaves<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::State<T>> s) : state_(std::move(s)) {}

    // The value if it has arrived (taken), else none; `closed` tells whether it never will.
    std::optional<T> try_recv(bool* closed = nullptr) {
        std::lock_guard lock(state_->mutex);
        if (closed) *closed = state_->sender_gone && !state_->value;
        return std::exchange(state_->value, std::nullopt);
    }
    // Low level, for adapters: the outcome if settled (value or none), else registers `w`.
    std::optional<std::optional<T>> poll(const Waker& w) {
        std::lock_guard lock(state_->mutex);
        if (state_->value || state_->sender_gone) return std::exchange(state_->value, std::nullopt);
        state_->waiter = w;
        return std::nullopt;
    }

    // Low level, for adapters: takes back `w` if poll() left it registered (the wait is over).
    void withdraw(const Waker& w) {
        std::lock_guard lock(state_->mutex);
        if (state_->waiter.same_as(w)) state_->waiter = {};
    }

    auto operator co_await() & {
        struct Awaiter {
            Receiver* rx;
            std::optional<std::optional<T>> outcome;
            bool await_ready() { return false; }
            bool await_suspend(core::coroutine_handle<> h) {
                outcome = rx->poll(runtime::detail::park_current(h));
                if (outcome) runtime::detail::unpark_current();
                return !outcome;
            }
            std::optional<T> await_resume() {
                if (outcome) return std::move(*outcome);
                std::lock_guard lock(rx->state_->mutex);
                return std::exchange(rx->state_->value, std::nullopt);
            }
        };
        return Awaiter{this, std::nullopt};
    }
    auto operator co_await() && { return operator co_await(); }
    // The same wait as an object that refers to this receiver (for select and timeout).
    auto recv() { return operator co_await(); }

private:
    runtime::detail::ChannelEnd<detail::State<T>, detail::ReceiverLeaves<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto s = std::make_shared<detail::State<T>>();
    return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace runtime::oneshot
