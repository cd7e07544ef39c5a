/*
 * Reads the desk's clock answers and reduces a set of timed samples to one offset; both functions
 * are pure and report unusable input as none.
 */
#include "web_remote_browser/clock_sync.hpp"

#include <charconv>

namespace web_remote {

std::optional<std::int64_t> parse_clock_text(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    // A number beyond 64 bits comes back as an error, so too many digits give none, not a wrapped
    // value.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> clock_offset_ms(std::span<const ClockSample> samples) {
    const ClockSample* best = nullptr;
    for (const ClockSample& s : samples) {
        if (!s.desk_ms || s.received_ms < s.sent_ms) continue;
        // The comparison is strict: of equally short round trips the first stays.
        if (!best || s.received_ms - s.sent_ms < best->received_ms - best->sent_ms) best = &s;
    }
    if (!best) return std::nullopt;
    // Midpoint without overflow, rounded toward the earlier instant.
    const std::int64_t middle = best->sent_ms + (best->received_ms - best->sent_ms) / 2;
    // Sent 1000, received 1101, desk 6050: the middle is 1050, the offset 5000.
    return *best->desk_ms - middle;
}

}  // namespace web_remote
