#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "core/log_limit.hpp"
#include "engine/events/cue_numbers.hpp"
#include "engine/osc/osc_packet.hpp"
#include "engine/osc_input/osc_commands.hpp"
#include "engine/osc_input/osc_input.hpp"
#include "runtime/engine.hpp"
#include "support/malformed_osc.hpp"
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
    // Keeps the engine's one thread busy for `d`, as a loaded machine would: datagrams wait in
    // the socket's buffer meanwhile.
    void stall(std::chrono::milliseconds d) {
        asio::post(engine_.executor(), [d] { std::this_thread::sleep_for(d); });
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
    forget_playing_cue_numbers();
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
    const auto cut = test_support::malformed_osc_shapes(2000).front().datagram;
    QueueBudget queued = osc_queue_budget();
    std::size_t sent = 0;
    for (int i = 0; i < 2000; ++i) {
        sent += handle_osc_datagram(go, "127.0.0.1", events, queued);
        handle_osc_datagram(release, "127.0.0.1", events, queued);
        handle_osc_datagram(huge, "127.0.0.1", events, queued);
        handle_osc_datagram(cut, "127.0.0.1", events, queued);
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
    // Two kinds of line, "osc: {} -> {}" and "osc: ignored {} {}", each with its own limit, and
    // one a second for the undecodable ones.
    EXPECT_GT(lines, 0u);
    const auto seconds = static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                      std::chrono::steady_clock::now() - start).count()) + 1;
    EXPECT_LE(lines, 2 * (core::log::LineLimit::default_burst + 1) * static_cast<std::size_t>(intervals) + 2 * seconds);
}

std::size_t count_lines(test_support::RecordedLog& log, std::string_view part) {
    std::size_t n = 0;
    for (const auto& line : log->lines())
        if (line.target == log_target && line.text.find(part) != std::string::npos) ++n;
    return n;
}

std::vector<std::string> taken(runtime::mpsc::Receiver<MainWindowEvent>& received) {
    std::vector<std::string> out;
    while (auto e = received.try_recv())
        if (const auto* p = std::get_if<PlaybackActionEvent>(&*e)) out.push_back(playback_action_debug(p->action));
    return out;
}

// Bundles of 4,000 GOs, fifty of them from one address and two from each of four more, faster
// than anyone takes them: each datagram carries out a console's few, an address never has more
// than its share waiting and the input never more than its places, and what is dropped is
// counted in a line or two, not one line per message.
TEST(OscInput, ABundleFloodQueuesABoundedNumberOfCommandsAndCountsTheRest) {
    test_support::RecordedLog log;
    auto [events, received] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    const auto flood = test_support::osc_bundle(std::vector<Bytes>(4000, message("/go/777")));
    QueueBudget queued = osc_queue_budget();
    EXPECT_EQ(handle_osc_datagram(flood, "10.0.0.1", events, queued), max_commands_per_datagram);
    std::size_t sent = max_commands_per_datagram;
    for (int i = 1; i < 50; ++i) sent += handle_osc_datagram(flood, "10.0.0.1", events, queued);
    EXPECT_EQ(sent, max_queued_commands_per_sender);
    EXPECT_EQ(queued.waiting("10.0.0.1"), max_queued_commands_per_sender);
    for (const char* other : {"10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"})
        for (int i = 0; i < 2; ++i) sent += handle_osc_datagram(flood, other, events, queued);
    EXPECT_LE(sent, max_queued_commands);
    EXPECT_EQ(queued.waiting(), sent);
    EXPECT_GT(queued.waiting("10.0.0.5"), 0u) << "four shares do not fill the places";
    EXPECT_EQ(taken(received).size(), sent);
    EXPECT_EQ(queued.waiting(), 0u) << "a taken command gives its place back";
    EXPECT_EQ(count_lines(log, "osc: 3984 commands of one datagram dropped, at most 16 are carried out"), 1u);
    // One line a second and the count of the rest: the datagrams may straddle one second.
    EXPECT_LE(count_lines(log, "commands of one datagram dropped"), 2u);
    EXPECT_EQ(count_lines(log, "osc: 16 commands from 10.0.0.1 dropped, 16 of its own and 16 in all are waiting for "
                               "the main window already"),
              1u);
    EXPECT_LE(count_lines(log, "are waiting for the main window already"), 2u);

    // Once the main window has taken the flood's commands, a console's GO is carried out.
    EXPECT_EQ(handle_osc_datagram(message("/go/2"), "10.0.0.1", events, queued), 1u);
    EXPECT_EQ(taken(received), (std::vector<std::string>{"Go(Some(2))"}));
}

// Addresses flood /next and /previous (which the play interval does not hold) faster than the
// main window takes commands, while a console sends one GO a second: every GO of the console
// finds a place, and soon, however many addresses flood. Ten seconds on a clock of the test's.
TEST(OscInput, AConsolesGoFindsAPlaceHoweverManyAddressesFlood) {
    using std::chrono::milliseconds;
    for (const std::size_t flooders : {1, 4, 16, 64, 200}) {
        SCOPED_TRACE(fmt::format("{} flooding addresses", flooders));
        auto [events, received] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
        QueueBudget queued = osc_queue_budget();
        const Bytes next = message("/next"), previous = message("/previous"), go = message("/go/1");
        std::vector<std::string> addresses;
        for (std::size_t i = 0; i < flooders; ++i)
            addresses.push_back(fmt::format("127.0.{}.{}", 1 + i / 250, 1 + i % 250));
        auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
        std::size_t flood_turn = 0, gos_sent = 0, gos_taken = 0;
        std::chrono::steady_clock::duration longest{};
        for (int ms = 0; ms < 10'000; ++ms, now += milliseconds(1)) {
            // 32 datagrams a millisecond from the flooders in turn; the main window takes 8.
            for (int i = 0; i < 32; ++i, ++flood_turn)
                handle_osc_datagram(flood_turn % 2 ? next : previous, addresses[flood_turn % flooders], events,
                                    queued, now);
            if (ms % 1000 == 500) gos_sent += handle_osc_datagram(go, "127.1.0.1", events, queued, now) > 0 ? 1 : 0;
            for (int i = 0; i < 8; ++i) {
                auto event = received.try_recv();
                if (!event) break;
                const auto* command = std::get_if<PlaybackActionEvent>(&*event);
                if (command && command->sender == "127.1.0.1") {
                    ++gos_taken;
                    longest = std::max(longest, now - command->sent_at);
                }
            }
        }
        EXPECT_EQ(gos_sent, 10u);
        EXPECT_EQ(gos_taken, 10u);
        EXPECT_LE(longest, milliseconds(300));
        EXPECT_LE(queued.waiting(), max_queued_commands);
        EXPECT_LE(queued.known_senders(), 4 * max_queued_commands) << "the table of addresses stays bounded";
    }
}

// A stop that stops nothing (a cue that is not playing, the selected cue or all cues while none
// plays) takes no place, however many addresses send it; a stop of a cue that plays, or whose
// play is being set up, does.
TEST(OscInput, AStopThatStopsNothingTakesNoPlace) {
    test_support::RecordedLog log;
    auto [events, received] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    QueueBudget queued = osc_queue_budget();
    forget_show_cue_numbers();
    publish_playing_cue_numbers({});
    std::size_t sent = 0;
    for (int i = 0; i < 1000; ++i)
        for (const char* command : {"/stop/2", "/stop", "/stop_all", "/force_stop_all"})
            sent += handle_osc_datagram(message(command), fmt::format("127.0.0.{}", 1 + i % 16), events, queued);
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(queued.waiting(), 0u);
    EXPECT_TRUE(log->contains(core::log::Level::Info,
                              "osc: Stop(Some(2)) from 127.0.0.1 dropped, it stops nothing: no such cue is playing"));
    EXPECT_EQ(handle_osc_datagram(message("/go/1"), "127.0.0.100", events, queued), 1u);

    publish_playing_cue_numbers({2});
    for (const char* command : {"/stop/2", "/stop", "/stop_all", "/stop/3"})
        sent += handle_osc_datagram(message(command), "127.0.0.1", events, queued);
    {
        const StartingCue starting(3);
        sent += handle_osc_datagram(message("/stop/3"), "127.0.0.1", events, queued);
    }
    sent += handle_osc_datagram(message("/stop/3"), "127.0.0.1", events, queued);
    publish_playing_cue_numbers({2});
    sent += handle_osc_datagram(message("/stop/3"), "127.0.0.1", events, queued);
    EXPECT_EQ(sent, 5u);
    EXPECT_EQ(taken(received), (std::vector<std::string>{"Go(Some(1))", "Stop(Some(2))", "Stop(None)", "StopAll",
                                                         "Stop(Some(3))", "Stop(Some(3))"}))
        << "a cue whose play was set up counts as playing until the next publication says";
    forget_playing_cue_numbers();
}

// A bundle nested deeper than the reader goes is dropped, and a warning a second says so.
TEST(OscInput, ABundleNestedTooDeepIsDroppedWithAWarning) {
    for (const int depth : {9, 100}) {
        SCOPED_TRACE(depth);
        test_support::RecordedLog log;
        core::log::restart_line_limits();
        auto [events, received] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
        QueueBudget queued = osc_queue_budget();
        // `depth` bundle levels in all, the outermost one included.
        Bytes nested = message("/go/5");
        for (int i = 1; i < depth; ++i) nested = test_support::osc_bundle({nested});
        const auto datagram = test_support::osc_bundle({message("/next"), nested});
        EXPECT_EQ(handle_osc_datagram(datagram, "127.0.0.7", events, queued), 1u);
        EXPECT_EQ(taken(received), (std::vector<std::string>{"Next"}));
        EXPECT_EQ(count_lines(log, "osc: 1 bundle(s) from 127.0.0.7 nested deeper than 8 levels dropped"), 1u);
    }
}

// One address floods while the main window takes nothing: it fills its own share only, and a
// console at another address still finds a place for each GO.
TEST(OscInput, AFloodingAddressLeavesThePlacesOfOthers) {
    forget_playing_cue_numbers();
    auto [events, received] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    QueueBudget queued = osc_queue_budget();
    std::size_t flooded = 0;
    for (int i = 0; i < 1000; ++i) flooded += handle_osc_datagram(message("/stop/3"), "127.0.0.1", events, queued);
    EXPECT_EQ(flooded, max_queued_commands_per_sender);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(handle_osc_datagram(message("/go/1"), "127.0.0.2", events, queued), 1u) << i;
    EXPECT_EQ(queued.waiting("127.0.0.2"), 3u);
    const auto commands = taken(received);
    ASSERT_EQ(commands.size(), max_queued_commands_per_sender + 3);
    EXPECT_EQ(commands.back(), "Go(Some(1))");
    EXPECT_EQ(queued.waiting("127.0.0.1"), 0u) << "taken commands give the share back";
}

// A command for a cue number the show does not have takes no place at all, however many come.
TEST(OscInput, ACommandForACueTheShowDoesNotHaveTakesNoPlace) {
    test_support::RecordedLog log;
    auto [events, received] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    QueueBudget queued = osc_queue_budget();
    publish_show_cue_numbers({4, 1});
    std::size_t sent = 0;
    for (int i = 0; i < 1000; ++i) {
        sent += handle_osc_datagram(message("/go/99"), "127.0.0.1", events, queued);
        sent += handle_osc_datagram(message("/stop 99"), "127.0.0.1", events, queued);
    }
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(queued.waiting(), 0u);
    for (const char* command : {"/go/4", "/go/1", "/go", "/stop", "/next"})
        EXPECT_EQ(handle_osc_datagram(message(command), "127.0.0.1", events, queued), 1u) << command;
    forget_show_cue_numbers();
    EXPECT_EQ(handle_osc_datagram(message("/go/99"), "127.0.0.1", events, queued), 1u)
        << "before the main window publishes its show, every number counts";
    EXPECT_EQ(taken(received), (std::vector<std::string>{"Go(Some(4))", "Go(Some(1))", "Go(None)", "Stop(None)", "Next",
                                                         "Go(Some(99))"}));
    EXPECT_TRUE(log->contains(core::log::Level::Info, "osc: no cue number 99"));
}

// What is not a well-formed packet is carried out in no part, and counted in one line a second.
TEST(OscInput, AMalformedDatagramIsCarriedOutInNoPart) {
    test_support::RecordedLog log;
    auto [events, received] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    QueueBudget queued = osc_queue_budget();
    std::size_t sent = 0;
    for (const auto& shape : test_support::malformed_osc_shapes())
        sent += handle_osc_datagram(shape.datagram, "127.0.0.1", events, queued);
    EXPECT_EQ(sent, 0u);
    EXPECT_TRUE(taken(received).empty());
    EXPECT_EQ(count_lines(log, "osc: undecodable packet from 127.0.0.1 dropped: argument cut short at byte 12"), 1u);
    EXPECT_LE(count_lines(log, "undecodable packet"), 2u);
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

// A flood the desk cannot read fast enough fills the socket's buffer and the system drops the
// rest, a console's GO among them: the operator is told when the drops start and when they end.
TEST(OscInput, DatagramsTheSystemDropsAreToldWhenTheyStartAndEnd) {
    forget_playing_cue_numbers();
    auto timings = OscInputRig::fast_timings();
    timings.drops_period = std::chrono::milliseconds(100);
    timings.drops_quiet = std::chrono::milliseconds(500);
    OscInputRig rig(0, timings);
    const auto port = rig.wait_bound();
    ASSERT_NE(port, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the first count is read
    rig.stall(std::chrono::milliseconds(500));
    asio::io_context io;
    udp::socket socket(io, udp::endpoint(udp::v4(), 0));
    const auto release = message("/go 0");  // carried out as nothing, so only notices arrive
    for (int i = 0; i < 5000; ++i)
        socket.send_to(asio::buffer(release), udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
    const auto told = rig.wait_events(2);
    ASSERT_EQ(told.size(), 2u) << "the start and the end of the drops";
    EXPECT_EQ(told[0], fmt::format("Notice 1 OSC datagrams dropped by the system, unread at port {}", port));
    EXPECT_TRUE(told[1].starts_with(fmt::format("Notice 0 OSC datagrams dropped by the system, unread at port {} ended (", port)))
        << told[1];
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
