/*
 * Supplies a monotonic nanosecond clock that counts from its own first call, and wall-clock
 * milliseconds since the Unix epoch.
 */
#include "orrinlink/link_clock.hpp"

#include <chrono>

namespace orrinlink {

std::uint64_t link_clock_ns() noexcept {
    // Initialised once, even with several threads calling; readings are comparable only within
    // this process.
    static const auto base = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - base;
    if (elapsed.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

std::uint64_t unix_time_ms() noexcept {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace orrinlink
