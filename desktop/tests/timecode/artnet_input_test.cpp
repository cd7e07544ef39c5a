// Art-Net timecode input: the sender rules on a receiver, and the task on loopback (bind retry,
// packets to clocks, release after the last source).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "engine/events/main_window_post.hpp"
#include "engine/timecode/artnet_input.hpp"
#include "engine/timecode/artnet_packet.hpp"
#include "engine/timecode/clock.hpp"
#include "support/artnet_listener.hpp"
#include "support/wait_for.hpp"

namespace tolvane::engine::timecode {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> packet_of(std::int64_t frame, TimecodeFps fps) {
    const auto p = encode_artnet_frame(frame, fps);
    return {p.begin(), p.end()};
}

class ArtnetInput : public ::testing::Test {
protected:
    void SetUp() override { sync_timecode_registries(sources); }
    void TearDown() override {
        sync_timecode_registries({});
        artnet_send_port().store(0);
    }
    std::int64_t anchor(const char* id) { return find_timecode_clock(id)->read_anchor().frame; }

    std::vector<TimecodeSource> sources{
        {.id = "a", .fps = TimecodeFps::Fps25, .kind = TimecodeKind::Input, .host = "Art-Net",
         .freewheel = core::Duration::from_secs(2)},
        {.id = "b", .fps = TimecodeFps::Fps30, .kind = TimecodeKind::Input, .host = "Art-Net"},
        {.id = "ltc", .kind = TimecodeKind::Input, .host = "WASAPI"},
    };
};

TEST_F(ArtnetInput, EachSourceFollowsTheFirstSenderUntilItFallsSilent) {
    ArtnetReceiver r;
    const std::uint64_t s = 1'000'000'000;
    r.handle_datagram(packet_of(900000, TimecodeFps::Fps25), "10.0.0.1", 6454, 10 * s);
    EXPECT_EQ(anchor("a"), 900000);
    EXPECT_EQ(anchor("b"), 30 * 36000);  // counted at the clock's rate; one rate warning
    EXPECT_FALSE(find_timecode_clock("ltc")->running.load());

    // A second sender is ignored while the first is heard within the hold (2 s for "a", 1 s for "b").
    r.handle_datagram(packet_of(100, TimecodeFps::Fps25), "10.0.0.2", 6454, 11 * s + s / 2);
    EXPECT_EQ(anchor("a"), 900000);
    EXPECT_EQ(anchor("b"), 120);  // "b" held 1 s only: taken over
    r.handle_datagram(packet_of(200, TimecodeFps::Fps25), "10.0.0.2", 6454, 12 * s + 1);
    EXPECT_EQ(anchor("a"), 200);  // more than 2 s since 10.0.0.1

    // Bad datagrams drop silently.
    auto bad = packet_of(300, TimecodeFps::Fps25);
    bad[14] = 25;
    r.handle_datagram(bad, "10.0.0.2", 6454, 13 * s);
    r.handle_datagram(std::span(bad).first(18), "10.0.0.2", 6454, 13 * s);
    EXPECT_EQ(anchor("a"), 200);

    // The desk's own output, received back from its own address and send port.
    artnet_send_port().store(40000);
    r.own_addresses = {"10.0.0.2"};
    r.handle_datagram(packet_of(400, TimecodeFps::Fps25), "10.0.0.2", 40000, 14 * s);
    EXPECT_EQ(anchor("a"), 200);
    r.handle_datagram(packet_of(400, TimecodeFps::Fps25), "10.0.0.2", 6454, 14 * s);
    EXPECT_EQ(anchor("a"), 400);
}

int udp_socket(const char* address, std::uint16_t port, bool reuse) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = reuse ? 1 : 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

std::uint16_t local_port(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

void send_to(int fd, std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

TEST_F(ArtnetInput, LoopbackBindRetryAndRelease) {
    // A socket without address reuse holds the port: the task retries until it is gone.
    const int blocker = udp_socket("0.0.0.0", 0, false);
    const std::uint16_t port = local_port(blocker);
    test_support::ArtnetListener input(
        {.port = port, .lister = test_support::ArtnetListener::no_adapters, .tick = 50ms, .bind_retry = 100ms});
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(input.port(), 0);
    close(blocker);
    ASSERT_TRUE(input.wait_until_listening());

    const int sender = udp_socket("127.0.0.1", 0, false);
    send_to(sender, port, packet_of(90000, TimecodeFps::Fps25));
    ASSERT_TRUE(test_support::wait_for([&] { return find_timecode_clock("a")->running.load(); }, "clock a to start"));
    EXPECT_EQ(anchor("a"), 90000);

    // After the last input source goes, the socket is released at the next tick.
    sync_timecode_registries({});
    EXPECT_TRUE(test_support::wait_for([&] { return input.port() == 0; }, "the input to release its port"));
    close(sender);
    input.shutdown();
}

TEST_F(ArtnetInput, LoopbackASecondSenderWaitsForTheHold) {
    // One source, held 1 s (its freewheel is shorter).
    sync_timecode_registries(std::vector<TimecodeSource>{{.id = "c", .fps = TimecodeFps::Fps25, .kind = TimecodeKind::Input,
                                                          .host = "Art-Net", .freewheel = core::Duration::from_millis(200)}});
    auto [tx, notices] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    set_main_window_sender(std::move(tx));
    test_support::ArtnetListener input(
        {.port = 0, .lister = test_support::ArtnetListener::no_adapters, .tick = 50ms, .bind_retry = 100ms});
    ASSERT_TRUE(input.wait_until_listening());
    const std::uint16_t port = input.port();
    const int first = udp_socket("127.0.0.1", 0, false);
    const int second = udp_socket("127.0.0.2", 0, false);

    send_to(first, port, packet_of(1000, TimecodeFps::Fps25));
    ASSERT_TRUE(test_support::wait_for([&] { return anchor("c") == 1000; }, "frame 1000"));
    // Loopback delivers in the order sent: when 1001 from the first sender lands, the second
    // sender's packet before it has been read and ignored (had it been taken, 1001 would not be).
    send_to(second, port, packet_of(5000, TimecodeFps::Fps25));
    send_to(first, port, packet_of(1001, TimecodeFps::Fps25));
    ASSERT_TRUE(test_support::wait_for([&] { return anchor("c") != 1000; }, "a frame after 1000"));
    EXPECT_EQ(anchor("c"), 1001);

    // The first sender falls silent for longer than the hold: the second takes over, and now the
    // first is the one ignored.
    std::this_thread::sleep_for(1100ms);
    send_to(second, port, packet_of(6000, TimecodeFps::Fps25));
    ASSERT_TRUE(test_support::wait_for([&] { return anchor("c") == 6000; }, "frame 6000"));
    send_to(first, port, packet_of(1002, TimecodeFps::Fps25));
    send_to(second, port, packet_of(6001, TimecodeFps::Fps25));
    ASSERT_TRUE(test_support::wait_for([&] { return anchor("c") != 6000; }, "a frame after 6000"));
    EXPECT_EQ(anchor("c"), 6001);

    // Each sender was ignored in its turn; the notice named the first of them, once.
    std::vector<std::string> texts;
    while (auto e = notices.try_recv())
        if (const auto* notice = std::get_if<NoticeEvent>(&*e)) texts.push_back(notice->text);
    EXPECT_EQ(texts, std::vector<std::string>{"timecode source c: a second sender at 127.0.0.2 is ignored"});
    EXPECT_EQ(clock_ignored_packets(*find_timecode_clock("c")), 2u);
    set_main_window_sender(std::nullopt);
    close(first);
    close(second);
    input.shutdown();
}

TEST_F(ArtnetInput, TheFirstTickComesAtOnceSoTheDesksOwnOutputNeverTakesASource) {
    // The desk's own output socket is already sending when the input opens; the input must know
    // its own addresses before it reads a datagram, not a whole tick later. A tick of an hour
    // leaves only the first one to learn them.
    sync_timecode_registries(std::vector<TimecodeSource>{{.id = "c", .fps = TimecodeFps::Fps25, .kind = TimecodeKind::Input,
                                                          .host = "Art-Net", .freewheel = core::Duration::from_secs(10)}});
    const int own = udp_socket("127.0.0.1", 0, false);
    const int other = udp_socket("127.0.0.2", 0, false);
    artnet_send_port().store(local_port(own));
    auto listed = std::make_shared<std::atomic<bool>>(false);
    test_support::ArtnetListener input({.port = 0,
                                        .lister =
                                            [listed] {
                                                listed->store(true);
                                                return std::optional<std::vector<AdapterAddress>>(
                                                    std::vector<AdapterAddress>{{"lo", "127.0.0.1", true, std::nullopt}});
                                            },
                                        .tick = 1h, .bind_retry = 100ms});
    ASSERT_TRUE(input.wait_until_listening());
    ASSERT_TRUE(test_support::wait_for([&] { return listed->load(); },
                                       "the input to list its own addresses without waiting a tick"));
    const std::uint16_t port = input.port();

    send_to(own, port, packet_of(1000, TimecodeFps::Fps25));
    send_to(other, port, packet_of(5000, TimecodeFps::Fps25));
    ASSERT_TRUE(test_support::wait_for([&] { return find_timecode_clock("c")->running.load(); },
                                       "a packet from the other sender to start the clock"));
    EXPECT_EQ(anchor("c"), 5000) << "the desk's own looped-back packet took the source";

    close(own);
    close(other);
    input.shutdown();
}

TEST(ArtnetReceiveFailures, WarnsAtTheFirstAndFiftiethAndReopensAfterTheFiftieth) {
    using Step = ArtnetReceiveFailures::Step;
    struct Row {
        std::uint32_t failure;
        Step step;
    };
    const Row rows[] = {
        {1, {true, 5ms, false}},   {2, {false, 10ms, false}},  {3, {false, 15ms, false}},
        {19, {false, 95ms, false}}, {20, {false, 100ms, false}}, {21, {false, 100ms, false}},
        {49, {false, 100ms, false}}, {50, {true, 1000ms, true}},
    };
    ArtnetReceiveFailures failures;
    std::uint32_t n = 0;
    for (const Row& row : rows) {
        Step step;
        while (n < row.failure) {
            step = failures.failed();
            ++n;
        }
        EXPECT_EQ(step, row.step) << "failure " << row.failure;
        EXPECT_EQ(failures.count(), row.failure);
    }
    // One good receive ends the run: the next failure is a first again.
    ArtnetReceiveFailures broken;
    for (int i = 0; i < 30; ++i) broken.failed();
    broken.succeeded();
    EXPECT_EQ(broken.failed(), (Step{true, 5ms, false}));
    EXPECT_EQ(broken.count(), 1u);
}

}  // namespace
}  // namespace tolvane::engine::timecode
