/*
 * Checks how UDP port pairs are bound, how receive results are sorted and how closing sessions
 * says goodbye. No test runs its io_context, so binding, sending and reading must finish inside
 * the calls themselves. The port tests can hand bind_port_pair a binder of their own, which lets
 * them count or refuse binds, and the closing test reads real datagrams from loopback sockets.
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "rtpmidi/endpoint.hpp"

namespace rtpmidi {
namespace {

// A socket bound on 127.0.0.1 that reads what reaches it.
struct Listener {
    // Port 0 lets the system choose a free port, which endpoint() reads back. The socket is
    // non-blocking so that drain can poll it; a blocking receive would hang when nothing arrives.
    explicit Listener(asio::io_context& io) : socket(io, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
        socket.non_blocking(true);
    }
    // Datagrams waiting now, after a short settle for loopback delivery.
    std::vector<Bytes> drain(std::chrono::milliseconds settle = std::chrono::milliseconds(200)) {
        std::vector<Bytes> out;
        // The loop runs to the deadline even after a datagram arrives. That way an unwanted second
        // one is caught too, and an empty result means silence for the whole period.
        const auto until = std::chrono::steady_clock::now() + settle;
        while (std::chrono::steady_clock::now() < until) {
            Bytes buffer(600);
            udp::endpoint from;
            boost::system::error_code error;
            const auto n = socket.receive_from(asio::buffer(buffer), from, 0, error);
            // An empty queue is reported as an error here, so every error just means wait 5 ms and
            // try again.
            if (error) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            buffer.resize(n);
            out.push_back(std::move(buffer));
        }
        return out;
    }
    udp::endpoint endpoint() const {
        return udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), socket.local_endpoint().port());
    }
    udp::socket socket;
};

TEST(PortPair, RefusesTheLastPort) {
    asio::io_context io;
    int binds = 0;
    // Does a real bind but counts it, so the test can tell a refusal made up front from a bind
    // that failed.
    const PortBinder counting = [&](const asio::any_io_executor& ex, std::uint16_t port) {
        ++binds;
        return bind_udp_v4(ex, port);
    };
    // The data port is the control port plus one, and 65536 does not fit in 16 bits: it would wrap
    // to 0, which asks for any port. The refusal must therefore come before the first bind.
    const auto result = bind_port_pair(io.get_executor(), 65535, counting);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "UDP port 65535 leaves no room for the data port");
    EXPECT_EQ(binds, 0);
}

TEST(PortPair, TakenDataPortFailsAndFreesTheControlPort) {
    asio::io_context io;
    // A free pair p, p + 1: bind any pair, note it, then hold only p + 1.
    std::uint16_t control_port = 0;
    {
        // Both probe sockets close at the end of this block, which leaves p and p + 1 free for the
        // steps below.
        auto probe = bind_port_pair(io.get_executor(), 0);
        ASSERT_TRUE(probe) << probe.error();
        control_port = probe->control->local_endpoint().port();
    }
    auto holder = bind_udp_v4(io.get_executor(), static_cast<std::uint16_t>(control_port + 1));
    ASSERT_TRUE(holder);
    const auto result = bind_port_pair(io.get_executor(), control_port);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), fmt::format("UDP port {}/{} in use", control_port, control_port + 1));
    // Binding the control port again only works if the failed call closed the control socket it
    // had already opened.
    EXPECT_TRUE(bind_udp_v4(io.get_executor(), control_port)) << "the control port was left bound";
}

TEST(PortPair, AnyPairIsConsecutiveWithFreshStreams) {
    asio::io_context io;
    auto a = bind_port_pair(io.get_executor(), 0);
    auto b = bind_port_pair(io.get_executor(), 0);
    ASSERT_TRUE(a && b);
    const auto p = a->control->local_endpoint().port();
    EXPECT_LT(p, 65535);
    EXPECT_EQ(a->data.local_endpoint().port(), p + 1);
    EXPECT_EQ(a->stream.running_status, 0);
    // Two draws of 48 random bits agreeing would be a broken generator, not bad luck.
    EXPECT_FALSE(a->stream.ssrc == b->stream.ssrc && a->stream.sequence == b->stream.sequence);
}

TEST(PortPair, GivesUpAfterTwentyTries) {
    asio::io_context io;
    int control_binds = 0;
    // Lets requests for any port through and refuses each numbered one. The data port is asked for
    // by number, so every try gets a control socket and then fails on its partner.
    const PortBinder data_always_taken = [&](const asio::any_io_executor& ex,
                                             std::uint16_t port) -> core::expected<udp::socket, boost::system::error_code> {
        if (port != 0) return core::unexpected(make_error_code(asio::error::address_in_use));
        ++control_binds;
        return bind_udp_v4(ex, port);
    };
    const auto result = bind_port_pair(io.get_executor(), 0, data_always_taken);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "no free UDP port pair");
    // Only control binds are counted, one per try, so this pins the limit that keeps the search
    // from looping forever.
    EXPECT_EQ(control_binds, 20);
}

TEST(ReceiveClassification, SkipsRefusalsAndOversizedDatagrams) {
    const udp::endpoint from(asio::ip::make_address_v4("127.0.0.1"), 5004);
    // The last argument is the largest size accepted: 512 bytes still pass, 513 are skipped.
    EXPECT_TRUE(std::holds_alternative<recv::Datagram>(classify_recv_result({}, 512, from, 512)));
    EXPECT_TRUE(std::holds_alternative<recv::Skip>(classify_recv_result({}, 513, from, 512)));
    // These errors concern a single datagram or peer. On UDP a refused or reset connection reports
    // the answer to an earlier send, so the socket itself can go on receiving.
    for (const auto error : {asio::error::connection_refused, asio::error::connection_reset, asio::error::message_size})
        EXPECT_TRUE(std::holds_alternative<recv::Skip>(classify_recv_result(make_error_code(error), 0, from, 512)));
    const auto failed = classify_recv_result(make_error_code(asio::error::network_down), 0, from, 512);
    ASSERT_TRUE(std::holds_alternative<recv::Failed>(failed));
    EXPECT_EQ(std::get<recv::Failed>(failed).text, make_error_code(asio::error::network_down).message());
}

TEST(CloseSessions, OneByPerConnectedPeerAndNoneTheSecondTime) {
    asio::io_context io;
    Listener peer_a(io), peer_b(io);
    NetworkMidiSessions sessions;
    // Only an entry with a peer gets a farewell: destination, sending socket and ready-made
    // packet. The "idle" entry keeps its default one and must cause no send.
    const auto add = [&](const std::string& id, std::optional<udp::endpoint> peer, std::uint32_t token) {
        NetworkSessionEntry entry;
        if (peer) {
            auto socket = std::make_shared<udp::socket>(std::move(*bind_udp_v4(io.get_executor(), 0)));
            set_farewell(*entry.handle.farewell, Farewell{*peer, socket, encode_session_packet("BY", token, 77)});
        }
        sessions.entries.emplace(id, std::move(entry));
    };
    add("a", peer_a.endpoint(), 1);
    add("b", peer_b.endpoint(), 2);
    add("idle", std::nullopt, 3);

    close_network_midi_sessions(sessions);
    const auto got_a = peer_a.drain();
    const auto got_b = peer_b.drain();
    ASSERT_EQ(got_a.size(), 1u);
    ASSERT_EQ(got_b.size(), 1u);
    // The tokens differ, so a farewell delivered to the wrong peer would show up here.
    EXPECT_EQ(got_a[0], encode_session_packet("BY", 1, 77));
    EXPECT_EQ(got_b[0], encode_session_packet("BY", 2, 77));

    // The first close must use up the farewells, since the same sessions object is passed in
    // again.
    close_network_midi_sessions(sessions);
    EXPECT_TRUE(peer_a.drain().empty());
    EXPECT_TRUE(peer_b.drain().empty());
}

}  // namespace
}  // namespace rtpmidi
