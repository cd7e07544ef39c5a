// The discovery listener on a real socket (127.0.0.1, a port of the system's choosing): what it
// hears reaches the window's list, what it must ignore does not, and a busy port is retried.
// The listener task runs on a virtual clock, so expiry is exact; the socket runs in real time.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/send/discovery_listener.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/engine.hpp"
#include "runtime/executor.hpp"
#include "runtime/testing.hpp"
#include "server/server_harness.hpp"
#include "support/recording_sink.hpp"

namespace tolvane::engine::send {
namespace {

using namespace std::chrono_literals;

// A plain UDP socket on a loopback address (127.0.0.1 unless told), without SO_REUSEADDR (so it
// keeps a port busy).
class PlainSocket {
public:
    explicit PlainSocket(std::uint16_t port = 0, std::uint32_t host = INADDR_LOOPBACK)
        : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a = loopback(port);
        a.sin_addr.s_addr = htonl(host);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    }
    ~PlainSocket() { ::close(fd_); }
    bool bound() const { return bound_; }
    std::uint16_t port() const {
        sockaddr_in a{};
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        return ntohs(a.sin_port);
    }
    void send_to(std::uint16_t port, std::string_view bytes) const {
        sockaddr_in a = loopback(port);
        ASSERT_EQ(::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a),
                  static_cast<ssize_t>(bytes.size()));
    }

private:
    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    int fd_;
    bool bound_ = false;
};

std::string ping_text(std::string_view name, std::uint16_t port) {
    return fmt::format(R"({{"name":"{}","port":{},"version":"1.0"}})", name, port);
}

// A listener on 127.0.0.1, driven by the test thread on a virtual clock; the lists it published.
class ListenerRig {
public:
    ListenerRig(std::optional<std::uint16_t> own_port, DiscoveryOptions options) : options_(std::move(options)) {
        ex_.set_blocking_pool(&pool_);
        options_.bind_ip = Ipv4{127, 0, 0, 1};
        handle_ = ex_.spawn(send_discovery_listener(
            engine_, own_port, [this](std::vector<ReceivingDesk> list) { lists_.push_back(std::move(list)); }, options_));
    }
    ~ListenerRig() {
        drop();
        engine_.shutdown();
    }
    // Drops the listener task as a closing window does; true once its socket has closed.
    bool drop() {
        handle_.abort();
        ex_.run_ready();
        return run_until([&] { return options_.bound_port->load() == 0; });
    }
    // Runs the listener until `done` holds or 10 s of real time have passed.
    bool run_until(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            ex_.run_ready();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(1ms);
        }
    }
    std::uint16_t wait_bound() {
        run_until([&] { return options_.bound_port->load() != 0; });
        return options_.bound_port->load();
    }
    void advance(runtime::Duration d) { runtime::testing::advance(ex_, clock_, d); }
    const std::vector<std::vector<ReceivingDesk>>& lists() const { return lists_; }
    std::string last() const {
        if (lists_.empty()) return "(never told)";
        std::string out;
        for (const auto& desk : lists_.back()) out += desk.name + "@" + desk.address.desk_address().text() + " ";
        return out;
    }
    const DiscoveryOptions& options() const { return options_; }

private:
    runtime::ManualClock clock_;
    runtime::BlockingPool pool_{1};
    runtime::UiExecutor ex_{clock_};
    runtime::EngineExecutor engine_{1};
    DiscoveryOptions options_;
    std::vector<std::vector<ReceivingDesk>> lists_;
    runtime::JoinHandle<void> handle_;
};

DiscoveryOptions loopback_options(std::uint16_t port = 0) {
    DiscoveryOptions options;
    options.port = port;
    options.reopen_wait = 20ms;
    options.probe = [] {
        LocalAddresses local;
        local.ipv4_subnets = {{Ipv4{127, 0, 0, 1}, Ipv4{255, 0, 0, 0}}};
        local.addresses = {"127.0.0.1", "::1"};
        return local;
    };
    return options;
}

TEST(DiscoverySocket, HearsDesksIgnoresItsOwnJunkAndOversizeAndForgetsSilentOnes) {
    ListenerRig rig(8080, loopback_options());
    const auto port = rig.wait_bound();
    ASSERT_NE(port, 0);
    PlainSocket sender;
    sender.send_to(port, ping_text("Me", 8080));  // this desk's own announcement
    sender.send_to(port, "not json");
    // Over 2048 bytes: dropped whole even though it would read as a ping.
    sender.send_to(port, ping_text("Too big", 9000) + std::string(2048, ' '));
    sender.send_to(port, R"(["Booth",8081,"1.0"])");
    ASSERT_TRUE(rig.run_until([&] { return !rig.lists().empty(); })) << rig.last();
    // The exact edge: 2048 bytes are read.
    const auto edge = ping_text("Edge", 9001);
    sender.send_to(port, edge + std::string(2048 - edge.size(), ' '));
    ASSERT_TRUE(rig.run_until([&] { return rig.lists().back().size() == 2; })) << rig.last();
    EXPECT_EQ(rig.last(), "Booth@127.0.0.1:8081 Edge@127.0.0.1:9001 ");
    EXPECT_EQ(rig.lists().size(), 2u);

    // A refresh tells the window nothing (the new desk after it shows it was taken); silence for
    // 5 s removes a desk.
    rig.advance(3s);
    sender.send_to(port, R"(["Booth",8081,"1.0"])");
    sender.send_to(port, ping_text("Late", 9002));
    ASSERT_TRUE(rig.run_until([&] { return rig.lists().back().size() == 3; })) << rig.last();
    EXPECT_EQ(rig.lists().size(), 3u);
    rig.advance(2s);
    ASSERT_TRUE(rig.run_until([&] { return rig.lists().back().size() == 2; })) << rig.last();
    EXPECT_EQ(rig.last(), "Booth@127.0.0.1:8081 Late@127.0.0.1:9002 ");
    EXPECT_EQ(rig.lists().size(), 4u);
}

TEST(DiscoverySocket, BusyPortIsLoggedOnceRetriedAndFreedWhenTheListenerIsDropped) {
    test_support::RecordedLog log;
    auto holder = std::make_unique<PlainSocket>();
    ASSERT_TRUE(holder->bound());
    const auto port = holder->port();
    {
        ListenerRig rig(std::nullopt, loopback_options(port));
        const auto warnings = [&] {
            std::size_t n = 0;
            for (const auto& line : log->lines())
                if (line.level == core::log::Level::Warn && line.text.starts_with("send: discovery listener failed: ")) ++n;
            return n;
        };
        ASSERT_TRUE(rig.run_until([&] { return warnings() != 0; }));
        const auto retries_until = std::chrono::steady_clock::now() + 200ms;  // several retries, 20 ms apart
        rig.run_until([&] { return std::chrono::steady_clock::now() > retries_until; });
        EXPECT_EQ(warnings(), 1u);
        EXPECT_EQ(rig.options().bound_port->load(), 0);

        holder.reset();
        ASSERT_EQ(rig.wait_bound(), port);
        PlainSocket sender;
        sender.send_to(port, ping_text("Booth", 80));
        ASSERT_TRUE(rig.run_until([&] { return !rig.lists().empty(); }));
        EXPECT_EQ(rig.last(), "Booth@127.0.0.1:80 ");
        // The dropped listener closes its socket: the port can be held again without sharing.
        ASSERT_TRUE(rig.drop());
        EXPECT_TRUE(PlainSocket(port).bound());
    }
}

// Two hosts announcing one name and port are two rows, each under its own address.
TEST(DiscoverySocket, TwoSendersOfOneNameAreListedApart) {
    ListenerRig rig(std::nullopt, loopback_options());
    const auto port = rig.wait_bound();
    ASSERT_NE(port, 0);
    PlainSocket desk(0, 0x7F000003);      // 127.0.0.3
    PlainSocket impostor(0, 0x7F000002);  // 127.0.0.2, the smaller address
    ASSERT_TRUE(desk.bound() && impostor.bound());
    desk.send_to(port, ping_text("Booth", 8080));
    impostor.send_to(port, ping_text("Booth", 8080));
    ASSERT_TRUE(rig.run_until([&] { return !rig.lists().empty() && rig.lists().back().size() == 2; })) << rig.last();
    EXPECT_EQ(rig.last(), "Booth@127.0.0.2:8080 Booth@127.0.0.3:8080 ");
}

// Both ends of discovery: the remote server's broadcast (sent to 127.0.0.1 only) lists the desk.
TEST(DiscoverySocket, HearsTheRemoteServersBroadcast) {
    ListenerRig rig(std::nullopt, loopback_options());
    const auto port = rig.wait_bound();
    ASSERT_NE(port, 0);
    server::testing::Harness server([&](server::ServerContext& context) {
        context.discovery->enabled = 1;
        context.hooks.discovery_port = port;
        context.hooks.discovery_period = 100ms;
        context.hooks.host_name = [] { return std::string(" Bühne\x01 "); };
    });
    ASSERT_TRUE(rig.run_until([&] { return !rig.lists().empty(); }));
    EXPECT_EQ(rig.last(), "Bühne@127.0.0.1:0 ");  // the harness's server announces its set port, 0
}

TEST(LocalAddressProbe, ListsLoopbackWithItsNetmask) {
    const auto local = probe_local_addresses();
    EXPECT_NE(std::find(local.addresses.begin(), local.addresses.end(), "127.0.0.1"), local.addresses.end());
    const Ipv4Subnet loopback{Ipv4{127, 0, 0, 1}, Ipv4{255, 0, 0, 0}};
    EXPECT_NE(std::find(local.ipv4_subnets.begin(), local.ipv4_subnets.end(), loopback), local.ipv4_subnets.end());
    // A machine without a route to the outside has no primary address; one with a route has a
    // real one.
    if (local.primary_ipv4) {
        EXPECT_NE(*local.primary_ipv4, (Ipv4{0, 0, 0, 0}));
    }
}

}  // namespace
}  // namespace tolvane::engine::send
