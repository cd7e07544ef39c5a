#pragma once
// A bound on how many messages of one input wait in the main window's channel at once, and on
// how many of those one sender address may hold. The channel itself is unbounded (a send never
// waits), so without it a flood from one input would grow the queue without end and bury
// everyone else's messages (a remote play, another input's GO) behind its own until they are
// stale; and without the sender's share one address flooding the input would leave no place for
// the console beside it.
//
// The sender takes a ticket for each message and drops the message when none is left; the ticket
// travels inside the message and gives its place back when the message is destroyed: applied by
// the event loop, or dropped on the way. Tickets end on any thread (atomic counts); `take` and
// the per-address counts belong to the taking thread (the input's own strand). A copied ticket
// holds a place of its own.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::engine {

class QueueTicket {
public:
    QueueTicket() = default;  // holds no place
    QueueTicket(const QueueTicket& other) : count_(other.count_), share_(other.share_) {
        if (count_) count_->fetch_add(1, std::memory_order_relaxed);
        if (share_) share_->fetch_add(1, std::memory_order_relaxed);
    }
    QueueTicket(QueueTicket&& other) noexcept = default;
    QueueTicket& operator=(QueueTicket other) noexcept {
        count_.swap(other.count_);
        share_.swap(other.share_);
        return *this;
    }
    ~QueueTicket() {
        if (share_) share_->fetch_sub(1, std::memory_order_acq_rel);
        if (count_) count_->fetch_sub(1, std::memory_order_acq_rel);
    }

private:
    using Count = std::shared_ptr<std::atomic<std::size_t>>;
    friend class QueueBudget;
    QueueTicket(Count count, Count share) : count_(std::move(count)), share_(std::move(share)) {}
    Count count_;
    Count share_;  // the sender address's own count; none for a ticket taken without one
};

class QueueBudget {
public:
    // `per_sender` of the `places` for each sender address.
    explicit QueueBudget(std::size_t places, std::size_t per_sender = static_cast<std::size_t>(-1))
        : places_(places), per_sender_(std::min(per_sender, places)) {}

    // A ticket while fewer than `places` are out; none when the input's share is queued already.
    std::optional<QueueTicket> take() {
        if (!take_place()) return std::nullopt;
        return QueueTicket(count_, nullptr);
    }
    // The same, and only while `sender` holds fewer than `per_sender` of them.
    std::optional<QueueTicket> take(std::string_view sender) {
        auto found = senders_.find(sender);
        if (found == senders_.end()) {
            // At most `places` addresses hold a place at once: past that many, some hold none,
            // and when none is found every place is taken.
            if (senders_.size() >= places_)
                std::erase_if(senders_, [](const auto& entry) { return entry.second->load(std::memory_order_acquire) == 0; });
            if (senders_.size() >= places_) return std::nullopt;
            found = senders_.emplace(std::string(sender), std::make_shared<std::atomic<std::size_t>>(0)).first;
        }
        if (found->second->load(std::memory_order_acquire) >= per_sender_ || !take_place()) return std::nullopt;
        found->second->fetch_add(1, std::memory_order_relaxed);
        return QueueTicket(count_, found->second);
    }
    // The tickets out now, of everyone or of one sender address.
    std::size_t waiting() const noexcept { return count_->load(std::memory_order_acquire); }
    std::size_t waiting(std::string_view sender) const noexcept {
        const auto found = senders_.find(sender);
        return found == senders_.end() ? 0 : found->second->load(std::memory_order_acquire);
    }
    std::size_t places() const noexcept { return places_; }
    std::size_t per_sender() const noexcept { return per_sender_; }

private:
    bool take_place() {
        std::size_t out = count_->load(std::memory_order_acquire);
        do {
            if (out >= places_) return false;
        } while (!count_->compare_exchange_weak(out, out + 1, std::memory_order_acq_rel));
        return true;
    }

    std::size_t places_;
    std::size_t per_sender_;
    std::shared_ptr<std::atomic<std::size_t>> count_ = std::make_shared<std::atomic<std::size_t>>(0);
    std::map<std::string, std::shared_ptr<std::atomic<std::size_t>>, std::less<>> senders_;
};

}  // namespace tolvane::engine
