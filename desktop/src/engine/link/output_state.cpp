/*
 * Keeps one shared state per output name and carries a request across link sessions. A session
 * claims the state with its id and releases it with the same id; a request pending at either
 * moment is rearmed, not dropped. Claim, release and snapshot take the state's lock, while the two
 * request helpers leave locking to their caller.
 */
#include "engine/link/output_state.hpp"

#include <map>

namespace tolvane::engine::link {

std::shared_ptr<LinkOutputState> link_output_stats(std::string_view output_name) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<LinkOutputState>, std::less<>> states;
    std::lock_guard lock(mutex);
    auto found = states.find(output_name);
    // Entries are never erased, so a name keeps the same state for the rest of the process.
    if (found == states.end()) found = states.emplace(std::string(output_name), std::make_shared<LinkOutputState>()).first;
    return found->second;
}

void rearm_pending_request(LinkOutputState& s) noexcept {
    if (!s.pending) return;
    // A nonzero number means the request had already been given one; it is marked as resumed and
    // loses that number.
    if (s.request_sequence != 0) s.resumed = true;
    s.request_sequence = 0;
    s.last_sent.reset();
    s.request_start.reset();
}

void finish_request(LinkOutputState& s, std::uint8_t outcome, std::uint8_t peer_result, std::uint32_t level) noexcept {
    s.pending = false;
    s.last_sent.reset();
    s.request_start.reset();
    s.request_sequence = 0;
    s.resumed = false;
    s.retried = false;
    s.outcome = outcome;
    s.peer_result = peer_result;
    s.outcome_level = level;
}

LinkSessionSnapshot link_session_snapshot(LinkOutputState& s, RequestClock::time_point now) {
    std::lock_guard lock(s.mutex);
    LinkSessionSnapshot out;
    out.report_present = s.report_present && s.active;
    out.report = s.report;
    // The order of the cases matters: a pending request shows 3 even without an active session.
    if (s.pending) {
        out.status = 3;
        out.detail_value = s.request_value;
        out.detail_word = s.request_word;
        out.detail_byte = s.request_byte;
    } else if (!s.active) {
        out.status = 0;
    } else if (s.report_present) {
        out.status = s.outcome != outcome_none ? s.outcome : 2;
        if (s.outcome != outcome_none) {
            out.detail_value = s.peer_result;
            out.detail_word = s.outcome_level;
        }
    } else {
        // The cast drops fractions, so status 1 starts at two full seconds: 1.9 s counts as 1 and
        // still gives 0.
        const bool started_long_ago =
            s.session_start && std::chrono::duration_cast<std::chrono::seconds>(now - *s.session_start).count() > 1;
        out.status = started_long_ago ? 1 : 0;
    }
    return out;
}

void claim_link_output_state(LinkOutputState& s, std::uint32_t session_id, RequestClock::time_point now) {
    std::lock_guard lock(s.mutex);
    // A repeated claim by the same session must not reset its start time or sequence.
    if (s.active && s.session_id == session_id) return;
    s.active = true;
    s.session_id = session_id;
    s.session_start = now;
    s.report_present = false;
    s.sequence_counter = 1;
    rearm_pending_request(s);
}

void release_link_output_state(LinkOutputState& s, std::uint32_t session_id) {
    std::lock_guard lock(s.mutex);
    // A late release must not end a newer session: after 7 and then 8 have claimed, releasing 7
    // changes nothing.
    if (!s.active || s.session_id != session_id) return;
    s.active = false;
    s.session_start.reset();
    s.report_present = false;
    rearm_pending_request(s);
}

}  // namespace tolvane::engine::link
