// The server run: binding with retries, restarts, cancellation, and the discovery broadcast.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include "server/discovery.hpp"
#include "server/remote_json.hpp"
#include "server_harness.hpp"
#include "support/wait_for.hpp"
#include "support/private_network.hpp"

namespace tolvane::server::testing {
namespace {

// Counts the lines of exactly this level whose text holds the fragment. The tests need a number
// because a plain containment check would also pass when a line is logged on every retry.
std::size_t count_lines(test_support::RecordingSink& sink, core::log::Level level, const std::string& text) {
    std::size_t n = 0;
    for (const auto& line : sink.lines())
        if (line.level == level && line.text.find(text) != std::string::npos) ++n;
    return n;
}

TEST(RemoteServerTask, AHeldPortGivesOneWarningAndOneErrorAndNoPing) {
    asio::io_context io;
    // Port 0 lets the system pick a free port. The acceptor lives to the end of the test, so the
    // number stays taken through every attempt the run makes.
    tcp::acceptor holder(io, tcp::endpoint(asio::ip::address_v4::any(), 0));
    const auto held = holder.local_endpoint().port();
    PingCatcher pings;
    auto logs = std::make_shared<test_support::RecordingSink>();
    core::log::add_sink(logs, core::log::Filter(core::log::Level::Info));
    auto ctx = bare_context();
    ctx.port = held;
    ctx.discovery->enabled = 1;  // on, yet a run that never binds never pings
    ctx.hooks.discovery_port = pings.port();
    const auto start = std::chrono::steady_clock::now();
    run_remote_server_thread(ctx);
    // A run that gave up at the first refusal would return almost at once, so this floor shows
    // that it waited between attempts. The retry delay is left as bare_context sets it, while the
    // privilege tests below cut it to 1 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
    core::log::remove_sink(logs);
    const auto port = std::to_string(held);
    // One warning for the whole series of attempts and one error at its end: the retries in
    // between must not repeat either line.
    EXPECT_EQ(count_lines(*logs, core::log::Level::Warn, "remote server: port " + port + " unavailable ("), 1u);
    EXPECT_EQ(count_lines(*logs, core::log::Level::Error, "remote server disabled: port " + port + " unavailable ("), 1u);
    EXPECT_TRUE(pings.catch_for(std::chrono::milliseconds(200)).empty());
}

TEST(RemoteServerTask, PermissionDeniedExplainsLinuxPrivilegedPorts) {
    auto logs = std::make_shared<test_support::RecordingSink>();
    core::log::add_sink(logs, core::log::Filter(core::log::Level::Info));
    auto ctx = bare_context();
    ctx.port = 80;
    ctx.hooks.bind_retry_delay = std::chrono::milliseconds(1);
    // The hook supplies the permission error, so the result doesn't depend on the privileges of
    // the test process or on whether port 80 is free.
    ctx.hooks.bind_fault = [] { return std::make_error_code(std::errc::permission_denied); };
    run_remote_server_thread(ctx);
    core::log::remove_sink(logs);
    EXPECT_EQ(ctx.discovery->port_needs_privilege.load(), 1);
    // Both flags start false, so a line that never appears fails the test just like a line that
    // lacks the hint at its end.
    bool warn = false, error = false;
    for (const auto& line : logs->lines()) {
        if (line.text.starts_with("remote server: port 80 unavailable (")) warn = line.text.ends_with(std::string(privilege_hint));
        if (line.text.starts_with("remote server disabled: port 80 unavailable ("))
            error = line.text.ends_with(std::string(privilege_hint));
    }
    EXPECT_TRUE(warn);
    EXPECT_TRUE(error);
}

// Port 80 in a child process that lacks CAP_NET_BIND_SERVICE (the test runs as root in CI
// containers): the real bind fails with EACCES and the texts say why.
TEST(RemoteServerTask, PrivilegedPortInAChildWithoutTheCapability) {
    std::ifstream start_file("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    // This value stands when the file cannot be opened, because extraction from a failed stream
    // leaves the variable alone. With a start of 1024, port 80 counts as privileged and the test
    // goes on.
    int unprivileged_start = 1024;
    start_file >> unprivileged_start;
    if (unprivileged_start <= 80) GTEST_SKIP() << "port 80 needs no privilege on this machine";
    // Dropping a capability cannot be undone by a process that no longer has it permitted, so it
    // happens in a child. Expectations failing there would not reach the parent's results; the
    // exit status carries the outcome instead: 0 for pass, 1 for fail, 3 when the capabilities
    // cannot be read or changed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the interface splits each 64-bit set over two 32-bit entries, so the kernel
        // needs room for both. CAP_NET_BIND_SERVICE has a number below 32 and therefore lies in
        // the first entry.
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) ::_exit(3);
        // The bit has to leave both sets: the kernel refuses an effective set that isn't contained
        // in the permitted one. The other bits go back as capget delivered them.
        data[0].effective &= ~(1u << CAP_NET_BIND_SERVICE);
        data[0].permitted &= ~(1u << CAP_NET_BIND_SERVICE);
        if (::syscall(SYS_capset, &header, data) != 0) ::_exit(3);
        auto logs = std::make_shared<test_support::RecordingSink>();
        core::log::add_sink(logs, core::log::Filter(core::log::Level::Info));
        auto ctx = bare_context();
        ctx.port = 80;
        ctx.hooks.bind_retry_delay = std::chrono::milliseconds(1);
        run_remote_server_thread(ctx);
        // No fault hook is set here, so the flag and the hint must both come from the error of the
        // real bind.
        const bool ok = ctx.discovery->port_needs_privilege.load() == 1 &&
                        logs->contains(core::log::Level::Error, std::string(privilege_hint));
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status, so this must hold before WEXITSTATUS is read
    // below.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "capabilities cannot be changed here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(RemoteServerTask, CancellingEndsStreamsAndARestartRebindsThePort) {
    Harness h;
    EventReader reader(h.port);
    // Reading two events first proves that the stream was live, so its end further down can be put
    // down to the stop.
    EXPECT_EQ(reader.events(2, std::chrono::seconds(2)).size(), 2u);
    const auto port = h.port;
    h.stop();
    EXPECT_TRUE(reader.events(1, std::chrono::seconds(2)).empty());  // the stream ended
    char byte;
    boost::system::error_code ec;
    // A silent stream could also mean an idle connection. The read must report an error, which
    // shows that the server's side has closed it.
    reader.socket().read_some(asio::buffer(&byte, 1), ec);
    EXPECT_TRUE(ec);
    EXPECT_TRUE(h.logs->contains(core::log::Level::Info, "remote server stopped"));

    // The restart asks for the old number, so the equal port below shows that the first run had
    // let go of its listener.
    h.context.port = port;
    h.start();
    EXPECT_EQ(h.port, port);
    EXPECT_EQ(h.client().request(http::verb::get, "/api/state").status, 200);
}

TEST(RemoteServerTask, RunsStartWithNoLockOuts) {
    Harness h;
    h.context.password->set("pw");
    EXPECT_EQ(h.client().request(http::verb::post, "/api/login", {{"x-remote-password", "no"}}).status, 401);
    // A single wrong password locks the client out: the next attempt gets 429 even though its
    // password is right. The 401 must come first, as it is what starts the lock-out.
    EXPECT_EQ(h.client().request(http::verb::post, "/api/login", {{"x-remote-password", "pw"}}).status, 429);
    h.stop();
    h.context.port = 0;
    h.start();
    // The password is not set again, yet it is accepted at once. The password outlives the run,
    // while the lock-out ended with it.
    EXPECT_EQ(h.client().request(http::verb::post, "/api/login", {{"x-remote-password", "pw"}}).status, 204);
}

TEST(Discovery, PingsOnLoopbackFollowTheFlags) {
    PingCatcher pings;
    Harness h([&](ServerContext& ctx) {
        ctx.discovery->enabled = 1;
        ctx.hooks.discovery_port = pings.port();
        ctx.hooks.discovery_period = std::chrono::milliseconds(100);
        ctx.hooks.host_name = [] { return std::string("Bühne"); };
    });
    auto got = pings.catch_until([](const PingCatcher::Caught& caught) { return caught.size() >= 2; });
    ASSERT_GE(got.size(), 2u) << "two pings";
    // The whole text is compared, so the order of the members and the absence of spaces count too.
    EXPECT_EQ(got[0].first, "{\"name\":\"Bühne\",\"port\":0,\"version\":\"0.1.0\"}");
    EXPECT_EQ(h.context.discovery->status.load(), static_cast<std::uint8_t>(DiscoveryStatus::Running));

    // Remembers who sent the last ping before the restart is asked for. Pings of the old socket
    // may still be waiting to be read, so the wait below goes on until one arrives from another
    // sender.
    const auto source = got.back().second;
    h.context.discovery->restart_requested = 1;
    got = pings.catch_until(
        [&](const PingCatcher::Caught& caught) { return !caught.empty() && caught.back().second != source; });
    ASSERT_FALSE(got.empty()) << "a ping after the restart";
    EXPECT_NE(got.back().second, source);  // a new socket

    h.context.discovery->enabled = 0;
    // The flag is only a request to the running server. Silence can be expected once the status
    // says Off, so the test waits for that first.
    EXPECT_TRUE(test_support::wait_for(
        [&] { return h.context.discovery->status.load() == static_cast<std::uint8_t>(DiscoveryStatus::Off); },
        "the discovery to turn off"));
    pings.catch_for(std::chrono::milliseconds(150));  // a ping sent before it stopped
    // Three periods of 100 ms: a broadcast loop that was still running would be heard in this
    // time.
    EXPECT_TRUE(pings.catch_for(std::chrono::milliseconds(300)).empty());
}

TEST(Discovery, WarnsOncePerFailureEpisode) {
    PingCatcher pings;
    Harness h([&](ServerContext& ctx) {
        ctx.discovery->enabled = 1;
        ctx.hooks.limited_broadcast = "not-an-address";  // every send of a cycle fails
        ctx.hooks.discovery_port = pings.port();
        ctx.hooks.discovery_period = std::chrono::milliseconds(50);
    });
    EXPECT_TRUE(test_support::wait_for(
        [&] { return h.context.discovery->status.load() == static_cast<std::uint8_t>(DiscoveryStatus::Failed); },
        "the discovery to fail"));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // several more failing cycles
    // The sleep spans about eight periods of 50 ms. All of them belong to the same failure
    // episode, so they must add nothing to the first warning.
    EXPECT_EQ(count_lines(*h.logs, core::log::Level::Warn, "discovery broadcast failed on every interface: "), 1u);
}

TEST(Discovery, TargetsSkipLoopbackAndIpv6AndKeepDuplicates) {
    std::vector<InterfaceAddress> list{
        {"lo", true, "127.0.0.1", "127.255.255.255"},
        {"eth0", true, "192.168.1.5", "192.168.1.255"},
        {"eth0", false, "fe80::1", std::nullopt},
        {"wlan0", true, "192.168.1.6", "192.168.1.255"},
        {"tun0", true, "10.8.0.2", std::nullopt},
    };
    EXPECT_EQ(broadcast_targets("255.255.255.255", list),
              (std::vector<std::string>{"255.255.255.255", "192.168.1.255", "192.168.1.255"}));
    // Without an interface list the limited broadcast address alone remains, so discovery still
    // has a target.
    EXPECT_EQ(broadcast_targets("255.255.255.255", std::nullopt), std::vector<std::string>{"255.255.255.255"});
    EXPECT_TRUE(list_interfaces().has_value());  // the real lister answers; nothing is sent
}

// A run of the context these tests start from, seen from a network namespace whose default
// routes lead into the loopback: it sends nothing elsewhere.
TEST(Discovery, ARunOfTheTestContextSendsNothingBeyondLoopback) {
    if (!test_support::run_in_private_network(true)) return;
    test_support::LoopbackCapture capture;
    // The capture opens before the server starts, otherwise packets sent early in the run could be
    // missed.
    ASSERT_TRUE(capture.open());
    auto ctx = bare_context();
    ctx.port = 0;
    ctx.hooks.discovery_period = std::chrono::milliseconds(20);
    std::promise<std::uint16_t> bound;
    // The hook refers to the local promise, so the run must be joined before the test leaves this
    // scope. A promise takes one value; a second call would throw.
    ctx.hooks.on_bound = [&bound](std::uint16_t p) { bound.set_value(p); };
    auto bound_port = bound.get_future();
    auto handle = start_remote_server(true, ctx);
    ASSERT_EQ(bound_port.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(capture.watch_for(std::chrono::milliseconds(500)), std::set<std::string>{});  // 25 periods
    // Cancel comes before the reset: the reset joins, and a run that nobody cancelled would keep
    // it waiting.
    handle.cancel.cancel();
    handle.thread.reset();  // joins
}

}  // namespace
}  // namespace tolvane::server::testing

namespace tolvane::server::testing {
namespace {

// The store's start and restart: each run gets its own thread, which the handle joins once its
// token is cancelled, and a restart gets a fresh one that binds the port again. Under
// ThreadSanitizer it also checks the run's teardown: no handler may release work counted on a
// context that is already gone.
TEST(RemoteServerThread, EachStartRunsOnItsOwnThreadThatStopsWhenCancelled) {
    test_support::RecordedLog log;
    // Zero lets the first run take any free port. The bound number is stored at the end of the
    // start-up check, so the second run asks for the same one.
    std::uint16_t port = 0;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto ctx = bare_context();
        ctx.port = port;
        // Each run needs a fresh promise, since a promise can be fulfilled only once.
        std::promise<std::uint16_t> bound;
        ctx.hooks.on_bound = [&bound](std::uint16_t p) { bound.set_value(p); };
        auto bound_port = bound.get_future();
        auto handle = start_remote_server(true, ctx);
        ASSERT_TRUE(handle.thread);
        ASSERT_EQ(bound_port.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const auto got = bound_port.get();
        if (run == 1) {
            EXPECT_EQ(got, port) << "the restart binds the same port again";
        }
        port = got;
        // Served once, so the run is past its start.
        {
            // The block closes the client socket before the run is cancelled.
            asio::io_context io;
            tcp::socket socket(io);
            socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
            const std::string request = "GET /api/state HTTP/1.0\r\nHost: localhost\r\n\r\n";
            asio::write(socket, asio::buffer(request));
            boost::system::error_code ec;
            char byte;
            // The buffer holds one byte, so a result of 1 means that the response has begun; a
            // failed read would give 0.
            EXPECT_EQ(socket.read_some(asio::buffer(&byte, 1), ec), 1u);
        }
        handle.cancel.cancel();
        handle.thread.reset();  // joins
    }
    // Counted after both joins, so neither run can still be about to write its line. The log is
    // declared outside the loop and therefore sees both.
    EXPECT_EQ(count_lines(*log, core::log::Level::Info, "remote server stopped"), 2u);
}

TEST(RemoteServerThread, DisabledStartsNoThread) {
    test_support::RecordedLog log;
    // With the setting off, the handle comes back without a thread, so there is nothing to cancel
    // or join.
    auto handle = start_remote_server(false, bare_context());
    EXPECT_FALSE(handle.thread);
    EXPECT_TRUE(log->contains(core::log::Level::Info, "remote server disabled in settings"));
}

TEST(RemoteServerThread, ARuntimeThatCannotBeBuiltLogsOnceAndTheDeskGoesOn) {
    test_support::RecordedLog log;
    auto ctx = bare_context();
    ctx.port = 0;
    ctx.hooks.runtime_fault = [] { return std::make_error_code(std::errc::resource_unavailable_try_again); };
    auto handle = start_remote_server(true, ctx);
    // Nothing is cancelled first: the run has to end by itself when its runtime cannot be built,
    // or this join would hang.
    handle.thread.reset();
    EXPECT_EQ(count_lines(*log, core::log::Level::Error, "remote server disabled: no runtime ("), 1u);
    for (const auto& line : log->lines()) {
        if (line.level == core::log::Level::Error) {
            EXPECT_EQ(line.target, "Tolvane");
        }
    }
}

}  // namespace
}  // namespace tolvane::server::testing
