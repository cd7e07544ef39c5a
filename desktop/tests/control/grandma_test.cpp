/*
 * Runs ctl::send_grandma_command against fake consoles on the loopback and checks the bytes sent,
 * the time taken and the log. In the TCP tests a handler decides how the console end behaves,
 * settings_for points the grandMA2 port at the listener, and the Harness supplies the engine,
 * environment and log. What the console recorded can lag behind the command's result, so the tests
 * wait for it before they index into it. The grandMA3 test uses UDP instead and compares source
 * ports to tell which socket carried a command.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "control_harness.hpp"
#include "engine/osc/osc_packet.hpp"
#include "engine/playback/control/tasks.hpp"

namespace control_test {
namespace {

using ::core::log::Level;
using namespace tolvane::engine;

// DeviceGrandMA2 holds a host, a user and a password but no port, so the first argument has no
// effect and callers may pass 0. The port in use is the one in ControlSettings. The default
// password has a space in it, which makes the quoting visible in the line sent.
ControlDeviceKind grandma2(std::uint16_t port_unused, std::string user = "op", std::string pass = "s3cret pw") {
    (void)port_unused;
    return DeviceGrandMA2{"127.0.0.1", std::move(user), std::move(pass)};
}

// The device cannot carry a port, so this is the one way to lead a command to a fake console; the
// other values stay those of fast_settings().
ctl::ControlSettings settings_for(std::uint16_t grandma2_port) {
    auto s = fast_settings();
    s.grandma2_port = grandma2_port;
    return s;
}

TEST(GrandMa2, OneConsoleIsStrictlySequentialAndTheLineIsQuoted) {
    FakeTcpConsole console([](int fd, std::string& received) {
        FakeTcpConsole::read_all(fd, received);  // a console that closes only when the desk does
    });
    Harness h(settings_for(console.port()));
    const auto kind = std::optional<ControlDeviceKind>(grandma2(console.port()));
    // Both commands are started before either result is awaited, with the same environment, name
    // and host, so they really compete for the one console. Waiting for the first before starting
    // the second would make the sequence trivially true.
    auto first = runtime::spawn_on_strand(h.engine, ctl::send_grandma_command(*h.env, "ma", kind, "Go+ Exec 1"),
                                          boost::asio::use_future);
    auto second = runtime::spawn_on_strand(h.engine, ctl::send_grandma_command(*h.env, "ma", kind, "Go+ Exec 2"),
                                           boost::asio::use_future);
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    // The test must stop here if a connection is absent, because c[0] and c[1] are read below.
    ASSERT_TRUE(wait_until([&] { return console.connections().size() == 2; }));
    const auto c = console.connections();
    // Which of the two asked first is up to the engine's threads; each got a whole exchange.
    std::vector<std::string> lines{c[0].received, c[1].received};
    // Sorting a copy makes the text comparison independent of which command won, while c keeps its
    // own order for the timing checks.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"Login \"op\" \"s3cret pw\"; Go+ Exec 1\r\n",
                                               "Login \"op\" \"s3cret pw\"; Go+ Exec 2\r\n"}));
    // The first exchange has to be over, drain included, before the second connection is accepted.
    EXPECT_LE(c[0].ended, c[1].accepted) << "never two connections at once";
    // The drain of a silent console ends 250 ms after the write.
    EXPECT_GE(c[0].ended - c[0].accepted, 200ms);
    // The upper bound leaves room for a busy machine and still fails if the drain runs far past
    // its 250 ms.
    EXPECT_LT(c[0].ended - c[0].accepted, 900ms);
    EXPECT_FALSE(h.log->mentions("s3cret"));
}

TEST(GrandMa2, TwoConsolesRunAtTheSameTime) {
    const auto serve = [](int fd, std::string& received) { FakeTcpConsole::read_all(fd, received); };
    FakeTcpConsole console_a(serve), console_b(serve);
    // Both consoles are on 127.0.0.1 here; the port of each comes from its own settings.
    Harness ha(settings_for(console_a.port()));
    // A copy of the environment can have its own port without moving the first console's. Both
    // commands still run on the one engine, so it is the different console and not a second engine
    // that lets them overlap.
    auto env_b = std::make_shared<ctl::ControlEnvironment>(*ha.env);
    env_b->settings.grandma2_port = console_b.port();
    // With an empty user and password the login words are left out without quotes, but their
    // separating spaces stay: "Login", two spaces, then "; A".
    const auto kind = std::optional<ControlDeviceKind>(DeviceGrandMA2{"127.0.0.1", "", ""});
    const auto start = std::chrono::steady_clock::now();
    auto a = runtime::spawn_on_strand(ha.engine, ctl::send_grandma_command(*ha.env, "ma-a", kind, "A"),
                                      boost::asio::use_future);
    auto b = runtime::spawn_on_strand(ha.engine, ctl::send_grandma_command(*env_b, "ma-b", kind, "B"),
                                      boost::asio::use_future);
    a.get();
    b.get();
    // One after the other, two drains of 250 ms would take at least 500 ms, so a time under 450 ms
    // proves that they overlapped.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 450ms) << "the two drains overlapped";
    ASSERT_TRUE(wait_until([&] { return console_a.connections().size() + console_b.connections().size() == 2; }));
    EXPECT_EQ(console_a.connections()[0].received, "Login  ; A\r\n");
}

TEST(GrandMa2, ConsoleThatClosesAtOnceEndsTheExchangeAtOnce) {
    FakeTcpConsole console([](int fd, std::string& received) {
        char buffer[256];
        // A single read and then a return ends the console's side while the command is still
        // draining, unlike read_all, which stays until the desk closes.
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) received.assign(buffer, static_cast<std::size_t>(n));
    });
    Harness h(settings_for(console.port()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(h.run(ctl::send_grandma_command(*h.env, "ma", grandma2(0), "Go")));
    // The limit lies below the 250 ms drain, so passing means that the console's close cut the
    // wait short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
}

TEST(GrandMa2, UnreachableConsoleWarnsOnceWithinASecond) {
    HangingListener hanging;
    Harness h(settings_for(hanging.port()));
    const auto start = std::chrono::steady_clock::now();
    // The result is true although nothing was delivered: it tells that the device is of a kind
    // this function handles, and a failed exchange shows up in the log alone. The refusal test
    // further down has the false cases.
    EXPECT_TRUE(h.run(ctl::send_grandma_command(*h.env, "ma", grandma2(0), "Go")));
    const auto spent = std::chrono::steady_clock::now() - start;
    // The two bounds pin the connect timeout near one second: the command neither gives up early
    // nor hangs on a listener that does not answer.
    EXPECT_GE(spent, 900ms);
    EXPECT_LT(spent, 1500ms);
    EXPECT_EQ(h.logged(Level::Warn, "grandMA2: failed to connect to 127.0.0.1"), 1u);
    EXPECT_FALSE(h.log->mentions("s3cret"));
}

TEST(GrandMa2, AConsoleThatResetsTheConnectionFailsTheWriteWithAWarning) {
    // The console resets once the line has begun to arrive; the line is far more than the
    // loopback's socket buffers hold, so the write is still under way when the reset comes.
    FakeTcpConsole console([](int fd, std::string& received) {
        char buffer[1024];
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) received.assign(buffer, static_cast<std::size_t>(n));
        FakeTcpConsole::reset(fd);
    });
    Harness h(settings_for(console.port()));
    // 64 << 20 is 67,108,864 characters, or 64 MiB.
    const std::string long_command(64 << 20, 'x');
    EXPECT_TRUE(h.run(ctl::send_grandma_command(*h.env, "ma", grandma2(0), long_command)));
    std::vector<std::string> failures;
    std::string all;
    for (const auto& line : h.log->lines()) {
        all += line.message + "\n";
        if (line.level == Level::Warn && line.text.starts_with("grandMA2: failed to write: ")) failures.push_back(line.text);
    }
    // Exactly one entry is required before failures[0] is read; the whole log is attached so that
    // a different warning can be seen when the count is wrong.
    ASSERT_EQ(failures.size(), 1u) << "one warning for the exchange; the log:\n" << all;
    const std::string reason = failures[0].substr(std::string_view("grandMA2: failed to write: ").size());
    // A write that meets the reset itself reports the first text, and one made on a socket already
    // known to be broken reports the second. Timing decides which, so both are accepted.
    EXPECT_TRUE(reason == "Connection reset by peer" || reason == "Broken pipe") << failures[0];
    EXPECT_FALSE(h.log->mentions("s3cret"));
    ASSERT_TRUE(wait_until([&] { return console.connections().size() == 1; }));
    EXPECT_TRUE(console.connections()[0].received.starts_with("Login ")) << "the write was under way";
}

TEST(GrandMa2, InjectionIsRefusedWithoutSendingOrLoggingTheLogin) {
    FakeTcpConsole console([](int fd, std::string& received) { FakeTcpConsole::read_all(fd, received); });
    Harness h(settings_for(console.port()));
    // Put between quotes unchanged, this password would close its own quote and give Login "op"
    // "pw"; Delete Cue 1"; Go, which adds a second command to the line.
    EXPECT_TRUE(h.run(ctl::send_grandma_command(*h.env, "ma", grandma2(0, "op", "pw\"; Delete Cue 1"), "Go")));
    // Here the line break would end the line after Go and leave Delete Cue 1 as a line of its own.
    EXPECT_TRUE(h.run(ctl::send_grandma_command(*h.env, "ma", grandma2(0), "Go\r\nDelete Cue 1")));
    // There is no event to wait for when nothing should happen, so a stray connection gets 100 ms
    // to appear before the count is checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(console.accepted(), 0u);
    EXPECT_EQ(h.logged(Level::Warn, "grandMA2: command not sent to 127.0.0.1: the password holds a double quote or a "
                                    "control character"),
              1u);
    EXPECT_EQ(h.logged(Level::Warn, "grandMA2: command not sent to 127.0.0.1: the command holds a control character"), 1u);
    // The warnings name the field at fault but must not quote it, since either field may hold
    // private text.
    EXPECT_FALSE(h.log->mentions("Delete"));
    EXPECT_FALSE(h.log->mentions("s3cret"));
}

// False means that the command was not for this function: no device at all, or one of another
// kind. No console is needed, as nothing is sent.
TEST(GrandMa, OtherKindsAndMissingDevicesAreRefused) {
    Harness h;
    EXPECT_FALSE(h.run(ctl::send_grandma_command(*h.env, "x", std::nullopt, "Go")));
    EXPECT_FALSE(h.run(ctl::send_grandma_command(*h.env, "x", ControlDeviceKind{DeviceOSC{}}, "Go")));
    EXPECT_FALSE(h.run(ctl::send_grandma_command(*h.env, "x", ControlDeviceKind{DeviceNone{}}, "Go")));
}

TEST(GrandMa3, CmdPacketThroughTheLiveTaskOrAOneOffSocket) {
    Harness h;
    FakeUdpDevice console;
    const auto kind = std::optional<ControlDeviceKind>(DeviceGrandMA3{"127.0.0.1", std::to_string(console.port())});
    const Bytes cmd = tolvane::engine::osc::osc_cmd_message("Go+ Exec 1");

    // Without a live task: a one-off datagram.
    EXPECT_TRUE(h.run(ctl::send_grandma_command(*h.env, "ma3", kind, "Go+ Exec 1")));
    ASSERT_TRUE(wait_until([&] { return console.count(cmd) == 1; }));
    // Kept for the comparison at the end, where it must differ from the port of the task's socket.
    const auto one_off_port = console.received().back().source_port;

    // With one: through the task's socket, the one its keep-alives come from.
    runtime::CancellationToken token;
    // The task is started under the same name, "ma3", that the command is sent with; that name is
    // what links the two.
    ctl::start_osc_connection(h.env, "ma3", console.address(), token);
    // A keep-alive that has arrived shows that the task is up and its socket in use. Sending
    // earlier could still take the one-off path.
    ASSERT_TRUE(wait_until([&] { return console.count(tolvane::engine::osc::osc_keepalive_bundle()) >= 1; }));
    EXPECT_TRUE(h.run(ctl::send_grandma_command(*h.env, "ma3", kind, "Go+ Exec 1")));
    ASSERT_TRUE(wait_until([&] { return console.count(cmd) == 2; }));
    const auto received = console.received();
    std::uint16_t task_port = 0;
    for (const auto& d : received)
        if (d.bytes == tolvane::engine::osc::osc_keepalive_bundle()) task_port = d.source_port;
    // The list also holds the earlier one-off datagram with identical bytes, so the search runs
    // from the back to find the newer one.
    for (auto it = received.rbegin(); it != received.rend(); ++it)
        if (it->bytes == cmd) {
            EXPECT_EQ(it->source_port, task_port);
            break;
        }
    EXPECT_NE(one_off_port, task_port);
    token.cancel();
}

}  // namespace
}  // namespace control_test
