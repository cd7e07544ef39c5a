/*
 * Takes one device's output state through a session, from claim to release. The state is shared by
 * device name, and the snapshot derives its status from the fields and a time passed in, so the
 * test sets both directly and never waits.
 */
#include "engine/link/output_state.hpp"

#include <gtest/gtest.h>

namespace tolvane::engine::link {
namespace {

using namespace std::chrono_literals;

TEST(LinkOutputState, SnapshotStatusesFollowTheSessionAndTheRequest) {
    const auto t = RequestClock::time_point{} + 100s;
    auto state = link_output_stats("Orrin Link-snapshot");
    EXPECT_EQ(state, link_output_stats("Orrin Link-snapshot"));
    EXPECT_EQ(link_session_snapshot(*state, t).status, 0);  // idle

    claim_link_output_state(*state, 7, t);
    EXPECT_EQ(state->sequence_counter, 1u);
    EXPECT_EQ(link_session_snapshot(*state, t + 1900ms).status, 0);
    // The limit is inclusive: 1900 ms after the claim still reads 0, exactly 2 s reads 1.
    EXPECT_EQ(link_session_snapshot(*state, t + 2s).status, 1);  // no report 2 s in

    state->report_present = true;
    EXPECT_EQ(link_session_snapshot(*state, t + 2s).status, 2);
    EXPECT_TRUE(link_session_snapshot(*state, t + 2s).report_present);

    // An outcome outranks a report that is present, and peer_result becomes the detail.
    state->outcome = outcome_no_answer;
    state->peer_result = 9;
    EXPECT_EQ(link_session_snapshot(*state, t + 2s).status, 5);
    EXPECT_EQ(link_session_snapshot(*state, t + 2s).detail_value, 9u);

    // A pending request outranks the outcome still set above: the status turns from 5 to 3 and the
    // detail from 9 to 42.
    state->pending = true;
    state->request_value = 42;
    state->request_sequence = 3;
    state->last_sent = t;
    const auto pending = link_session_snapshot(*state, t + 2s);
    EXPECT_EQ(pending.status, 3);
    EXPECT_EQ(pending.detail_value, 42u);

    // The session ends: the request waits for the next one, marked as sent before.
    release_link_output_state(*state, 7);
    EXPECT_FALSE(state->active);
    EXPECT_TRUE(state->resumed);
    EXPECT_EQ(state->request_sequence, 0u);
    EXPECT_FALSE(state->last_sent);
    EXPECT_FALSE(link_session_snapshot(*state, t + 2s).report_present);
    release_link_output_state(*state, 8);  // another session's end changes nothing
}

}  // namespace
}  // namespace tolvane::engine::link
