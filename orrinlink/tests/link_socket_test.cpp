#include "orrinlink/link_socket.hpp"

#include <gtest/gtest.h>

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
