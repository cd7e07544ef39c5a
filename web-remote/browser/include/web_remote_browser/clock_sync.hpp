#pragma once
// The difference between the desk's clock and the page's, from a few GET /api/clock round trips.
// The desk answers its wall clock in ms since 1970 (decimal text). For each sample the page notes
// its own wall clock when it sent the request and when the answer came; the desk read its clock
// somewhere in between, most likely near the middle. The sample with the shortest round trip bounds
// that error best, so it alone gives the offset: desk - (sent + received) / 2.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace web_remote {

struct ClockSample {
    std::int64_t sent_ms = 0;             // page clock when the request left
    std::optional<std::int64_t> desk_ms;  // the desk's answer; none when the request failed
    std::int64_t received_ms = 0;         // page clock when the answer came
};

// The desk's answer: decimal digits only (surrounding white space allowed); none otherwise.
std::optional<std::int64_t> parse_clock_text(std::string_view text);

// Desk minus page in ms, from the answered sample with the shortest round trip; none when no sample
// was answered (or none is usable: an answer that came before it was sent).
std::optional<std::int64_t> clock_offset_ms(std::span<const ClockSample> samples);

}  // namespace web_remote
