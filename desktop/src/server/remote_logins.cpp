#include "server/remote_logins.hpp"

#include <algorithm>
#include <system_error>

#include "core/record_id.hpp"
#include "server/password_check.hpp"

namespace tolvane::server {

void RemoteLogins::follow_password(std::string_view password) {
    if (constant_time_equal(password, password_)) return;
    tokens_.clear();
    password_ = password;
}

std::optional<std::string> RemoteLogins::issue(std::string_view password) {
    if (password.empty()) return std::nullopt;
    std::string token;
    try {
        // 122 random bits from the system's source: not to be guessed, even by a flood.
        token = core::random_uuid();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    follow_password(password);
    if (tokens_.size() >= login_limit)
        tokens_.erase(std::min_element(tokens_.begin(), tokens_.end(),
                                       [](const Login& a, const Login& b) { return a.used < b.used; }));
    tokens_.push_back({token, ++uses_});
    return token;
}

bool RemoteLogins::admits(std::span<const std::string_view> tokens, std::string_view password) {
    if (tokens.empty() || password.empty()) return false;
    std::lock_guard lock(mutex_);
    follow_password(password);
    // Every kept token is compared with every offered one, so the time taken tells nothing of
    // how much of a token was right.
    Login* found = nullptr;
    for (const std::string_view offered : tokens)
        for (Login& login : tokens_)
            if (constant_time_equal(offered, login.token)) found = &login;
    if (found) found->used = ++uses_;
    return found != nullptr;
}

std::string login_cookie(std::string_view token) {
    return std::string(login_cookie_name) + "=" + std::string(token) +
           "; Path=/; Max-Age=2592000; HttpOnly; SameSite=Strict";
}

std::vector<std::string_view> login_tokens(std::span<const std::string_view> cookie_fields) {
    // A few are enough for a browser that kept an old one beside the new; more would only
    // lengthen the comparisons.
    constexpr std::size_t most = 4;
    std::vector<std::string_view> out;
    for (std::string_view field : cookie_fields) {
        while (!field.empty() && out.size() < most) {
            const auto end = field.find(';');
            std::string_view pair = field.substr(0, end);
            field = end == std::string_view::npos ? std::string_view() : field.substr(end + 1);
            while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t')) pair.remove_prefix(1);
            while (!pair.empty() && (pair.back() == ' ' || pair.back() == '\t')) pair.remove_suffix(1);
            if (pair.size() > login_cookie_name.size() + 1 && pair.starts_with(login_cookie_name) &&
                pair[login_cookie_name.size()] == '=')
                out.push_back(pair.substr(login_cookie_name.size() + 1));
        }
    }
    return out;
}

}  // namespace tolvane::server
