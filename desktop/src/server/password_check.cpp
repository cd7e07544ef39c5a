#include "server/password_check.hpp"

#include <algorithm>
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
    {
        std::lock_guard lock(mutex_);
        auto it = table_.find(key);
        if (it != table_.end() && now_() < it->second.locked_until) return PasswordVerdict::TooManyRequests;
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
    if (table_.size() >= failure_table_limit) {
        std::erase_if(table_, [&](const auto& entry) { return entry.second.locked_until + failure_prune_age <= now; });
        // A full table still counts a new address: otherwise anyone who first fills it from
        // 1,024 addresses could guess from the next one without ever being locked out. The
        // earliest `locked_until` is the record whose lock-out ended longest ago, or, when every
        // record is locked out, the one whose lock-out ends first.
        if (table_.size() >= failure_table_limit && !table_.contains(key)) {
            table_.erase(std::min_element(table_.begin(), table_.end(), [](const auto& a, const auto& b) {
                return a.second.locked_until < b.second.locked_until;
            }));
        }
    }
    auto [it, fresh] = table_.try_emplace(key, FailureRecord{0, now});
    auto& record = it->second;
    if (record.failures < std::numeric_limits<std::uint32_t>::max()) ++record.failures;
    record.locked_until = now + std::min(record.failures, lockout_failure_cap) * lockout_step;
    return PasswordVerdict::Unauthorized;
}

}  // namespace tolvane::server
