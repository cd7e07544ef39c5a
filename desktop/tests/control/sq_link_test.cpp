/*
 * Runs the SQ link against fake TCP consoles on loopback and judges it by its log lines, its
 * transport commands, the bytes the console received and its entry in the registry. The link works
 * in the background, so the checks poll with wait_until rather than look once. Incoming MMC goes
 * from the socket to the event channel, and outgoing blocks enter through the registry under the
 * key "sq". Cancelling the token ends a link, which shows as that entry disappearing. The last
 * test starts no link and reads socket options back from the kernel.
 */
#include <gtest/gtest.h>

#include <netinet/tcp.h>

#include "control_harness.hpp"
#include "engine/playback/control/net.hpp"
#include "engine/playback/control/tasks.hpp"

namespace control_test {
namespace {

using ::core::log::Level;
using namespace tolvane::engine;

// Points the link at the port the test's own listener was given, and leaves the other values as
// fast_settings set them.
ctl::ControlSettings sq_settings(std::uint16_t port) {
    auto s = fast_settings();
    s.sq_port = port;
    return s;
}

// Empties the queue without waiting and drops events that are not transport commands. What it
// returns is gone from the channel, so a caller that polls has to collect the results itself.
std::vector<TransportCommand> commands_in(MainWindowReceiver& events) {
    std::vector<TransportCommand> out;
    while (auto e = events.try_recv())
        if (const auto* t = std::get_if<TransportCommandEvent>(&*e)) out.push_back(t->command);
    return out;
}

TEST(SqLink, WritesBlocksAndReadsMmcSplitOverReadsWithClockBytes) {
    std::atomic<bool> sent_mmc{false};
    FakeTcpConsole console([&](int fd, std::string& received) {
        // MMC Play split over two writes with a timing clock inside, then MMC Stop, then a
        // running-status note pair that is not MMC.
        const Bytes part1{0xF0, 0x7F, 0x7F, 0xF8};
        // Completes F0 7F 7F 06 02 F7 (Play) once the F8 clock byte is left out. The notes 3C and
        // 3E share one 90 status byte, so the parser must skip data bytes without a status before
        // it finds Stop, which is addressed to device 01 instead of 7F.
        const Bytes part2{0x06, 0x02, 0xF7, 0x90, 0x3C, 0x7F, 0x3E, 0x7F, 0xF0, 0x7F, 0x01, 0x06, 0x01, 0xF7};
        (void)::write(fd, part1.data(), part1.size());
        // The pause makes the two writes likely to arrive as separate reads, so the parser has to
        // keep its half message between them.
        std::this_thread::sleep_for(30ms);
        (void)::write(fd, part2.data(), part2.size());
        sent_mmc = true;
        char buffer[64];
        // Holds the connection open until the five bytes of the block have arrived, however TCP
        // splits them. Returning earlier would end the connection before the test sends its block.
        while (received.size() < 5) {
            const auto n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return;
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
    Harness h(sq_settings(console.port()));
    auto [events_tx, events_rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    runtime::CancellationToken token;
    ctl::start_sq_link(h.env, "sq", "127.0.0.1", true, token, events_tx);
    const std::string target = "127.0.0.1:" + std::to_string(console.port());
    ASSERT_TRUE(wait_until([&] { return h.logged(Level::Info, "SQ: connected to " + target) == 1; }));
    ASSERT_TRUE(wait_until([&] { return sent_mmc.load(); }));
    // Collected outside the lambda because every poll empties the channel: Play and Stop may turn
    // up in different rounds.
    std::vector<TransportCommand> seen;
    ASSERT_TRUE(wait_until([&] {
        for (auto c : commands_in(events_rx)) seen.push_back(c);
        return seen.size() >= 2;
    }));
    EXPECT_EQ(seen, (std::vector<TransportCommand>{TransportCommand::Play, TransportCommand::Stop}));
    // Connected and serving: a block goes out at once.
    EXPECT_FALSE(h.registry.send("sq", Bytes{0xB0, 0x00, 0x00, 0xC0, 0x00}));
    ASSERT_TRUE(wait_until([&] { return console.connections().size() == 1; }));
    // The length 5 is needed because the block holds zero bytes. Without it the string would end
    // at the first one and keep only B0.
    EXPECT_EQ(console.connections()[0].received, std::string("\xB0\x00\x00\xC0\x00", 5));
    // The console closed after the block: noticed, logged, and a new connection follows.
    ASSERT_TRUE(wait_until([&] { return h.logged(Level::Info, "SQ: " + target + " closed the connection") >= 1; }));
    ASSERT_TRUE(wait_until([&] { return console.accepted() >= 2; }));
    EXPECT_EQ(h.logged(Level::Warn, "SQ: cannot reach " + target + ", retrying until it appears"), 0u);
    token.cancel();
    ASSERT_TRUE(wait_until([&] { return !h.registry.contains("sq"); }));
}

TEST(SqLink, TransportOffIgnoresMmcButNoticesTheClose) {
    FakeTcpConsole console([](int fd, std::string&) {
        const Bytes play{0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7};
        (void)::write(fd, play.data(), play.size());
        // Keeps the connection open for a moment after Play, so the link has bytes waiting before
        // it meets the close.
        std::this_thread::sleep_for(50ms);
    });
    Harness h(sq_settings(console.port()));
    auto [events_tx, events_rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    runtime::CancellationToken token;
    ctl::start_sq_link(h.env, "sq", "127.0.0.1", false, token, events_tx);
    const std::string target = "127.0.0.1:" + std::to_string(console.port());
    ASSERT_TRUE(wait_until([&] { return h.logged(Level::Info, "SQ: " + target + " closed the connection") >= 1; }));
    // Checked only after the close was logged. TCP delivers data before the end of the stream, so
    // the queue is not empty merely because Play was still on its way.
    EXPECT_TRUE(commands_in(events_rx).empty());
    token.cancel();
}

TEST(SqLink, AResetConnectionIsLostWithItsReasonAndANewOneFollows) {
    FakeTcpConsole console([](int fd, std::string&) { FakeTcpConsole::reset(fd); });
    Harness h(sq_settings(console.port()));
    auto [events_tx, events_rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    runtime::CancellationToken token;
    ctl::start_sq_link(h.env, "sq", "127.0.0.1", true, token, events_tx);
    const std::string target = "127.0.0.1:" + std::to_string(console.port());
    // The tail is the system's text for ECONNRESET, so the expected line depends on the platform's
    // wording.
    const std::string lost = "SQ: connection to " + target + " lost: Connection reset by peer";
    EXPECT_TRUE(wait_until([&] { return h.logged(Level::Warn, lost) >= 1; })) << "waited for: " << lost;
    EXPECT_TRUE(wait_until([&] { return console.accepted() >= 2; })) << "waited for the next connection";
    EXPECT_EQ(h.logged(Level::Info, "SQ: " + target + " closed the connection"), 0u) << "a reset is no close";
    token.cancel();
    ASSERT_TRUE(wait_until([&] { return !h.registry.contains("sq"); }));
}

TEST(SqLink, RefusedConsoleRetriesEveryPauseAndDropsBlocksCounted) {
    // A port with nothing listening: every attempt is refused at once.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel pick a free port. The socket is bound but never listens, and the
    // number has to be read before the close.
    const auto a = loopback("127.0.0.1", 0);
    ::bind(probe, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    const auto port = bound_port(probe);
    ::close(probe);
    Harness h(sq_settings(port));
    auto [events_tx, events_rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    runtime::CancellationToken token;
    ctl::start_sq_link(h.env, "sq", "127.0.0.1", true, token, events_tx);
    const std::string warning = "SQ: cannot reach 127.0.0.1:" + std::to_string(port) + ", retrying until it appears";
    ASSERT_TRUE(wait_until([&] { return h.logged(Level::Warn, warning) == 1; }));
    // Both blocks are sent during the same outage, so they must appear as one line with the count
    // 2, not as two lines.
    EXPECT_FALSE(h.registry.send("sq", Bytes{1}));
    EXPECT_FALSE(h.registry.send("sq", Bytes{2}));
    ASSERT_TRUE(wait_until([&] { return h.logged(Level::Warn, "SQ: 2 command(s) dropped, mixer not connected") == 1; }));
    std::this_thread::sleep_for(700ms);  // two more attempts
    EXPECT_EQ(h.logged(Level::Warn, warning), 1u) << "one warning per outage";
    token.cancel();
    ASSERT_TRUE(wait_until([&] { return !h.registry.contains("sq"); }));
}

TEST(SqLink, SilentConsoleTimesOutThenPauses) {
    // Here the attempt is neither completed nor refused, so only the link's own connect timeout
    // can end it.
    HangingListener hanging;
    Harness h(sq_settings(hanging.port()));
    auto [events_tx, events_rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    runtime::CancellationToken token;
    // Taken before the link starts, so the measured time covers the whole attempt. An immediate
    // failure would log the same warning but fall short of 250 ms.
    const auto start = std::chrono::steady_clock::now();
    ctl::start_sq_link(h.env, "sq", "127.0.0.1", true, token, events_tx);
    const std::string warning = "SQ: cannot reach 127.0.0.1:" + std::to_string(hanging.port()) + ", retrying until it appears";
    ASSERT_TRUE(wait_until([&] { return h.logged(Level::Warn, warning) == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms) << "the attempt waited for its time limit";
    token.cancel();
    ASSERT_TRUE(wait_until([&] { return !h.registry.contains("sq"); }));
}

// With the token already cancelled the link must still clean up its registry entry, and it must
// not report the empty host as unreachable.
TEST(SqLink, CancelledBeforeStartDrainsAndRemovesItsEntry) {
    Harness h;
    auto [events_tx, events_rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    runtime::CancellationToken token;
    token.cancel();
    ctl::start_sq_link(h.env, "sq", "", true, token, events_tx);
    ASSERT_TRUE(wait_until([&] { return !h.registry.contains("sq"); }));
    EXPECT_FALSE(h.log->mentions("cannot reach"));
}

TEST(SqLink, KeepAliveAndNoDelayReadBack) {
    FakeTcpConsole console([](int fd, std::string& received) { FakeTcpConsole::read_all(fd, received); });
    boost::asio::io_context io;
    ctl::tcp::socket socket(io);
    socket.connect(ctl::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), console.port()));
    ASSERT_TRUE(ctl::set_keepalive_and_nodelay(socket));
    const auto get = [&](int level, int name) {
        // Starts at -1, which none of the expected values equals, so a failed getsockopt cannot
        // pass for a correct option.
        int value = -1;
        socklen_t length = sizeof value;
        ::getsockopt(socket.native_handle(), level, name, &value, &length);
        return value;
    };
    EXPECT_EQ(get(SOL_SOCKET, SO_KEEPALIVE), 1);
    // Together these three let a dead peer be noticed after about 9 s: 3 s idle, then 3 unanswered
    // probes 2 s apart.
    EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPIDLE), 3);
    EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPINTVL), 2);
    EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPCNT), 3);
    EXPECT_EQ(get(IPPROTO_TCP, TCP_NODELAY), 1);
}

}  // namespace
}  // namespace control_test
