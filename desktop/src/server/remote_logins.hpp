#pragma once
// The clients that proved the password. A login with the right password is given a random token
// (a cookie, see login_cookie) that stands for the password on the client's later requests and is
// checked before any lock-out record: a guessing flood that locks out every address the failure
// table cannot hold leaves the clients already logged in at work. At most `login_limit` tokens are
// kept (the one used least recently goes first); a change of the password ends them all. Tokens
// are compared in constant time and never logged. Any thread; one lock, held briefly.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::server {

inline constexpr std::size_t login_limit = 256;
inline constexpr std::string_view login_cookie_name = "tolvane_login";

class RemoteLogins {
public:
    // A fresh token for a client that has just proved `password`; none without a password, or
    // when the system gives no random bytes.
    std::optional<std::string> issue(std::string_view password);
    // Whether one of `tokens` was issued under `password` and is still kept.
    bool admits(std::span<const std::string_view> tokens, std::string_view password);
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return tokens_.size();
    }

private:
    struct Login {
        std::string token;
        std::uint64_t used = 0;  // when last issued or admitted, in uses of the table
    };
    // Forgets every token when the password is no longer the one they were issued under.
    void follow_password(std::string_view password);
    mutable std::mutex mutex_;
    std::string password_;  // the one the tokens were issued under
    std::vector<Login> tokens_;
    std::uint64_t uses_ = 0;
};

// The Set-Cookie value that hands `token` to the browser: sent back with the page's own requests
// only (SameSite=Strict), out of reach of the page's scripts (HttpOnly), for 30 days.
std::string login_cookie(std::string_view token);

// The values of the login cookie in a request's Cookie fields (the first few, in order).
std::vector<std::string_view> login_tokens(std::span<const std::string_view> cookie_fields);

}  // namespace tolvane::server
