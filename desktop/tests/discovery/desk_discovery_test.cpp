// The discovery listener's decisions without a socket: which datagrams count as announcements,
// which desks are listed under which address, when they leave, and when the window is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/send/desk_discovery.hpp"
#include "engine/send/discovery_ping.hpp"

namespace tolvane::engine::send {
namespace {

using namespace std::chrono_literals;
using Time = runtime::TimePoint;

const Time t0 = Time(std::chrono::hours(1));

std::optional<remote_protocol::Ping> decode(std::string_view text) {
    return decode_ping(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

remote_protocol::Ping ping(std::string name, std::uint16_t port = 80) { return remote_protocol::Ping{std::move(name), port, "1.0"}; }

Ipv4 ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return Ipv4{a, b, c, d}; }

// "Name@1.2.3.4:80" per desk, in list order.
std::string text(const std::vector<ReceivingDesk>& list) {
    std::string out;
    for (const auto& desk : list) {
        if (!out.empty()) out += ", ";
        out += fmt::format("{}@{}", desk.name, desk.address.desk_address().text());
    }
    return out;
}

// This desk: 192.168.1.10/24 primary, a link-local second interface, loopback.
LocalAddresses this_desk() {
    LocalAddresses local;
    local.primary_ipv4 = ip(192, 168, 1, 10);
    local.ipv4_subnets = {{ip(127, 0, 0, 1), ip(255, 0, 0, 0)},
                          {ip(192, 168, 1, 10), ip(255, 255, 255, 0)},
                          {ip(169, 254, 3, 4), ip(255, 255, 0, 0)}};
    local.addresses = {"127.0.0.1", "192.168.1.10", "169.254.3.4", "::1", "fe80::1"};
    return local;
}

TEST(DiscoveryPing, ReadsTheSendersFormsAndRefusesTheRest) {
    const struct {
        std::string_view datagram;
        std::optional<remote_protocol::Ping> expected;
    } cases[] = {
        {R"({"name":"Booth","port":8080,"version":"2.1.0"})", remote_protocol::Ping{"Booth", 8080, "2.1.0"}},
        {" \r\n\t{\"version\":\"x\",\"extra\":[1,{\"port\":1}],\"port\":0,\"name\":\"\"} \n",
         remote_protocol::Ping{"", 0, "x"}},
        {R"(["Stage",65535,"0.1"])", remote_protocol::Ping{"Stage", 65535, "0.1"}},
        {R"({"name":"A\u0001\u00e9","port":80,"version":""})", remote_protocol::Ping{"A\x01\xC3\xA9", 80, ""}},
        {R"({"name":"Booth","port":80,"version":"1"} x)", std::nullopt},
        {R"({"name":"Booth","port":80,"version":"1"}{})", std::nullopt},
        {R"({"name":"Booth","port":80})", std::nullopt},
        {R"({"name":"Booth","port":65536,"version":"1"})", std::nullopt},
        {R"({"name":"Booth","port":-1,"version":"1"})", std::nullopt},
        {R"({"name":"Booth","port":80.0,"version":"1"})", std::nullopt},
        {R"({"name":"Booth","port":"80","version":"1"})", std::nullopt},
        {R"({"name":"Booth","port":80,"version":1})", std::nullopt},
        {R"({"name":null,"port":80,"version":"1"})", std::nullopt},
        {R"({"name":"A","name":"B","port":80,"version":"1"})", std::nullopt},
        {R"(["Stage",80])", std::nullopt},
        {R"(["Stage",80,"1",4])", std::nullopt},
        {R"([80,"Stage","1"])", std::nullopt},
        {"\"Booth\"", std::nullopt},
        {"{\"name\":\"\xFF\",\"port\":80,\"version\":\"1\"}", std::nullopt},
        {"", std::nullopt},
        {"{\"name\":\"Booth\",\"port\":80,\"version\":\"1\"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.datagram), c.expected) << c.datagram;
}

TEST(DeskOrder, NameByteWiseThenAddressOctetByOctetThenPort) {
    std::vector<ReceivingDesk> list{
        {{ip(10, 0, 0, 10), 80}, "Booth"}, {{ip(10, 0, 0, 9), 81}, "Booth"}, {{ip(10, 0, 0, 9), 80}, "Booth"},
        {{ip(1, 1, 1, 1), 80}, "Boothé"},  {{ip(1, 1, 1, 1), 80}, "Booth2"}, {{ip(1, 1, 1, 1), 80}, "Boot"},
        {{ip(1, 1, 1, 1), 80}, ""},
    };
    std::sort(list.begin(), list.end());
    EXPECT_EQ(text(list), "@1.1.1.1:80, Boot@1.1.1.1:80, Booth@10.0.0.9:80, Booth@10.0.0.9:81, Booth@10.0.0.10:80, "
                          "Booth2@1.1.1.1:80, Boothé@1.1.1.1:80");
}

struct DeskDiscoveryTest : ::testing::Test {
    DeskDiscovery desks{this_desk(), 8080};
    Time now = t0;
    // One wake-up: the published list as text, or "-" when the window is not told.
    std::string wake() {
        auto list = desks.settle(now);
        return list ? "[" + text(*list) + "]" : "-";
    }
};

// A name is only what a host claims: a second host announcing the name and port of a listed desk,
// even from a smaller address in this desk's own subnet, is listed beside it, never in its place.
TEST_F(DeskDiscoveryTest, EverySenderAddressAndPortIsARowOfItsOwn) {
    desks.hear(ip(192, 168, 1, 77), ping("Booth"), now);
    EXPECT_EQ(wake(), "[Booth@192.168.1.77:80]");
    desks.hear(ip(192, 168, 1, 5), ping("Booth"), now);
    EXPECT_EQ(wake(), "[Booth@192.168.1.5:80, Booth@192.168.1.77:80]");
    // Another port on the same address, link-local and other networks: rows too, by name then address.
    desks.hear(ip(192, 168, 1, 77), ping("Booth", 81), now);
    desks.hear(ip(169, 254, 7, 7), ping("Booth"), now);
    desks.hear(ip(172, 16, 0, 2), ping("Stage"), now);
    desks.hear(ip(172, 16, 0, 1), ping("Stage"), now);
    EXPECT_EQ(wake(), "[Booth@169.254.7.7:80, Booth@192.168.1.5:80, Booth@192.168.1.77:80, Booth@192.168.1.77:81, "
                      "Stage@172.16.0.1:80, Stage@172.16.0.2:80]");
    // One of two falling silent leaves the other where it was.
    for (int i = 0; i < 5; ++i) {
        now += 1s;
        for (const auto& a : {ip(192, 168, 1, 77), ip(169, 254, 7, 7), ip(172, 16, 0, 2), ip(172, 16, 0, 1)})
            desks.hear(a, ping(a[0] == 172 ? "Stage" : "Booth"), now);
        desks.hear(ip(192, 168, 1, 77), ping("Booth", 81), now);
        EXPECT_EQ(wake(), i < 4 ? "-" : "[Booth@169.254.7.7:80, Booth@192.168.1.77:80, Booth@192.168.1.77:81, "
                                        "Stage@172.16.0.1:80, Stage@172.16.0.2:80]") << i;
    }
}

TEST_F(DeskDiscoveryTest, RefreshesChangeNothingARenameOrExpiryIsPublishedAtOnce) {
    EXPECT_EQ(wake(), "-");  // nothing heard: the window keeps its own empty list
    desks.hear(ip(10, 0, 0, 1), ping("Booth"), now);
    desks.hear(ip(10, 0, 0, 2), ping("Stage"), now);
    EXPECT_EQ(wake(), "[Booth@10.0.0.1:80, Stage@10.0.0.2:80]");
    // Booth keeps announcing just under 5 s apart; Stage falls silent.
    for (int i = 0; i < 3; ++i) {
        now += 4900ms;
        desks.hear(ip(10, 0, 0, 1), ping("Booth"), now);
        const auto told = wake();
        if (i == 0) {
            EXPECT_EQ(told, "-") << i;
        } else {
            EXPECT_EQ(told, i == 1 ? "[Booth@10.0.0.1:80]" : "-") << i;  // Stage forgotten at 9.8 s
        }
    }
    desks.hear(ip(10, 0, 0, 1), ping("Front of house"), now);
    EXPECT_EQ(wake(), "[Front of house@10.0.0.1:80]");
    // Gone at the first wake-up once 5 s have passed, not before.
    now += 4999ms;
    EXPECT_EQ(wake(), "-");
    now += 1ms;
    EXPECT_EQ(wake(), "[]");
    EXPECT_EQ(desks.size(), 0u);
}

TEST_F(DeskDiscoveryTest, ThirtyThreeDesksWaitForRoom) {
    for (std::uint8_t i = 1; i <= 32; ++i) desks.hear(ip(10, 0, 0, i), ping(fmt::format("D{:02}", i)), now);
    ASSERT_TRUE(desks.settle(now));
    now += 3s;
    desks.hear(ip(10, 0, 1, 1), ping("Late"), now);
    for (std::uint8_t i = 2; i <= 32; ++i) desks.hear(ip(10, 0, 0, i), ping(fmt::format("D{:02}", i)), now);
    EXPECT_EQ(wake(), "-");
    EXPECT_EQ(desks.size(), 32u);
    now += 2s;  // D01 expires
    auto list = desks.settle(now);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 31u);
    desks.hear(ip(10, 0, 1, 1), ping("Late"), now);
    list = desks.settle(now);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->back().name, "Late");
    EXPECT_EQ(list->size(), 32u);
}

TEST_F(DeskDiscoveryTest, OwnAnnouncementsOnlyOnOwnPort) {
    desks.hear(ip(192, 168, 1, 10), ping("Me", 8080), now);
    desks.hear(ip(127, 0, 0, 1), ping("Me", 8080), now);
    EXPECT_EQ(wake(), "-");
    desks.hear(ip(127, 0, 0, 1), ping("Second copy", 8081), now);
    desks.hear(ip(192, 168, 1, 11), ping("Neighbour", 8080), now);
    EXPECT_EQ(wake(), "[Neighbour@192.168.1.11:8080, Second copy@127.0.0.1:8081]");

    // A desk whose server was off when the listener started lists its own later broadcasts.
    DeskDiscovery no_server(this_desk(), std::nullopt);
    no_server.hear(ip(127, 0, 0, 1), ping("Me", 8080), now);
    auto list = no_server.settle(now);
    ASSERT_TRUE(list);
    EXPECT_EQ(text(*list), "Me@127.0.0.1:8080");
    // Without a probe result this computer's announcements are not recognised.
    DeskDiscovery unprobed(LocalAddresses{}, 8080);
    unprobed.hear(ip(127, 0, 0, 1), ping("Me", 8080), now);
    EXPECT_TRUE(unprobed.settle(now));
}

TEST_F(DeskDiscoveryTest, NamesAreCleanedAndPortZeroIsListed) {
    const std::string long_name = "  " + std::string(116, 'x') + " yz";  // 121 characters
    desks.hear(ip(10, 0, 0, 1), ping("\x01\x7F\t  \n", 0), now);
    desks.hear(ip(10, 0, 0, 2), ping(" Booth\x1B\xC2\x85 "), now);
    desks.hear(ip(10, 0, 0, 3), ping(long_name), now);
    auto list = desks.settle(now);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ(text({(*list)[0], (*list)[1]}), "@10.0.0.1:0, Booth@10.0.0.2:80");
    EXPECT_EQ((*list)[2].name, std::string(116, 'x') + " y");  // cut to 120, then trimmed
}

TEST_F(DeskDiscoveryTest, OpenFailureIsLoggedOncePerRunOfFailures) {
    EXPECT_EQ(desks.open_failed("Address already in use"), "send: discovery listener failed: Address already in use");
    EXPECT_EQ(desks.open_failed("Address already in use"), std::nullopt);
    EXPECT_EQ(desks.open_failed("Permission denied"), std::nullopt);
    desks.opened();
    EXPECT_EQ(desks.open_failed("Permission denied"), "send: discovery listener failed: Permission denied");
}

}  // namespace
}  // namespace tolvane::engine::send
