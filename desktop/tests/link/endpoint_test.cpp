/*
 * Checks that a peer is told when its sessions end, and how slow sends are recorded. A session has
 * an entry in a process-wide list, with a duplicate of its socket, and a LinkEndpoint that owns
 * the socket itself. Close datagrams come from announce_link_shutdown for the entries in the list,
 * or from an endpoint being destroyed, which normally removes its entry too. The list outlives
 * each test, so the fixture empties it.
 */
#include "engine/link/endpoint.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "orrinlink/link_message.hpp"

namespace tolvane::engine::link {
namespace {

// A socket standing in for the peer, and one for each session towards it.
struct Peer {
    orrinlink::LinkSocket socket = *orrinlink::open_link_socket(0);
    orrinlink::LinkAddress address = orrinlink::LinkAddress::loopback_v4(*socket.local_port());
    Peer() { (void)socket.set_receive_timeout(100); }

    // Session ids of the Close datagrams that arrive within a short while.
    std::vector<std::uint32_t> closes() {
        std::vector<std::uint32_t> ids;
        std::vector<std::uint8_t> buffer(orrinlink::link_receive_buffer_size);
        // Ends at the first receive that brings nothing within the 100 ms timeout, so an empty
        // result also takes that long.
        while (auto got = orrinlink::recv_link_datagram(socket, buffer)) {
            const auto message = orrinlink::decode_link_packet(std::span(buffer).first(got->length));
            if (!message) continue;
            if (const auto* c = std::get_if<orrinlink::LinkControl>(&*message))
                if (const auto* close = std::get_if<orrinlink::Close>(c)) ids.push_back(close->session_id);
        }
        return ids;
    }
};

std::unique_ptr<LinkEndpoint> session(const Peer& peer, std::uint32_t id) {
    auto socket = orrinlink::open_link_socket(0);
    // The duplicate is made before the original is moved into the endpoint. It lets the entry send
    // even after the endpoint is gone.
    register_live_link_session({peer.address, *socket->duplicate(), id});
    return std::make_unique<LinkEndpoint>(peer.address, std::move(*socket), id);
}

class EndpointTest : public ::testing::Test {
protected:
    void TearDown() override {
        std::lock_guard lock(live_link_sessions().mutex);
        live_link_sessions().entries.clear();
    }
};

TEST_F(EndpointTest, ShutdownSendsOneClosePerSessionAndAnEndedSessionSendsItsOwn) {
    Peer peer;
    auto first = session(peer, 11);
    auto second = session(peer, 12);
    announce_link_shutdown();
    auto ids = peer.closes();
    // Sorted so that the result does not depend on the order of the entries.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{11, 12}));

    first.reset();
    EXPECT_EQ(peer.closes(), std::vector<std::uint32_t>{11});
    announce_link_shutdown();
    EXPECT_EQ(peer.closes(), std::vector<std::uint32_t>{12});
}

TEST_F(EndpointTest, ShutdownWhileTheListIsHeldSendsNothingAndAnEntryMayOutliveItsSession) {
    Peer peer;
    auto endpoint = session(peer, 21);
    {
        std::unique_lock held(live_link_sessions().mutex);
        // Another thread makes the call because this one already holds the mutex. If the call
        // waited for the lock, join would never return.
        std::thread([] { announce_link_shutdown(); }).join();  // returns at once
        endpoint.reset();                                       // its entry stays
    }
    // This Close comes from the destroyed endpoint. Had the shutdown sent one as well, 21 would be
    // here twice.
    EXPECT_EQ(peer.closes(), std::vector<std::uint32_t>{21});
    announce_link_shutdown();
    // The entry left behind sends again, so a peer can get two Closes for one session.
    EXPECT_EQ(peer.closes(), std::vector<std::uint32_t>{21});
}

TEST(SendCounters, OneMillisecondIsSlowAndTheSlowestKeepsItsError) {
    SendCounters c;
    // Durations are in nanoseconds; this one is 1 ns short of counting as slow.
    record_send(c, 999'999, false, 0);
    EXPECT_EQ(c.slow_sends.load(), 0u);
    record_send(c, 1'000'000, true, 11);
    EXPECT_EQ(c.slow_sends.load(), 1u);
    EXPECT_EQ(c.slowest_us.load(), 1000u);
    EXPECT_EQ(c.slowest_errno.load(), 11);
    EXPECT_EQ(c.last_errno.load(), 11);
    record_send(c, 2'500'000, false, 0);
    EXPECT_EQ(c.slowest_us.load(), 2500u);
    // The slowest send so far succeeded, so its 0 replaces the 11 of the earlier one.
    EXPECT_EQ(c.slowest_errno.load(), 0);
    // At 1.5 ms this is slow but not the slowest, so only last_errno takes the 7.
    record_send(c, 1'500'000, true, 7);
    EXPECT_EQ(c.slowest_us.load(), 2500u);
    EXPECT_EQ(c.slowest_errno.load(), 0);
    EXPECT_EQ(c.last_errno.load(), 7);
}

}  // namespace
}  // namespace tolvane::engine::link
