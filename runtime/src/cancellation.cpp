#include "runtime/cancellation.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace runtime {

namespace detail {
struct TokenState {
    std::mutex mutex;
    std::atomic<bool> cancelled{false};
    std::vector<std::weak_ptr<TokenState>> children;
    // A cancel travels down the parents' weak links, so a token keeps its parent alive: a dropped
    // token between two kept ones must still pass a cancel on.
    std::shared_ptr<TokenState> parent;
    std::map<std::uint64_t, Waker> waiters;
    std::uint64_t next_id = 0;

    void cancel() {
        std::vector<std::weak_ptr<TokenState>> kids;
        std::map<std::uint64_t, Waker> wake;
        {
            std::lock_guard lock(mutex);
            if (cancelled.exchange(true)) return;
            kids.swap(children);
            wake.swap(waiters);
        }
        for (auto& [id, w] : wake) w.wake();
        for (auto& k : kids)
            if (auto child = k.lock()) child->cancel();
    }
};
}  // namespace detail

CancellationToken::CancellationToken() : state_(std::make_shared<detail::TokenState>()) {}

void CancellationToken::cancel() const { state_->cancel(); }

bool CancellationToken::is_cancelled() const noexcept { return state_->cancelled.load(); }

CancellationToken CancellationToken::child_token() const {
    auto child = std::make_shared<detail::TokenState>();
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled.load()) {
            // Children that were dropped are pruned as new ones come, so the list stays short.
            std::erase_if(state_->children, [](const auto& w) { return w.expired(); });
            state_->children.push_back(child);
            child->parent = state_;
            return CancellationToken(std::move(child));
        }
    }
    child->cancelled.store(true);
    return CancellationToken(std::move(child));
}

std::uint64_t CancellationToken::register_waker(Waker w) const {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled.load()) {
            const auto id = ++state_->next_id;
            state_->waiters.emplace(id, std::move(w));
            return id;
        }
    }
    w.wake();
    return 0;
}

void CancellationToken::unregister(std::uint64_t id) const noexcept {
    std::lock_guard lock(state_->mutex);
    state_->waiters.erase(id);
}

}  // namespace runtime
