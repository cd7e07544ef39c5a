#pragma once
// The remote password check that guards login, actions and the DeZuVodo routes, with a per-address
// lock-out after wrong guesses (0.5 s per failure in a row, at most 5 s). The table belongs to
// one server run; any worker thread may call the check (it locks the table briefly twice and
// compares outside the lock). The password is compared in constant time and never logged.
// The table holds at most `failure_table_limit` addresses: a failure from a new address when it
// is full first prunes lock-outs that ended long ago; the addresses it still cannot hold share
// one record, so a client with more addresses than the table holds guesses no faster past the
// first guess of each address. That first guess is weighed: the shared record locks out only the
// addresses that have guessed wrong before (remembered in a fixed bit field of hashed addresses),
// so while a flood keeps it locked, a phone that never guessed wrong still logs in with the right
// password. A field filled by a flood from tens of thousands of addresses counts most addresses
// as guessers, as if there were no field.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/server_context.hpp"

namespace tolvane::server {

enum class PasswordVerdict : std::uint8_t { Pass, Unauthorized, TooManyRequests };

inline constexpr std::chrono::milliseconds lockout_step{500};
inline constexpr std::uint32_t lockout_failure_cap = 10;
inline constexpr std::size_t failure_table_limit = 1024;
inline constexpr std::chrono::seconds failure_prune_age{600};

class PasswordFailures {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit PasswordFailures(Clock now) : now_(std::move(now)) {}

    // `client` is the peer's IP address alone; `header` the first "x-remote-password" value.
    PasswordVerdict check(const SharedPassword& password, std::string_view client,
                          std::optional<std::string_view> header);

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return table_.size();
    }

private:
    struct FailureRecord {
        std::uint32_t failures = 0;
        std::chrono::steady_clock::time_point locked_until;
    };
    Clock now_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, FailureRecord> table_;
    FailureRecord overflow_;  // every address a full table cannot hold
    std::vector<bool> guessed_ = std::vector<bool>(std::size_t{1} << 20);  // by hashed address
};

// Whether two byte strings are equal, taking the same path whatever their contents.
bool constant_time_equal(std::string_view a, std::string_view b) noexcept;

}  // namespace tolvane::server
