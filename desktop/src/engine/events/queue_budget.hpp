#pragma once
// A bound on how many messages of one sender wait in the main window's channel at once. The
// channel itself is unbounded (a send never waits), so without it a flood from one input would
// grow the queue without end and bury everyone else's messages (a remote play, another input's
// GO) behind its own until they are stale.
//
// The sender takes a ticket for each message and drops the message when none is left; the ticket
// travels inside the message and gives its place back when the message is destroyed: applied by
// the event loop, or dropped on the way. Any thread (one atomic count). A copied ticket holds a
// place of its own.
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

namespace tolvane::engine {

class QueueTicket {
public:
    QueueTicket() = default;  // holds no place
    QueueTicket(const QueueTicket& other) : count_(other.count_) {
        if (count_) count_->fetch_add(1, std::memory_order_relaxed);
    }
    QueueTicket(QueueTicket&& other) noexcept = default;
    QueueTicket& operator=(QueueTicket other) noexcept {
        count_.swap(other.count_);
        return *this;
    }
    ~QueueTicket() {
        if (count_) count_->fetch_sub(1, std::memory_order_acq_rel);
    }

private:
    friend class QueueBudget;
    explicit QueueTicket(std::shared_ptr<std::atomic<std::size_t>> count) : count_(std::move(count)) {}
    std::shared_ptr<std::atomic<std::size_t>> count_;
};

class QueueBudget {
public:
    explicit QueueBudget(std::size_t places) : places_(places) {}

    // A ticket while fewer than `places` are out; none when the sender's share is queued already.
    std::optional<QueueTicket> take() {
        std::size_t out = count_->load(std::memory_order_acquire);
        do {
            if (out >= places_) return std::nullopt;
        } while (!count_->compare_exchange_weak(out, out + 1, std::memory_order_acq_rel));
        return QueueTicket(count_);
    }
    // The tickets out now.
    std::size_t waiting() const noexcept { return count_->load(std::memory_order_acquire); }
    std::size_t places() const noexcept { return places_; }

private:
    std::size_t places_;
    std::shared_ptr<std::atomic<std::size_t>> count_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace tolvane::engine
