#include "web_remote_browser/reconnect_backoff.hpp"

#include <algorithm>

namespace web_remote {

std::chrono::milliseconds ReconnectBackoff::next() noexcept {
    // Doubling stops well before the shift could overflow: the cap is reached after 5 failures.
    const std::uint32_t doublings = std::min<std::uint32_t>(failures_, 16);
    ++failures_;
    return std::min(longest, first * (std::int64_t{1} << doublings));
}

}  // namespace web_remote
