#pragma once
// How long the page waits before it opens the desk's event stream again after the stream dropped:
// 250 ms, then twice as long after each further failure, never more than 5 s, so a desk that comes
// back is found within 5 s while a desk that is gone is not asked every few milliseconds. An opened
// stream starts the sequence over.
#include <chrono>
#include <cstdint>

namespace web_remote {

class ReconnectBackoff {
public:
    static constexpr std::chrono::milliseconds first{250};
    static constexpr std::chrono::milliseconds longest{5000};

    // The wait before the next attempt; each call counts one more failure.
    std::chrono::milliseconds next() noexcept;
    // The stream opened.
    void reset() noexcept { failures_ = 0; }

private:
    std::uint32_t failures_ = 0;
};

}  // namespace web_remote
