// Art-Net timecode output on loopback: an injected adapter whose broadcast address is 127.0.0.1,
// a receiver of the test's own on a free port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "engine/timecode/artnet_input.hpp"
#include "engine/timecode/artnet_output.hpp"
#include "engine/timecode/artnet_packet.hpp"
#include "engine/timecode/clock.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/engine.hpp"
#include "support/recording_sink.hpp"

namespace tolvane::engine::timecode {
namespace {

using namespace std::chrono_literals;

struct Receiver {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::uint16_t port = 0;
    Receiver() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Receiver() { close(fd); }
    // The frame count of the next packet at 25 fps, none after `wait` of silence. Waits for an
    // expected packet are long (a loaded machine may wake the sender late); silence is checked
    // over 300 ms.
    std::optional<std::int64_t> next(std::chrono::milliseconds wait = 300ms) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
        timeval timeout{static_cast<time_t>(us / 1'000'000), static_cast<suseconds_t>(us % 1'000'000)};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::uint8_t buffer[64];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        const auto p = parse_artnet_timecode(std::span(buffer, static_cast<std::size_t>(n)));
        if (!p) return -1;
        return artnet_frame_count(p->label, TimecodeFps::Fps25);
    }
    void drain() {
        while (next()) {
        }
    }
};

TEST(ArtnetOutput, APacketPerFrameToTheAdaptersBroadcast) {
    Receiver receiver;
    auto present = std::make_shared<std::atomic<bool>>(true);
    ArtnetOutputConfig config{.target_port = receiver.port, .lister = [present] {
        std::vector<AdapterAddress> list{{"lo", "127.0.0.1", true, "127.255.255.255"}};  // loopback never counts
        if (*present) list.push_back({"test0", "10.99.0.1", true, "127.0.0.1"});
        return std::optional(list);
    }};
    const std::vector<TimecodeSource> sources{
        {.id = "out", .fps = TimecodeFps::Fps25, .kind = TimecodeKind::Output, .artnet = true, .artnetiface = "test0"}};
    sync_timecode_registries(sources);
    runtime::EngineExecutor engine(1);
    runtime::BlockingPool pool;  // ends after the engine's shutdown, before the engine
    spawn_artnet_output(engine, pool, config);

    constexpr auto expected = 5s;
    timecode_start("out", core::Duration::from_secs(100));
    std::vector<std::int64_t> frames;
    for (int i = 0; i < 10; ++i) {
        const auto f = receiver.next(expected);
        ASSERT_TRUE(f);
        frames.push_back(*f);
    }
    // One packet per frame, in order and never twice. A sender that wakes late sends the frame of
    // the moment, so a loaded machine may skip some; a sender on a slower tick would make no
    // single steps at all.
    int single_steps = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_GT(frames[i], frames[i - 1]);
        single_steps += frames[i] == frames[i - 1] + 1;
    }
    EXPECT_GE(single_steps, 3);
    EXPECT_GE(frames[0], 2500);
    EXPECT_NE(artnet_send_port().load(), 0);

    // Stopped: silence. Restarted at the same frame: sent again.
    timecode_stop("out");
    receiver.drain();
    EXPECT_FALSE(receiver.next());
    const auto restarted = std::chrono::steady_clock::now();
    timecode_start("out", core::Duration::from_secs(100));
    const auto again = receiver.next(expected);
    ASSERT_TRUE(again);
    // The frame of the moment it was sent: the restart's, plus the frames a late wake-up let pass.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - restarted);
    EXPECT_LE(*again, 2502 + waited.count() / 40);

    // The adapter goes away: the source waits; it sends again once the adapter is back.
    timecode_stop("out");
    *present = false;
    receiver.drain();
    timecode_start("out", core::Duration::from_secs(200));
    EXPECT_FALSE(receiver.next());
    *present = true;
    std::optional<std::int64_t> back;
    back = receiver.next(expected);
    ASSERT_TRUE(back);
    EXPECT_GE(*back, 5000);

    sync_timecode_registries({});
    engine.shutdown();
    artnet_send_port().store(0);
}

TEST(ArtnetOutput, AFailingTargetWarnsOnceAndItsRecoveryIsToldOnce) {
    struct Send {
        const char* target;
        bool ok;
        ArtnetTargetReports::Report report;
    };
    using R = ArtnetTargetReports::Report;
    const Send sends[] = {
        {"10.0.0.255", true, R::None},   {"10.0.0.255", false, R::Failing}, {"10.0.0.255", false, R::None},
        {"10.1.0.255", false, R::Failing}, {"10.0.0.255", true, R::Reachable}, {"10.0.0.255", true, R::None},
        {"10.1.0.255", false, R::None},  {"10.0.0.255", false, R::Failing},
    };
    ArtnetTargetReports reports;
    int i = 0;
    for (const Send& send : sends) EXPECT_EQ(reports.sent(send.target, send.ok), send.report) << "send " << i++;

    // On a real socket: every frame's send to port 0 is refused by the system, one warning in all.
    test_support::RecordedLog log;
    ArtnetOutputConfig config{.target_port = 0, .lister = [] {
        return std::optional(std::vector<AdapterAddress>{{"test0", "10.99.0.1", true, "127.0.0.1"}});
    }};
    sync_timecode_registries(std::vector<TimecodeSource>{
        {.id = "out", .fps = TimecodeFps::Fps25, .kind = TimecodeKind::Output, .artnet = true, .artnetiface = "test0"}});
    runtime::EngineExecutor engine(1);
    runtime::BlockingPool pool;  // ends after the engine's shutdown, before the engine
    spawn_artnet_output(engine, pool, config);
    timecode_start("out", core::Duration::from_secs(100));
    auto failures = [&] {
        int n = 0;
        for (const auto& line : log->lines()) n += line.text.starts_with("artnet: send failed") ? 1 : 0;
        return n;
    };
    for (int tries = 0; tries < 300 && failures() == 0; ++tries) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);  // several more frames, each sent and refused
    engine.shutdown();
    EXPECT_EQ(failures(), 1);
    for (const auto& line : log->lines()) {
        if (!line.text.starts_with("artnet: send failed")) continue;
        ASSERT_EQ(line.fields.size(), 1u);
        EXPECT_EQ(line.fields[0].value, "127.0.0.1");
    }
    sync_timecode_registries({});
    artnet_send_port().store(0);
}

}  // namespace
}  // namespace tolvane::engine::timecode
