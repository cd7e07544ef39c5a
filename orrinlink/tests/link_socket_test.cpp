#include "orrinlink/link_socket.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "orrinlink/link_clock.hpp"

namespace orrinlink {
namespace {

TEST(LinkSocket, ADatagramArrivesWithItsSenderAndAStamp) {
    auto a = open_link_socket(0);
    auto b = open_link_socket(0);
    ASSERT_TRUE(a && b);
    ASSERT_FALSE(b->set_receive_timeout(5000));
    const auto b_port = b->local_port();
    const auto a_port = a->local_port();
    ASSERT_TRUE(b_port && a_port);
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    ASSERT_FALSE(a->send_to(bytes, LinkAddress::loopback_v4(*b_port)));
    std::vector<std::uint8_t> buffer(link_receive_buffer_size);
    const auto before = link_clock_ns();
    const auto got = recv_link_datagram(*b, buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->length, 3u);
    EXPECT_EQ(got->from, LinkAddress::loopback_v4(*a_port));
    EXPECT_TRUE(got->from.is_loopback());
    EXPECT_GE(got->arrival_ns, before);
    EXPECT_EQ(got->from.text(), "127.0.0.1:" + std::to_string(*a_port));
}

TEST(LinkSocket, WaitingAndNotWaitingReceivesEndQuietly) {
    auto s = open_link_socket(0);
    ASSERT_TRUE(s);
    ASSERT_FALSE(s->set_receive_timeout(20));
    std::vector<std::uint8_t> buffer(64);
    const auto waited = recv_link_datagram(*s, buffer);
    ASSERT_FALSE(waited);
    EXPECT_TRUE(is_quiet_receive_error(waited.error()));
    const auto polled = recv_link_datagram(*s, buffer, ReceiveWait::NoWait);
    ASSERT_FALSE(polled);
    EXPECT_TRUE(is_quiet_receive_error(polled.error()));
    EXPECT_FALSE(is_quiet_receive_error(std::error_code(EBADF, std::system_category())));
    EXPECT_TRUE(is_quiet_receive_error(std::error_code(ECONNREFUSED, std::system_category())));
}

TEST(LinkSocket, ADuplicateSendsFromTheSamePort) {
    auto a = open_link_socket(0);
    auto b = open_link_socket(0);
    ASSERT_TRUE(a && b);
    auto copy = a->duplicate();
    ASSERT_TRUE(copy);
    ASSERT_FALSE(b->set_receive_timeout(5000));
    ASSERT_FALSE(copy->send_to(std::vector<std::uint8_t>{9}, LinkAddress::loopback_v4(*b->local_port())));
    std::vector<std::uint8_t> buffer(16);
    const auto got = recv_link_datagram(*b, buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->from.port(), *a->local_port());
}

// Bound to `port` on all addresses with SO_REUSEADDR: true when the bind succeeds.
bool reusing_socket_binds(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
    ::close(fd);
    return bound;
}

// Linux gives the same free port to UDP sockets that all ask for address reuse, and a unicast
// datagram then reaches only one of them: a session socket on a free port must keep its port
// to itself. A fixed port (the discovery port) is shared, as a desk restarting at once needs.
TEST(LinkSocket, AFreePortIsKeptAndAFixedPortIsShared) {
    auto session = open_link_socket(0);
    ASSERT_TRUE(session);
    EXPECT_FALSE(reusing_socket_binds(*session->local_port()));

    std::uint16_t fixed = 0;
    {
        const auto probe = open_link_socket(0);  // a port known to be free once it is closed
        ASSERT_TRUE(probe);
        fixed = *probe->local_port();
    }
    auto listener = open_link_socket(fixed);
    ASSERT_TRUE(listener) << listener.error().message();
    EXPECT_TRUE(reusing_socket_binds(fixed));
}

TEST(LinkAddress, ComparesAsThePeerFilterNeeds) {
    const auto a = LinkAddress::loopback_v4(4000);
    EXPECT_EQ(a, LinkAddress::loopback_v4(4000));
    EXPECT_NE(a, LinkAddress::loopback_v4(4001));
    EXPECT_TRUE(a.same_ip(LinkAddress::loopback_v4(4001)));
    EXPECT_FALSE(a.same_ip(LinkAddress::ipv4(0xC0A80114, 4000)));
    EXPECT_FALSE(LinkAddress::ipv4(0xC0A80114, 1).is_loopback());
    EXPECT_TRUE(LinkAddress::ipv4(0x7F000102, 1).is_loopback());
    EXPECT_EQ(LinkAddress::ipv4(0xC0A80114, 80).ip_text(), "192.168.1.20");
}

}  // namespace
}  // namespace orrinlink
