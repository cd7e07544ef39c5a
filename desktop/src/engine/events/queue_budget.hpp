#pragma once
// A bound on how many messages of one input wait in the main window's channel at once, and on
// how many of those one sender address may hold. The channel itself is unbounded (a send never
// waits), so without it a flood from one input would grow the queue without end and bury
// everyone else's messages (a remote play, another input's GO) behind its own until they are
// stale; and without the shares, addresses flooding the input would leave no place for the
// console beside them.
//
// The shares hold for any number of senders. The places are split evenly among the addresses
// that have something waiting (at most `per_sender` each, at least one), so four or forty
// flooding addresses fill no more than a flood from one would. A few places (`quiet_places`) are
// kept for addresses that flood nothing: one that had nothing waiting when its datagram came and
// none of its messages refused for `quiet_after` takes up to `quiet_per_sender` of that datagram's
// messages there, so a console's GO finds a place however many addresses flood beside it. An
// address that floods sends while it still has messages waiting, has them refused, and so never
// counts as quiet for long. The table of addresses is bounded (`max_senders`): when it
// is full, addresses with nothing waiting are forgotten, quiet ones first.
//
// The sender takes a ticket for each message and drops the message when none is left; the ticket
// travels inside the message and gives its place back when the message is destroyed: applied by
// the event loop, or dropped on the way. Tickets end on any thread (atomic counts); `take` and
// the per-address table belong to the taking thread (the input's own strand). A copied ticket
// holds a place of its own.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::engine {

namespace queue_budget_detail {
struct Counts {
    std::atomic<std::size_t> waiting{0};  // tickets out
    std::atomic<std::size_t> senders{0};  // addresses holding at least one of them
};
}  // namespace queue_budget_detail

class QueueTicket {
public:
    QueueTicket() = default;  // holds no place
    QueueTicket(const QueueTicket& other) : counts_(other.counts_), share_(other.share_) {
        if (counts_) counts_->waiting.fetch_add(1, std::memory_order_relaxed);
        // The original still holds its place: the address has something waiting already.
        if (share_) share_->fetch_add(1, std::memory_order_relaxed);
    }
    QueueTicket(QueueTicket&& other) noexcept = default;
    QueueTicket& operator=(QueueTicket other) noexcept {
        counts_.swap(other.counts_);
        share_.swap(other.share_);
        return *this;
    }
    ~QueueTicket() {
        if (share_ && share_->fetch_sub(1, std::memory_order_acq_rel) == 1)
            counts_->senders.fetch_sub(1, std::memory_order_acq_rel);
        if (counts_) counts_->waiting.fetch_sub(1, std::memory_order_acq_rel);
    }

private:
    using Counts = std::shared_ptr<queue_budget_detail::Counts>;
    using Share = std::shared_ptr<std::atomic<std::size_t>>;
    friend class QueueBudget;
    QueueTicket(Counts counts, Share share) : counts_(std::move(counts)), share_(std::move(share)) {}
    Counts counts_;
    Share share_;  // the sender address's own count; none for a ticket taken without one
};

class QueueBudget {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::size_t quiet_per_sender = 4;
    static constexpr std::chrono::milliseconds quiet_after{500};

    // `places` in all, at most `per_sender` for each sender address, `quiet_places` of them kept
    // for addresses that flood nothing; `max_senders` addresses in the table (4 x places unless
    // given).
    explicit QueueBudget(std::size_t places, std::size_t per_sender = static_cast<std::size_t>(-1),
                         std::size_t quiet_places = 0, std::size_t max_senders = 0)
        : places_(places),
          per_sender_(std::min(per_sender, places)),
          quiet_places_(std::min(quiet_places, places)),
          max_senders_(std::max(max_senders != 0 ? max_senders : 4 * places, places + 1)) {}

    // A ticket while fewer than `places` are out; none when the input's share is queued already.
    std::optional<QueueTicket> take() {
        if (!take_place(places_)) return std::nullopt;
        return QueueTicket(counts_, nullptr);
    }
    // The same for a message of `sender`, received at `now`, within the shares above;
    // `taken_for_datagram`: the tickets taken for the same datagram before this one.
    std::optional<QueueTicket> take(std::string_view sender, TimePoint now, std::size_t taken_for_datagram = 0) {
        Sender* entry = find_or_add(sender, now);
        if (!entry) return std::nullopt;
        const std::size_t own = entry->waiting->load(std::memory_order_acquire);
        const std::size_t holding = counts_->senders.load(std::memory_order_acquire) + (own == 0 ? 1 : 0);
        const std::size_t shared = places_ - quiet_places_;
        const std::size_t even = shared / std::max<std::size_t>(1, holding);
        const std::size_t share = std::min(per_sender_, std::max<std::size_t>(1, even));
        // Quiet: nothing waiting but this datagram's own, and nothing refused lately.
        const bool quiet = own <= taken_for_datagram && is_quiet(*entry, now);
        const std::size_t quiet_share = std::min(per_sender_, quiet_per_sender);
        const bool placed = (own < share && take_place(shared)) ||
                            (quiet && quiet_places_ > 0 && taken_for_datagram < quiet_share && take_place(places_));
        if (!placed) {
            entry->refused_at = now;
            return std::nullopt;
        }
        if (entry->waiting->fetch_add(1, std::memory_order_acq_rel) == 0)
            counts_->senders.fetch_add(1, std::memory_order_acq_rel);
        return QueueTicket(counts_, entry->waiting);
    }
    // The tickets out now, of everyone or of one sender address.
    std::size_t waiting() const noexcept { return counts_->waiting.load(std::memory_order_acquire); }
    std::size_t waiting(std::string_view sender) const noexcept {
        const auto found = senders_.find(sender);
        return found == senders_.end() ? 0 : found->second.waiting->load(std::memory_order_acquire);
    }
    std::size_t places() const noexcept { return places_; }
    std::size_t per_sender() const noexcept { return per_sender_; }
    std::size_t known_senders() const noexcept { return senders_.size(); }

private:
    struct Sender {
        std::shared_ptr<std::atomic<std::size_t>> waiting = std::make_shared<std::atomic<std::size_t>>(0);
        std::optional<TimePoint> refused_at;  // the last message of it that found no place
    };

    static bool is_quiet(const Sender& entry, TimePoint now) {
        return !entry.refused_at || now - *entry.refused_at >= quiet_after;
    }
    Sender* find_or_add(std::string_view sender, TimePoint now) {
        if (const auto found = senders_.find(sender); found != senders_.end()) return &found->second;
        if (senders_.size() >= max_senders_) {
            // Addresses with nothing waiting are forgotten: first those that count as quiet (they
            // lose nothing), then, when every one of them was refused lately, those too. At most
            // `places` addresses hold a place, and the table holds more than that.
            std::erase_if(senders_, [now](const auto& entry) {
                return entry.second.waiting->load(std::memory_order_acquire) == 0 && is_quiet(entry.second, now);
            });
            if (senders_.size() >= max_senders_)
                std::erase_if(senders_, [](const auto& entry) {
                    return entry.second.waiting->load(std::memory_order_acquire) == 0;
                });
            if (senders_.size() >= max_senders_) return nullptr;
        }
        return &senders_.emplace(std::string(sender), Sender{}).first->second;
    }
    bool take_place(std::size_t limit) {
        std::size_t out = counts_->waiting.load(std::memory_order_acquire);
        do {
            if (out >= limit) return false;
        } while (!counts_->waiting.compare_exchange_weak(out, out + 1, std::memory_order_acq_rel));
        return true;
    }

    std::size_t places_;
    std::size_t per_sender_;
    std::size_t quiet_places_;
    std::size_t max_senders_;
    std::shared_ptr<queue_budget_detail::Counts> counts_ = std::make_shared<queue_budget_detail::Counts>();
    std::map<std::string, Sender, std::less<>> senders_;
};

}  // namespace tolvane::engine
