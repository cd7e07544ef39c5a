#pragma once
// Multi-producer, single-consumer queues between any threads.
//   unbounded_channel<T>() -> {UnboundedSender, Receiver}: send() never waits.
//   channel<T>(capacity)   -> {Sender, Receiver}: co_await send() waits for room; waiting
//                             senders are served in FIFO order; try_send() fails when full.
// Senders are copyable; the receiver is one. recv() yields none once every sender is gone and the
// queue is drained; sends fail (value dropped) once the receiver is gone. The receiving task is
// woken on its own executor. A receive that loses a select leaves its message in the queue.
#include <cstddef>
#include <deque>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/channel_end.hpp"
#include "runtime/executor.hpp"
#include "runtime/waker.hpp"

namespace runtime::mpsc {

namespace detail {

template <class T>
struct SendWaiter {
    std::optional<T> value;
    Waker waker;
    bool done = false;     // value moved into the queue
    bool failed = false;   // receiver gone
};

template <class T>
struct Chan {
    explicit Chan(std::size_t cap) : capacity(cap) {}
    std::mutex mutex;
    std::deque<T> queue;
    std::size_t capacity;
    std::size_t senders = 0;
    bool receiver_gone = false;
    Waker receiver;
    std::list<SendWaiter<T>*> send_waiters;

    // Under the lock: move waiting senders' values into free room; returns who to wake.
    void admit_waiting(std::deque<Waker>& wake) {
        while (!send_waiters.empty() && queue.size() < capacity) {
            SendWaiter<T>* w = send_waiters.front();
            send_waiters.pop_front();
            queue.push_back(std::move(*w->value));
            w->done = true;
            wake.push_back(std::move(w->waker));
        }
    }

    // The receiver stops the channel: later sends fail, waiting senders are released; queued
    // values stay readable.
    void close_receiving() {
        std::deque<Waker> wake;
        {
            std::lock_guard lock(mutex);
            receiver_gone = true;
            receiver = {};
            for (auto* w : send_waiters) {
                w->failed = true;
                wake.push_back(std::move(w->waker));
            }
            send_waiters.clear();
        }
        for (auto& w : wake) w.wake();
    }
};

// The last sender gone: the receiver wakes to drain the queue and then sees the end.
template <class T>
struct SenderCount : runtime::detail::CountedBy<&Chan<T>::senders> {
    static void leave(Chan<T>& c) {
        Waker w;
        {
            std::lock_guard lock(c.mutex);
            if (--c.senders == 0) w = std::move(c.receiver);
        }
        w.wake();
    }
};

template <class T>
struct ReceiverLeaves {
    static void leave(Chan<T>& c) { c.close_receiving(); }
};

template <class T>
class SenderBase {
public:
    SenderBase() = default;
    // A copy of an empty sender is empty too; sending on it fails as on a closed channel.
    explicit SenderBase(std::shared_ptr<Chan<T>> c) : chan_(std::move(c)) {}

    bool is_closed() const {
        if (!chan_) return true;
        std::lock_guard lock(chan_->mutex);
        return chan_->receiver_gone;
    }
    // Identity of the channel, for registries that must remove only their own sender.
    bool same_channel(const SenderBase& other) const noexcept { return chan_.get() == other.chan_.get(); }

protected:
    // Queue the value if there is room and nobody waits before us.
    enum class Outcome { Sent, Full, Closed };
    Outcome try_push(T& value) {
        if (!chan_) return Outcome::Closed;
        Waker w;
        {
            std::lock_guard lock(chan_->mutex);
            if (chan_->receiver_gone) return Outcome::Closed;
            if (chan_->queue.size() >= chan_->capacity || !chan_->send_waiters.empty()) return Outcome::Full;
            chan_->queue.push_back(std::move(value));
            w = std::move(chan_->receiver);
        }
        w.wake();
        return Outcome::Sent;
    }
    runtime::detail::ChannelEnd<Chan<T>, SenderCount<T>> chan_;
};

}  // namespace detail

template <class T>
class UnboundedSender : public detail::SenderBase<T> {
public:
    using detail::SenderBase<T>::SenderBase;
    // Any thread. False (value dropped) when the receiver is gone.
    bool send(T value) { return this->try_push(value) == detail::SenderBase<T>::Outcome::Sent; }
};

enum class TrySendError { Full, Closed };

template <class T>
class Sender : public detail::SenderBase<T> {
    using Base = detail::SenderBase<T>;

public:
    using Base::Base;

    // Any thread. Fails without waiting when the queue is full or the receiver is gone.
    core::expected<void, TrySendError> try_send(T value) {
        switch (this->try_push(value)) {
            case Base::Outcome::Sent: return {};
            case Base::Outcome::Full: return core::unexpected(TrySendError::Full);
            case Base::Outcome::Closed: break;
        }
        return core::unexpected(TrySendError::Closed);
    }

    // From a task: waits for room (FIFO among waiting senders). Yields false when the receiver is
    // gone (the value is dropped). Destroying the wait before it was admitted withdraws the value.
    auto send(T value) {
        struct Awaiter {
            Sender* tx;
            detail::SendWaiter<T> node;
            bool queued = false;
            Awaiter(Sender* s, T v) : tx(s) { node.value.emplace(std::move(v)); }
            Awaiter(Awaiter&& o) noexcept : tx(o.tx), node(std::move(o.node)) {}
            ~Awaiter() {
                if (!queued) return;
                std::lock_guard lock(tx->chan_->mutex);
                if (!node.done && !node.failed) tx->chan_->send_waiters.remove(&node);
            }
            bool await_ready() {
                auto outcome = tx->try_push(*node.value);
                if (outcome == Base::Outcome::Full) return false;
                node.failed = outcome == Base::Outcome::Closed;
                node.done = !node.failed;
                return true;
            }
            bool await_suspend(core::coroutine_handle<> h) {
                Waker receiver;
                {
                    std::lock_guard lock(tx->chan_->mutex);
                    auto& chan = *tx->chan_;
                    if (chan.receiver_gone) {
                        node.failed = true;
                        return false;
                    }
                    // The receiver (on another thread) may have made room since await_ready
                    // looked; it admits only parked senders, so take the room now or wait forever.
                    if (chan.queue.size() >= chan.capacity || !chan.send_waiters.empty()) {
                        node.waker = runtime::detail::park_current(h);
                        chan.send_waiters.push_back(&node);
                        queued = true;
                        return true;
                    }
                    chan.queue.push_back(std::move(*node.value));
                    node.done = true;
                    receiver = std::move(chan.receiver);
                }
                receiver.wake();
                return false;
            }
            bool await_resume() {
                if (!queued) return node.done;
                std::lock_guard lock(tx->chan_->mutex);
                return node.done;
            }
        };
        return Awaiter(this, std::move(value));
    }
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::Chan<T>> c) : chan_(std::move(c)) {}

    // The next value if one is queued; `closed` tells whether no more can come.
    std::optional<T> try_recv(bool* closed = nullptr) {
        auto outcome = poll(Waker());
        if (closed) *closed = outcome.has_value() && !outcome->has_value();
        return outcome ? std::move(*outcome) : std::nullopt;
    }
    // Low level, for adapters: a value, or none when closed and drained; nothing (and `w` is
    // registered) when the queue is empty but senders remain.
    std::optional<std::optional<T>> poll(const Waker& w) {
        std::deque<Waker> wake;
        std::optional<std::optional<T>> outcome;
        {
            std::lock_guard lock(chan_->mutex);
            if (!chan_->queue.empty()) {
                outcome.emplace(std::move(chan_->queue.front()));
                chan_->queue.pop_front();
                chan_->admit_waiting(wake);
            } else if (chan_->senders == 0) {
                outcome.emplace(std::nullopt);
            } else if (w) {
                chan_->receiver = w;
            }
        }
        for (auto& s : wake) s.wake();
        return outcome;
    }

    // Low level, for adapters: takes back `w` if poll() left it registered (the wait is over).
    void withdraw(const Waker& w) {
        std::lock_guard lock(chan_->mutex);
        if (chan_->receiver.same_as(w)) chan_->receiver = {};
    }

    // From a task: the next value, or none when every sender is gone and the queue is empty.
    auto recv() {
        struct Awaiter {
            Receiver* rx;
            std::optional<std::optional<T>> outcome;
            bool await_ready() {
                outcome = rx->poll(Waker());
                return outcome.has_value();
            }
            bool await_suspend(core::coroutine_handle<> h) {
                outcome = rx->poll(runtime::detail::park_current(h));
                if (outcome) runtime::detail::unpark_current();
                return !outcome;
            }
            std::optional<T> await_resume() {
                // Woken: a value arrived or the last sender left. Only this receiver takes values.
                if (!outcome) outcome = rx->poll(Waker());
                return outcome ? std::move(*outcome) : std::nullopt;
            }
        };
        return Awaiter{this, std::nullopt};
    }
    // Stops the channel: later sends fail, waiting senders are released; queued values stay
    // readable.
    void close() {
        if (chan_) chan_->close_receiving();
    }

private:
    runtime::detail::ChannelEnd<detail::Chan<T>, detail::ReceiverLeaves<T>> chan_;
};

template <class T>
std::pair<UnboundedSender<T>, Receiver<T>> unbounded_channel() {
    auto c = std::make_shared<detail::Chan<T>>(std::numeric_limits<std::size_t>::max());
    return {UnboundedSender<T>(c), Receiver<T>(c)};
}

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
    auto c = std::make_shared<detail::Chan<T>>(capacity == 0 ? 1 : capacity);
    return {Sender<T>(c), Receiver<T>(c)};
}

}  // namespace runtime::mpsc
