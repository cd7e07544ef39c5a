#include "server/password_check.hpp"

#include <algorithm>
#include <functional>
#include <limits>

#include "server/text_rules.hpp"

namespace tolvane::server {

bool constant_time_equal(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = std::max(a.size(), b.size());
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
        unsigned y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
        diff |= x ^ y;
    }
    // Read through a volatile so the loop is not cut short by the optimiser.
    volatile unsigned result = diff;
    return result == 0;
}

PasswordVerdict PasswordFailures::check(const SharedPassword& password, std::string_view client,
                                        std::optional<std::string_view> header) {
    const std::string expected = password.get();
    if (expected.empty()) return PasswordVerdict::Pass;
    if (!header || header->empty()) return PasswordVerdict::Unauthorized;

    const std::string key(client);
    const std::size_t bit = std::hash<std::string>{}(key) % guessed_.size();
    {
        std::lock_guard lock(mutex_);
        const auto it = table_.find(key);
        const auto& record = it != table_.end() ? it->second : overflow_;
        // An address the table does not hold is in the shared record only while the table is full,
        // and only once it has guessed wrong.
        const bool counted = it != table_.end() || (table_.size() >= failure_table_limit && guessed_[bit]);
        if (counted && now_() < record.locked_until) return PasswordVerdict::TooManyRequests;
    }

    // Both comparisons always run: plain ASCII passwords arrive unencoded, others percent-encoded.
    const bool raw = constant_time_equal(*header, expected);
    const bool decoded = constant_time_equal(percent_decode(*header), expected);

    std::lock_guard lock(mutex_);
    if (raw || decoded) {
        table_.erase(key);
        return PasswordVerdict::Pass;
    }
    const auto now = now_();
    if (table_.size() >= failure_table_limit && !table_.contains(key))
        std::erase_if(table_, [&](const auto& entry) { return entry.second.locked_until + failure_prune_age <= now; });
    // Like a pruned record, the shared one starts again once its lock-out ended long ago.
    if (overflow_.locked_until + failure_prune_age <= now) overflow_ = FailureRecord{0, now};
    FailureRecord* record = &overflow_;
    if (auto it = table_.find(key); it != table_.end())
        record = &it->second;
    else if (table_.size() < failure_table_limit)
        record = &table_.try_emplace(key, FailureRecord{0, now}).first->second;
    if (record == &overflow_) guessed_[bit] = true;
    if (record->failures < std::numeric_limits<std::uint32_t>::max()) ++record->failures;
    record->locked_until = now + std::min(record->failures, lockout_failure_cap) * lockout_step;
    return PasswordVerdict::Unauthorized;
}

}  // namespace tolvane::server
