/*
 * Drives the Wing listener over UDP on loopback: a fake console collects what the listener sends
 * and answers with OSC reports. WingFixture starts the listener on construction and cancels it on
 * destruction. Tests first wait for a query, because the console can answer only once it has heard
 * from the listener. Reports that count as a push come back as transport commands on the event
 * channel, while other outcomes are read from the log.
 */
#include <gtest/gtest.h>

#include "control_harness.hpp"
#include "engine/osc/osc_packet.hpp"
#include "engine/playback/control/tasks.hpp"
#include "support/osc_bundle.hpp"

namespace control_test {
namespace {

using ::core::log::Level;
using namespace tolvane::engine;

const Bytes subscribe = *osc::osc_message_from_text("/*S", false);
const Bytes query = *osc::osc_message_from_text("/?", false);

Bytes report(const char* text) { return *osc::osc_message_from_text(text, false); }

// Takes only what is queued at this moment and removes it, so the polling tests append each result
// to their own list.
std::vector<TransportCommand> drain(MainWindowReceiver& events) {
    std::vector<TransportCommand> out;
    while (auto e = events.try_recv())
        if (const auto* t = std::get_if<TransportCommandEvent>(&*e)) out.push_back(t->command);
    return out;
}

// The destructor body runs before any member is destroyed, so the listener is told to stop while
// the channel, console and harness still exist.
struct WingFixture {
    Harness h;
    FakeUdpDevice console;
    runtime::CancellationToken token;
    MainWindowSender events_tx;
    MainWindowReceiver events_rx;

    explicit WingFixture(bool subscribe_flag) {
        auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
        // The channel ends are moved into members so that they live as long as the fixture. This
        // has to happen before the start call, which passes the member and not tx.
        events_tx = std::move(tx);
        events_rx = std::move(rx);
        ctl::start_wing_listener(h.env, "wing", console.address(), subscribe_flag, token, events_tx);
    }
    ~WingFixture() { token.cancel(); }
};

TEST(WingListener, SubscribesAndQueriesAtOnceThenEveryTick) {
    WingFixture f(true);
    ASSERT_TRUE(wait_until([&] { return f.console.count(query) >= 3; }));
    const auto received = f.console.received();
    // Guards the two index accesses below. The order matters too: the subscription goes out before
    // the first query.
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0].bytes, subscribe);
    EXPECT_EQ(received[1].bytes, query);
    EXPECT_GE(f.console.count(subscribe), 2u);
    EXPECT_EQ(f.h.logged(Level::Info, "Wing: sending OSC to " + f.console.address()), 1u);
}

TEST(WingListener, WithoutSubscribeOnlyQueriesButStillActsOnReports) {
    WingFixture f(false);
    // Waiting for the second query means a whole tick has passed, so the zero count below is not
    // just a look taken too early.
    ASSERT_TRUE(wait_until([&] { return f.console.count(query) >= 2; }));
    EXPECT_EQ(f.console.count(subscribe), 0u);
    f.console.answer(report("/$ctl/gpio/1/gpstate 1"));
    std::vector<TransportCommand> seen;
    ASSERT_TRUE(wait_until([&] {
        for (auto c : drain(f.events_rx)) seen.push_back(c);
        return !seen.empty();
    }));
    EXPECT_EQ(seen, (std::vector<TransportCommand>{TransportCommand::Play}));
}

TEST(WingListener, BundleOfReportsGivesItsPushesInOrder) {
    WingFixture f(true);
    ASSERT_TRUE(wait_until([&] { return f.console.count(query) >= 1; }));
    f.console.answer(test_support::osc_bundle({
        report("/$ctl/gpio/1/gpstate 0"),     // released: nothing
        report("/$ctl/gpio/3/gpstate on"),    // no number: nothing
        report("/$ctl/gpio/5/gpstate 1"),     // no such GPIO: only logged
        report("/$ctl/gpio/2/gpstate 1"),     // Stop
        report("/$ctl/gpio/4/gpstate 1.0"),   // Next
        report("/$ctl/gpio/4/gpstatex 1"),    // longer address: nothing
    }));
    std::vector<TransportCommand> seen;
    ASSERT_TRUE(wait_until([&] {
        for (auto c : drain(f.events_rx)) seen.push_back(c);
        return seen.size() >= 2;
    }));
    // The wait above ends at two commands. This pause and the second drain would catch a surplus
    // command from the last report in the bundle.
    std::this_thread::sleep_for(50ms);
    for (auto c : drain(f.events_rx)) seen.push_back(c);
    EXPECT_EQ(seen, (std::vector<TransportCommand>{TransportCommand::Stop, TransportCommand::Next}));
    EXPECT_EQ(f.h.logged(Level::Info, "Wing: received /$ctl/gpio/5/gpstate 1"), 1u);
    EXPECT_EQ(f.h.logged(Level::Info, "Wing: received /$ctl/gpio/3/gpstate (no number)"), 1u);
    // Several reports arrived, yet the answering line is logged once, not per report.
    EXPECT_EQ(f.h.logged(Level::Info, "Wing: " + f.console.address() + " is answering"), 1u);
}

TEST(WingListener, ForeignAndUndecodableDatagrams) {
    WingFixture f(true);
    ASSERT_TRUE(wait_until([&] { return f.console.count(query) >= 1; }));
    f.console.answer_from("127.0.0.2", report("/$ctl/gpio/2/gpstate 1"));
    // Not a valid OSC packet, and sent from the console's own host, so it passes the source check
    // and fails in decoding. The valid report sent afterwards shows that the listener carries on.
    f.console.answer_from("127.0.0.1", Bytes{'n', 'o', 'p', 'e'});
    ASSERT_TRUE(wait_until([&] { return f.h.log->mentions("Wing: undecodable packet from 127.0.0.1:"); }));
    f.console.answer_from("127.0.0.1", report("/$ctl/gpio/2/gpstate 1"));
    std::vector<TransportCommand> seen;
    ASSERT_TRUE(wait_until([&] {
        for (auto c : drain(f.events_rx)) seen.push_back(c);
        return !seen.empty();
    }));
    EXPECT_EQ(seen, (std::vector<TransportCommand>{TransportCommand::Stop})) << "the other host's push is ignored";
}

TEST(WingListener, SilenceWarnsOnceAndReopensTheSocketEachTick) {
    // Without subscribing, a tick sends a single datagram, so the last two datagrams come from two
    // different ticks. A subscription and its query would count as two from one tick.
    WingFixture f(false);
    ASSERT_TRUE(wait_until([&] { return f.console.count(query) >= 1; }));
    // The console has to be heard once before it can be said to have stopped answering. The report
    // triggers no command and only starts the silence period.
    f.console.answer(report("/xremote"));
    const std::string warning = "Wing: " + f.console.address() + " stopped answering";
    ASSERT_TRUE(wait_until([&] { return f.h.logged(Level::Warn, warning) == 1; }));
    // Counted after the warning, so the datagrams compared below were both received during the
    // silence.
    const std::size_t before = f.console.received().size();
    ASSERT_TRUE(wait_until([&] { return f.console.received().size() >= before + 3; }));
    EXPECT_EQ(f.h.logged(Level::Warn, warning), 1u);
    const auto received = f.console.received();
    EXPECT_NE(received[received.size() - 1].source_port, received[received.size() - 2].source_port)
        << "each silent tick sends from a new socket";
}

}  // namespace
}  // namespace control_test
