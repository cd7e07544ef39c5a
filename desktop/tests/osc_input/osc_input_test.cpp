#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "core/log_limit.hpp"
#include "engine/osc/osc_packet.hpp"
#include "engine/osc_input/osc_commands.hpp"
#include "engine/osc_input/osc_input.hpp"
#include "runtime/engine.hpp"
#include "support/osc_bundle.hpp"
#include "support/recording_sink.hpp"

namespace tolvane::engine::osc_input {
namespace {

namespace asio = boost::asio;
using udp = asio::ip::udp;
using Bytes = std::vector<std::uint8_t>;

// An OSC input task on its own engine, with its events collected.
class OscInputRig {
public:
    explicit OscInputRig(std::uint16_t port, OscInputTimings timings = fast_timings()) : timings_(timings) {
        auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
        events_ = std::move(rx);
        runtime::spawn_on_strand(engine_, osc_input_task(port, std::move(tx), token_, timings_), asio::detached);
    }
    ~OscInputRig() {
        token_.cancel();
        for (int i = 0; i < 500 && timings_.bound_port->load() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine_.shutdown();
    }
    static OscInputTimings fast_timings() {
        OscInputTimings t;
        t.first_bind_wait = std::chrono::milliseconds(10);
        t.retry_wait = std::chrono::milliseconds(50);
        return t;
    }
    std::uint16_t wait_bound() {
        for (int i = 0; i < 1000 && timings_.bound_port->load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return timings_.bound_port->load();
    }
    // "Go(Some(3))", "Notice 2 ..." until `count` arrived or 5 s passed.
    std::vector<std::string> wait_events(std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (texts_.size() < count && std::chrono::steady_clock::now() < until) {
            if (auto e = events_.try_recv()) {
                if (auto* p = std::get_if<PlaybackActionEvent>(&*e)) texts_.push_back(playback_action_debug(p->action));
                else if (auto* n = std::get_if<NoticeEvent>(&*e))
                    texts_.push_back(fmt::format("Notice {} {}", n->level, n->text));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return texts_;
    }

private:
    runtime::EngineExecutor engine_{1};
    runtime::CancellationToken token_;
    OscInputTimings timings_;
    runtime::mpsc::Receiver<MainWindowEvent> events_;
    std::vector<std::string> texts_;
};

void send_to(std::uint16_t port, const Bytes& datagram) {
    asio::io_context io;
    udp::socket socket(io, udp::endpoint(udp::v4(), 0));
    socket.send_to(asio::buffer(datagram), udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
}

Bytes message(const std::string& text) { return *osc::osc_message_from_text(text, true); }

TEST(OscInput, BundleCommandsArriveInOrder) {
    test_support::RecordedLog log;
    OscInputRig rig(0);
    const auto port = rig.wait_bound();
    ASSERT_NE(port, 0);
    send_to(port, test_support::osc_bundle({message("/next"), message("/go")}));
    send_to(port, message("/go 0"));  // a button release
    send_to(port, message("/stop/3"));
    EXPECT_EQ(rig.wait_events(3), (std::vector<std::string>{"Next", "Go(None)", "Stop(Some(3))"}));
    EXPECT_TRUE(log->contains(core::log::Level::Info, "osc: listening on udp 0"));
    EXPECT_TRUE(log->contains(core::log::Level::Info, "osc: /stop/3 -> Stop(Some(3))"));
    EXPECT_TRUE(log->contains(core::log::Level::Debug, "osc: ignored /go Some(0.0)"));
}

// Any machine on the network may send: a flood of commands, ignored messages and huge addresses
// is carried out in full but written as a bounded number of short lines.
TEST(OscInput, AFloodWritesABoundedNumberOfShortLines) {
    test_support::RecordedLog log;
    auto [events, received] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    const auto go = message("/go");
    const auto release = message("/go 0");
    const auto huge = message("/" + std::string(20000, 'x'));
    const auto start = std::chrono::steady_clock::now();
    QueueBudget queued(max_queued_commands);
    std::size_t sent = 0;
    for (int i = 0; i < 2000; ++i) {
        sent += handle_osc_datagram(go, events, queued);
        handle_osc_datagram(release, events, queued);
        handle_osc_datagram(huge, events, queued);
        while (received.try_recv()) {
        }  // the main window keeps up
    }
    const auto intervals = (std::chrono::steady_clock::now() - start) / core::log::LineLimit::default_interval + 1;
    EXPECT_EQ(sent, 2000u);
    std::size_t lines = 0;
    for (const auto& line : log->lines()) {
        if (line.target != log_target) continue;
        ++lines;
        EXPECT_LT(line.message.size(), 1024u) << line.message.substr(0, 200);
    }
    // Two kinds of line, "osc: {} -> {}" and "osc: ignored {} {}", each with its own limit.
    EXPECT_GT(lines, 0u);
    EXPECT_LE(lines, 2 * (core::log::LineLimit::default_burst + 1) * static_cast<std::size_t>(intervals));
}

std::size_t count_lines(test_support::RecordedLog& log, std::string_view part) {
    std::size_t n = 0;
    for (const auto& line : log->lines())
        if (line.target == log_target && line.text.find(part) != std::string::npos) ++n;
    return n;
}

// Bundles of 4,000 GOs, fifty of them, faster than anyone takes them: each carries out a
// console's few, the input never has more than its share waiting, and what is dropped is counted
// in a line or two, not one line per message.
TEST(OscInput, ABundleFloodQueuesABoundedNumberOfCommandsAndCountsTheRest) {
    test_support::RecordedLog log;
    auto [events, received] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    const auto flood = test_support::osc_bundle(std::vector<Bytes>(4000, message("/go/777")));
    QueueBudget queued(max_queued_commands);
    EXPECT_EQ(handle_osc_datagram(flood, events, queued), max_commands_per_datagram);
    std::size_t sent = max_commands_per_datagram;
    for (int i = 1; i < 50; ++i) sent += handle_osc_datagram(flood, events, queued);
    EXPECT_EQ(sent, max_queued_commands);
    EXPECT_EQ(queued.waiting(), max_queued_commands);
    std::size_t in_queue = 0;
    while (received.try_recv()) ++in_queue;
    EXPECT_EQ(in_queue, max_queued_commands);
    EXPECT_EQ(queued.waiting(), 0u) << "a taken command gives its place back";
    EXPECT_EQ(count_lines(log, "osc: 3984 commands of one datagram dropped, at most 16 are carried out"), 1u);
    // One line a second and the count of the rest: the fifty datagrams may straddle one second.
    EXPECT_LE(count_lines(log, "commands of one datagram dropped"), 2u);
    EXPECT_GE(count_lines(log, "are waiting for the main window already"), 1u);
    EXPECT_LE(count_lines(log, "are waiting for the main window already"), 2u);

    // Once the main window has taken the flood's commands, a console's GO is carried out.
    EXPECT_EQ(handle_osc_datagram(message("/go/2"), events, queued), 1u);
    const auto go = received.try_recv();
    ASSERT_TRUE(go.has_value());
    const auto* playback = std::get_if<PlaybackActionEvent>(&*go);
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(playback_action_debug(playback->action), "Go(Some(2))");
}

TEST(OscInput, BusyPortIsReportedOnceAndItsOpeningAnnounced) {
    test_support::RecordedLog log;
    asio::io_context io;
    auto holder = std::make_unique<udp::socket>(io, udp::endpoint(udp::v4(), 0));
    const auto port = holder->local_endpoint().port();
    OscInputRig rig(port);
    const auto first = rig.wait_events(1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].starts_with(fmt::format("Notice 2 OSC control could not open port {}: ", port))) << first[0];
    EXPECT_TRUE(first[0].ends_with(". Retrying.")) << first[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a few silent retries
    holder.reset();
    const auto all = rig.wait_events(2);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1], fmt::format("Notice 0 OSC control listening on port {}", port));
    EXPECT_EQ(rig.wait_bound(), port);
    int warnings = 0;
    for (const auto& l : log->lines())
        if (l.level == core::log::Level::Warn && l.text.starts_with("osc: bind port")) ++warnings;
    EXPECT_EQ(warnings, 1);
}

TEST(OscInput, CommandsFromLiblo) {
    if (std::system("command -v oscsend > /dev/null 2>&1") != 0) GTEST_SKIP() << "liblo-tools (oscsend) not installed";
    OscInputRig rig(0);
    const auto port = rig.wait_bound();
    ASSERT_NE(port, 0);
    std::size_t sent = 0;
    for (const char* args : {"/go", "/go/3", "/go i 3", "/stop", "/next"}) {
        const auto command = fmt::format("oscsend 127.0.0.1 {} {}", port, args);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // One at a time, so their order on the wire is their order here.
        rig.wait_events(++sent);
    }
    EXPECT_EQ(rig.wait_events(5),
              (std::vector<std::string>{"Go(None)", "Go(Some(3))", "Go(Some(3))", "Stop(None)", "Next"}));
}

}  // namespace
}  // namespace tolvane::engine::osc_input
