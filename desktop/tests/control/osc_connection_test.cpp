#include <gtest/gtest.h>

#include <algorithm>

#include "control_harness.hpp"
#include "engine/osc/osc_packet.hpp"
#include "engine/playback/control/tasks.hpp"

namespace control_test {
namespace {

using ::core::log::Level;
namespace osc = tolvane::engine::osc;

const Bytes keepalive = osc::osc_keepalive_bundle();

TEST(OscConnection, KeepAliveAtOnceThenOnItsGridAndPacketsInOrder) {
    Harness h;
    FakeUdpDevice device;
    runtime::CancellationToken token;
    ctl::start_osc_connection(h.env, "dev", device.address(), token);
    ASSERT_TRUE(wait_until([&] { return device.count(keepalive) >= 1; }));
    EXPECT_FALSE(h.registry.send("dev", Bytes{1, 2, 3, 4}));
    EXPECT_FALSE(h.registry.send("dev", Bytes{5, 6, 7, 8}));
    ASSERT_TRUE(wait_until([&] { return device.count(keepalive) >= 4; }));
    token.cancel();

    std::vector<Bytes> packets;
    std::vector<std::chrono::steady_clock::time_point> ticks;
    for (const auto& d : device.received()) {
        if (d.bytes == keepalive)
            ticks.push_back(d.at);
        else
            packets.push_back(d.bytes);
    }
    EXPECT_EQ(packets, (std::vector<Bytes>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
    // Later keep-alives stay on one grid: every tick is its grid point plus a delay, never before
    // it. A busy machine may delay any tick (the first included), so the grid is placed at the
    // earliest of (tick n - n periods); a schedule that counted from each late send would let
    // the delays add up.
    ASSERT_FALSE(ticks.empty());
    const auto periods = [](std::size_t n) { return static_cast<std::int64_t>(n) * std::chrono::nanoseconds(200ms); };
    auto grid = ticks[0];
    for (std::size_t n = 1; n < ticks.size(); ++n) grid = std::min(grid, ticks[n] - periods(n));
    for (std::size_t n = 0; n < ticks.size(); ++n) {
        const auto late = ticks[n] - (grid + periods(n));
        EXPECT_LT(late, 150ms) << n;
    }
    EXPECT_GT(ticks.back() - ticks[0], (ticks.size() - 1) * 200ms - 150ms);
    // The task removes its own entry when it ends; a packet then comes back.
    ASSERT_TRUE(wait_until([&] { return !h.registry.contains("dev"); }));
    EXPECT_TRUE(h.registry.send("dev", Bytes{9}).has_value());
    EXPECT_EQ(h.logged(Level::Info, "OSC: sending to " + device.address()), 1u);
}

// Dispatch jobs queue packets from engine threads, where the task's strand may run the send on
// the job's own thread: every packet still arrives, each job's in its order.
TEST(OscConnection, PacketsQueuedFromEngineJobsArriveInOrder) {
    Harness h;
    FakeUdpDevice device;
    runtime::CancellationToken token;
    ctl::start_osc_connection(h.env, "dev", device.address(), token);
    ASSERT_TRUE(wait_until([&] { return device.count(keepalive) >= 1; }));
    constexpr std::uint8_t per_job = 30;
    auto job = [&h](std::uint8_t first) -> boost::asio::awaitable<void> {
        for (std::uint8_t i = 0; i < per_job; ++i) EXPECT_FALSE(h.registry.send("dev", Bytes{first, i, 0, 0}));
        co_return;
    };
    auto a = runtime::spawn_on_strand(h.engine, job(1), boost::asio::use_future);
    auto b = runtime::spawn_on_strand(h.engine, job(2), boost::asio::use_future);
    a.get();
    b.get();
    std::vector<Bytes> from_a, from_b;
    ASSERT_TRUE(wait_until([&] {
        from_a.clear();
        from_b.clear();
        for (const auto& d : device.received()) {
            if (d.bytes.size() == 4 && d.bytes[0] == 1) from_a.push_back(d.bytes);
            if (d.bytes.size() == 4 && d.bytes[0] == 2) from_b.push_back(d.bytes);
        }
        return from_a.size() == per_job && from_b.size() == per_job;
    })) << from_a.size() << " and " << from_b.size() << " arrived";
    for (std::uint8_t i = 0; i < per_job; ++i) {
        EXPECT_EQ(from_a[i], (Bytes{1, i, 0, 0}));
        EXPECT_EQ(from_b[i], (Bytes{2, i, 0, 0}));
    }
    token.cancel();
}

TEST(OscConnection, AnswersCountFromTheDevicesAddressOnAnyPortOnly) {
    Harness h;
    FakeUdpDevice device;
    runtime::CancellationToken token;
    ctl::start_osc_connection(h.env, "dev", device.address(), token);
    ASSERT_TRUE(wait_until([&] { return device.count(keepalive) >= 1; }));
    const std::string answering = "OSC: " + device.address() + " is answering";

    device.answer_from("127.0.0.2", Bytes{0x2F, 0x61, 0, 0, 0x2C, 0, 0, 0});
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(h.logged(Level::Info, answering), 0u) << "another host";

    device.answer_from("127.0.0.1", Bytes{0x2F, 0x61, 0, 0, 0x2C, 0, 0, 0});
    ASSERT_TRUE(wait_until([&] { return h.logged(Level::Info, answering) == 1; })) << "another port";
    device.answer(Bytes{0x2F, 0x61, 0, 0, 0x2C, 0, 0, 0});
    ASSERT_TRUE(wait_until([&] { return device.count(keepalive) >= 3; }));
    EXPECT_EQ(h.logged(Level::Info, answering), 1u) << "logged once per change";
    token.cancel();
}

TEST(OscConnection, UnresolvableAddressWarnsOnceAndPacketsAreDropped) {
    Harness h;
    runtime::CancellationToken token;
    ctl::start_osc_connection(h.env, "dev", "console.invalid:8000", token);
    const std::string warning = "OSC: failed to send to console.invalid:8000: Host not found (authoritative)";
    ASSERT_TRUE(wait_until([&] { return h.logged(Level::Warn, warning) == 1; }));
    EXPECT_FALSE(h.registry.send("dev", Bytes{1}));
    std::this_thread::sleep_for(500ms);  // two more keep-alive periods
    EXPECT_EQ(h.logged(Level::Warn, warning), 1u);

    // The name starts to resolve: one "works again".
    h.resolver->set("console.invalid", {boost::asio::ip::make_address("127.0.0.1")});
    ASSERT_TRUE(wait_until([&] { return h.logged(Level::Info, "OSC: sending to console.invalid:8000 works again") == 1; }));
    token.cancel();
}

TEST(OscConnection, EmptyResolutionAndIpv4FirstChoice) {
    Harness h;
    FakeUdpDevice device;
    h.resolver->set("nothing.test", {});
    h.resolver->set("both.test", {boost::asio::ip::make_address("::1"), boost::asio::ip::make_address("127.0.0.1")});
    h.run(ctl::deliver_osc_packet(*h.env, "none", Bytes{7, 7, 7, 7}, "nothing.test:9"));
    EXPECT_EQ(h.logged(Level::Warn, "OSC: failed to send to nothing.test:9: address did not resolve"), 1u);
    // A device that listens on IPv4 only gets the packet: the IPv4 address was chosen.
    h.run(ctl::deliver_osc_packet(*h.env, "none", Bytes{1, 2, 3, 4}, "both.test:" + std::to_string(device.port())));
    EXPECT_TRUE(wait_until([&] { return device.count(Bytes{1, 2, 3, 4}) == 1; }));
}

TEST(OscConnection, RealResolverPrefersIpv4ForLocalhost) {
    Harness h;
    runtime::BlockingPool pool(2);  // ends (joining its look-ups) before the engine
    h.env->resolver = ctl::make_system_resolver(pool);
    FakeUdpDevice device;
    h.run(ctl::deliver_osc_packet(*h.env, "none", Bytes{4, 3, 2, 1}, "localhost:" + std::to_string(device.port())));
    EXPECT_TRUE(wait_until([&] { return device.count(Bytes{4, 3, 2, 1}) == 1; }));
}

}  // namespace
}  // namespace control_test
