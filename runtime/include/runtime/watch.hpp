#pragma once
// A latest-value channel: one sender, any number of receivers, any threads. The sender replaces
// the value and bumps its version; a receiver sees only the newest value, so a slow receiver
// skips the versions it missed instead of queueing them. changed() waits for a version newer
// than the last one the receiver marked seen, and yields false once the sender is gone and
// nothing newer is left. Waiting receivers are woken on their own executors.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/channel_end.hpp"
#include "runtime/executor.hpp"
#include "runtime/waiter_list.hpp"
#include "runtime/waker.hpp"

namespace runtime::watch {

namespace detail {
template <class T>
struct State {
    explicit State(T v) : value(std::move(v)) {}
    std::mutex mutex;
    T value;
    std::uint64_t version = 1;
    bool sender_gone = false;
    std::size_t receivers = 0;
    runtime::detail::WaiterList waiters;
};

// The sender gone: every waiting receiver wakes to find nothing newer.
template <class T>
struct SenderLeaves {
    static void leave(State<T>& s) {
        std::unique_lock lock(s.mutex);
        s.sender_gone = true;
        s.waiters.wake_all(lock);
    }
};

template <class T>
using ReceiverCount = runtime::detail::CountedBy<&State<T>::receivers>;
}  // namespace detail

template <class T>
class Receiver {
public:
    Receiver() = default;
    Receiver(std::shared_ptr<detail::State<T>> s, std::uint64_t seen) : state_(std::move(s)), seen_(seen) {}

    // A copy of the current value; does not mark it seen.
    T borrow() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }
    // A copy of the current value, marked seen.
    T borrow_and_update() {
        std::lock_guard lock(state_->mutex);
        seen_ = state_->version;
        return state_->value;
    }
    // Marks the current value seen and hands it with its version to `read(const T&, version)`
    // under the channel's lock, without a copy: for readers that share what they make of one
    // version. `read` must not touch the channel.
    template <class F>
    decltype(auto) read_and_update(F&& read) {
        std::lock_guard lock(state_->mutex);
        seen_ = state_->version;
        return read(std::as_const(state_->value), state_->version);
    }
    bool has_changed() const {
        std::lock_guard lock(state_->mutex);
        return state_->version != seen_;
    }
    void mark_seen() {
        std::lock_guard lock(state_->mutex);
        seen_ = state_->version;
    }

    // Low level, for adapters (runtime_asio's engine_changed, the remote server's streams): true
    // when a newer version is there (now marked seen); false when the sender is gone with nothing
    // newer; otherwise `w` is listed through `slot` and woken at the next change, and the answer is
    // none. A listed slot must be unlisted before it goes away.
    using PollSlot = runtime::detail::WaiterEntry;
    std::optional<bool> poll_changed(PollSlot& slot, const Waker& w) {
        std::lock_guard lock(state_->mutex);
        if (state_->version != seen_) {
            seen_ = state_->version;
            return true;
        }
        if (state_->sender_gone) return false;
        state_->waiters.listen(slot, w);
        return std::nullopt;
    }
    void unlisten(PollSlot& slot) {
        if (!slot.listed()) return;
        std::lock_guard lock(state_->mutex);
        state_->waiters.unlisten(slot);
    }
    // Forgets the version seen, so the next wait completes at once.
    void mark_unseen() {
        std::lock_guard lock(state_->mutex);
        seen_ = 0;
    }

    // From a task: waits for a newer version and marks it seen (read it with borrow()). False
    // when the sender is gone without a newer version.
    auto changed() {
        struct Awaiter {
            Receiver* rx;
            PollSlot entry;
            ~Awaiter() { rx->unlisten(entry); }
            bool settled() const { return rx->state_->version != rx->seen_ || rx->state_->sender_gone; }
            bool await_ready() {
                std::lock_guard lock(rx->state_->mutex);
                return settled();
            }
            bool await_suspend(core::coroutine_handle<> h) {
                return runtime::detail::park_unless_ready(rx->state_->mutex, rx->state_->waiters, entry, h,
                                                          [this] { return settled(); });
            }
            bool await_resume() {
                std::lock_guard lock(rx->state_->mutex);
                rx->state_->waiters.unlisten(entry);
                if (rx->state_->version == rx->seen_) return false;
                rx->seen_ = rx->state_->version;
                return true;
            }
        };
        return Awaiter{this, {}};
    }

private:
    runtime::detail::ChannelEnd<detail::State<T>, detail::ReceiverCount<T>> state_;
    std::uint64_t seen_ = 0;
};

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::State<T>> s) : state_(std::move(s)) {}

    // Any thread: replaces the value and wakes every waiting receiver.
    void send(T value) {
        send_if_modified([&](T& v) {
            v = std::move(value);
            return true;
        });
    }
    // Replaces the value only when it differs (needs operator==); true when it did.
    bool send_if_different(T value) {
        return send_if_modified([&](T& v) {
            if (v == value) return false;
            v = std::move(value);
            return true;
        });
    }
    // `modify(T&) -> bool` edits in place; receivers are told only when it returns true.
    template <class F>
    bool send_if_modified(F&& modify) {
        std::unique_lock lock(state_->mutex);
        if (!modify(state_->value)) return false;
        ++state_->version;
        state_->waiters.wake_all(lock);
        return true;
    }
    T borrow() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }
    std::size_t receiver_count() const {
        std::lock_guard lock(state_->mutex);
        return state_->receivers;
    }
    // A new receiver that counts the current value as seen.
    Receiver<T> subscribe() const {
        std::uint64_t version;
        {
            std::lock_guard lock(state_->mutex);
            version = state_->version;
        }
        return Receiver<T>(state_.shared(), version);
    }

private:
    runtime::detail::ChannelEnd<detail::State<T>, detail::SenderLeaves<T>> state_;
};

// The first receiver counts the initial value as seen, like subscribe(); borrow() reads it.
template <class T>
std::pair<Sender<T>, Receiver<T>> channel(T initial) {
    auto s = std::make_shared<detail::State<T>>(std::move(initial));
    return {Sender<T>(s), Receiver<T>(s, s->version)};
}

}  // namespace runtime::watch
