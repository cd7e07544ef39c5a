#pragma once
// The request state of each audio-link output, kept across its sessions: the outputs panel leaves
// a request (value, word, byte) pending; the sender thread of the output's session sends it as
// `SessionRequest` until the peer's `SessionReport` answers it, and re-arms it for the next
// session when its own ends. One shared LinkOutputState per output name, in a process-wide
// registry (entries are never removed); each state has its own lock, held briefly and never
// across a send.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "orrinlink/link_message.hpp"

namespace tolvane::engine::link {

using RequestClock = std::chrono::steady_clock;

inline constexpr std::uint8_t outcome_none = 255;
inline constexpr std::uint8_t outcome_not_applied = 4;
inline constexpr std::uint8_t outcome_no_answer = 5;

struct LinkOutputState {
    std::mutex mutex;
    bool active = false;
    std::uint32_t session_id = 0;
    std::optional<RequestClock::time_point> session_start;
    // No request: pending = false. Pending and never sent: last_sent empty.
    bool pending = false;
    std::optional<RequestClock::time_point> last_sent;
    std::optional<RequestClock::time_point> request_start;
    std::uint32_t request_value = 0;
    std::uint16_t request_word = 0;
    std::uint8_t request_byte = 0;
    std::uint32_t request_sequence = 0;
    bool resumed = false;
    bool retried = false;
    bool report_present = false;
    orrinlink::SessionReport report;
    std::uint8_t outcome = outcome_none;
    std::uint8_t peer_result = 0;
    std::uint32_t outcome_level = 0;
    std::uint32_t sequence_counter = 0;
};

// The output's state, created with the initial values on first request.
std::shared_ptr<LinkOutputState> link_output_stats(std::string_view output_name);

// Re-arms a pending request for the next send: resumed when it was sent under a session.
// The caller holds the state's lock.
void rearm_pending_request(LinkOutputState& state) noexcept;

// Ends the pending request with an outcome. The caller holds the lock.
void finish_request(LinkOutputState& state, std::uint8_t outcome, std::uint8_t peer_result,
                    std::uint32_t level) noexcept;

struct LinkSessionSnapshot {
    bool report_present = false;
    orrinlink::SessionReport report;
    // 0 idle, 1 no report 2 s into the session, 2 report, 3 request pending, else the outcome.
    std::uint8_t status = 0;
    // Status 3: value, word, byte of the request; an outcome: peer result code and level bits.
    std::uint32_t detail_value = 0;
    std::uint32_t detail_word = 0;
    std::uint32_t detail_byte = 0;
};

LinkSessionSnapshot link_session_snapshot(LinkOutputState& state, RequestClock::time_point now);

// The sender thread's start and end steps on the state (under its lock).
void claim_link_output_state(LinkOutputState& state, std::uint32_t session_id, RequestClock::time_point now);
void release_link_output_state(LinkOutputState& state, std::uint32_t session_id);

}  // namespace tolvane::engine::link
