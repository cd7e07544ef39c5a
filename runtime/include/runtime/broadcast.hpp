#pragma once
// A multi-producer, multi-consumer channel in which every receiver sees every value, from any
// threads. The channel keeps the last `capacity` values; a receiver that falls further behind
// loses the oldest: its next recv() reports Lagged with how many it missed and then continues
// with the oldest value still kept. recv() reports Closed once every sender is gone and the
// receiver has read everything kept. A value sent while no receiver exists is dropped.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "core/expected.hpp"
#include "runtime/channel_end.hpp"
#include "runtime/executor.hpp"
#include "runtime/waiter_list.hpp"
#include "runtime/waker.hpp"

namespace runtime::broadcast {

struct RecvError {
    enum class Kind { Lagged, Closed } kind;
    std::uint64_t missed = 0;  // for Lagged
    bool operator==(const RecvError&) const = default;
};

namespace detail {
template <class T>
struct State {
    explicit State(std::size_t cap) : capacity(cap == 0 ? 1 : cap) {}
    std::mutex mutex;
    std::size_t capacity;
    std::deque<T> kept;
    std::uint64_t first_seq = 0;  // sequence number of kept.front()
    std::size_t senders = 0;
    std::size_t receivers = 0;
    runtime::detail::WaiterList waiters;
    std::uint64_t next_seq() const { return first_seq + kept.size(); }
};

// The last sender gone: waiting receivers wake to read what is kept and then see Closed.
template <class T>
struct SenderCount : runtime::detail::CountedBy<&State<T>::senders> {
    static void leave(State<T>& s) {
        std::unique_lock lock(s.mutex);
        if (--s.senders == 0) s.waiters.wake_all(lock);
    }
};

template <class T>
using ReceiverCount = runtime::detail::CountedBy<&State<T>::receivers>;
}  // namespace detail

template <class T>
class Receiver {
public:
    Receiver() = default;
    Receiver(std::shared_ptr<detail::State<T>> s, std::uint64_t next) : state_(std::move(s)), next_(next) {}

    // The next value if one is kept; `pending` is set when nothing is there yet (not closed).
    core::expected<T, RecvError> try_recv(bool* pending = nullptr) {
        std::lock_guard lock(state_->mutex);
        bool empty = false;
        auto r = take_locked(empty);
        if (pending) *pending = empty;
        return r;
    }

    // From a task: the next value, or why there is none (Lagged: call again for the oldest kept).
    auto recv() {
        struct Awaiter {
            Receiver* rx;
            runtime::detail::WaiterEntry entry;
            ~Awaiter() { unlist(); }
            void unlist() {
                if (!entry.listed()) return;
                std::lock_guard lock(rx->state_->mutex);
                rx->state_->waiters.unlisten(entry);
            }
            bool ready_locked() const {
                return rx->next_ < rx->state_->next_seq() || rx->state_->senders == 0;
            }
            bool await_ready() {
                std::lock_guard lock(rx->state_->mutex);
                return ready_locked();
            }
            bool await_suspend(core::coroutine_handle<> h) {
                return runtime::detail::park_unless_ready(rx->state_->mutex, rx->state_->waiters, entry, h,
                                                          [this] { return ready_locked(); });
            }
            core::expected<T, RecvError> await_resume() {
                unlist();
                return rx->try_recv();
            }
        };
        return Awaiter{this, {}};
    }

private:
    core::expected<T, RecvError> take_locked(bool& empty) {
        auto& s = *state_;
        if (next_ < s.first_seq) {
            const std::uint64_t missed = s.first_seq - next_;
            next_ = s.first_seq;
            return core::unexpected(RecvError{RecvError::Kind::Lagged, missed});
        }
        if (next_ < s.next_seq()) return s.kept[static_cast<std::size_t>(next_++ - s.first_seq)];
        empty = s.senders != 0;
        return core::unexpected(RecvError{RecvError::Kind::Closed, 0});
    }
    runtime::detail::ChannelEnd<detail::State<T>, detail::ReceiverCount<T>> state_;
    std::uint64_t next_ = 0;
};

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::State<T>> s) : state_(std::move(s)) {}

    // Any thread. Returns how many receivers will see the value (0: dropped).
    std::size_t send(T value) {
        std::unique_lock lock(state_->mutex);
        auto& s = *state_;
        const std::size_t receivers = s.receivers;
        if (receivers == 0) return 0;
        s.kept.push_back(std::move(value));
        if (s.kept.size() > s.capacity) {
            s.kept.pop_front();
            ++s.first_seq;
        }
        s.waiters.wake_all(lock);
        return receivers;
    }
    // A receiver that sees values sent from now on.
    Receiver<T> subscribe() const {
        std::uint64_t next;
        {
            std::lock_guard lock(state_->mutex);
            next = state_->next_seq();
        }
        return Receiver<T>(state_.shared(), next);
    }
    std::size_t receiver_count() const {
        std::lock_guard lock(state_->mutex);
        return state_->receivers;
    }

private:
    runtime::detail::ChannelEnd<detail::State<T>, detail::SenderCount<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
    auto s = std::make_shared<detail::State<T>>(capacity);
    Sender<T> tx(s);
    auto rx = tx.subscribe();
    return {std::move(tx), std::move(rx)};
}

}  // namespace runtime::broadcast
