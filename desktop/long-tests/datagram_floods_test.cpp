// Each datagram input of the desk, flooded for a while on a real engine with two threads: the
// receive loop survives (no sanitizer report, no crash) and still answers a well-formed datagram
// afterwards; a link peer the show names still finds a place among 10,000 announcing ids, and a
// link session outlives ticks, closes and refusals forged from its peer's address. Each input gets the flood that once hurt it most, 5,000 datagrams a second (one peer id
// alternating its channel count on the audio link's discovery port, valid Art-Net timecode, ...)
// and, beside it, a mixed flood of valid, moving and malformed datagrams at 1,000 a second.
//
// TOLVANE_FLOOD_SECONDS sets the length of each flood (12 s by default; 60 s for a soak by hand).
// Each test runs in a network namespace of its own, so the floods never leave it.
#include <gtest/gtest.h>

#include <poll.h>

#include <boost/asio/detached.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/link/discovery.hpp"
#include "engine/link/peer_registry.hpp"
#include "engine/events/cue_numbers.hpp"
#include "engine/osc/osc_packet.hpp"
#include "engine/osc_input/osc_commands.hpp"
#include "engine/osc_input/osc_input.hpp"
#include "engine/playback/link_session.hpp"
#include "engine/timecode/artnet_input.hpp"
#include "engine/timecode/clock.hpp"
#include "orrinlink/testing/fake_peer.hpp"
#include "rtpmidi/session.hpp"
#include "runtime/engine.hpp"
#include "runtime/thread_recv.hpp"
#include "support/artnet_listener.hpp"
#include "support/datagram_floods.hpp"
#include "support/private_network.hpp"
#include "support/wait_for.hpp"

namespace tolvane::engine {
namespace {

using namespace std::chrono_literals;
namespace floods = test_support::floods;
using floods::Mix;

constexpr unsigned shaped_rate = 5'000;
constexpr unsigned mixed_rate = 1'000;

std::chrono::milliseconds flood_length() { return floods::flood_duration(12s); }

struct Flood {
    std::uint16_t port;  // the receiving port
    std::function<floods::Datagram(std::uint64_t)> make;
    unsigned per_second;
    // How each datagram goes out; none: from a socket of the flood's own.
    std::function<bool(const floods::Datagram&)> send = {};
};

// Runs the floods side by side, then waits until the receivers have read what the kernel kept;
// prints and returns the datagrams sent and dropped at the receiving ports.
struct FloodTotals {
    std::uint64_t sent = 0;
    std::uint64_t failed = 0;
    std::uint64_t dropped = 0;
};

FloodTotals run_floods(const char* input, const std::vector<Flood>& plan) {
    std::vector<floods::FloodCount> counts(plan.size());
    std::map<std::uint16_t, std::uint64_t> drops_before;  // per receiving port: floods may share one
    for (const auto& f : plan) drops_before[f.port] = floods::udp_port_queue(f.port).drops;
    {
        std::vector<std::jthread> senders;
        for (std::size_t i = 0; i < plan.size(); ++i)
            senders.emplace_back([&, i] {
                const Flood& f = plan[i];
                counts[i] = f.send ? floods::flood_through(f.send, f.make, f.per_second, flood_length())
                                   : floods::flood(f.port, f.make, f.per_second, flood_length());
            });
    }
    FloodTotals totals;
    for (const auto& count : counts) {
        totals.sent += count.sent;
        totals.failed += count.failed;
    }
    for (const auto& [port, before] : drops_before) {
        EXPECT_TRUE(test_support::wait_for([&] { return floods::udp_port_queue(port).queued_bytes == 0; },
                                           std::string(input) + ": the receiver to empty the queue of port " +
                                               std::to_string(port)));
        totals.dropped += floods::udp_port_queue(port).drops - before;
    }
    std::printf("%s: %llu datagrams sent in %lld s (%llu refused by the sender's kernel), %llu dropped at the "
                "receiving port (queue full), %llu read by the desk\n",
                input, static_cast<unsigned long long>(totals.sent), static_cast<long long>(flood_length().count() / 1000),
                static_cast<unsigned long long>(totals.failed), static_cast<unsigned long long>(totals.dropped),
                static_cast<unsigned long long>(totals.sent - totals.dropped));
    return totals;
}

// Sends one datagram to 127.0.0.1:port from a socket of its own; true when any answer comes back
// within `limit`.
bool answered(std::uint16_t port, const floods::Datagram& d, std::chrono::milliseconds limit) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    const bool got = ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
    ::close(fd);
    return got;
}

// A socket of its own on `from` (in 127.0.0.0/8) that sends to 127.0.0.1:port: a sender beside a
// flood's, at an address of its own.
class LoopbackSender {
public:
    LoopbackSender(const char* from, std::uint16_t port) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &at.sin_addr);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0) << from;
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~LoopbackSender() { ::close(fd_); }
    LoopbackSender(const LoopbackSender&) = delete;
    LoopbackSender& operator=(const LoopbackSender&) = delete;

    bool send(const floods::Datagram& d) const {
        return ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) >= 0;
    }
    std::uint16_t local_port() const {
        sockaddr_in at{};
        socklen_t length = sizeof at;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length);
        return ntohs(at.sin_port);
    }

private:
    int fd_;
    sockaddr_in to_{};
};

// The OSC input on a real two-thread engine, and a thread that takes its messages as the main
// window does: one every `take_every` (none: as fast as they come), each command noted with the
// moment it was taken.
class OscInputOnEngine {
public:
    struct Taken {
        std::string command;  // "Go(Some(1))"
        std::chrono::steady_clock::time_point at;
    };

    explicit OscInputOnEngine(std::chrono::microseconds take_every = {}) {
        auto [tx, events] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
        timings_.first_bind_wait = 0ms;
        runtime::spawn_on_strand(engine_, osc_input::osc_input_task(0, std::move(tx), token_, timings_),
                                 boost::asio::detached);
        drain_ = std::jthread([this, take_every, events = std::move(events)]() mutable {
            while (!done_.load()) {
                auto event = runtime::recv_until(events, std::chrono::steady_clock::now() + 50ms);
                if (!event) continue;
                ++messages_;
                if (const auto* p = std::get_if<PlaybackActionEvent>(&*event)) {
                    const std::scoped_lock lock(mutex_);
                    taken_.push_back({osc_input::playback_action_debug(p->action), std::chrono::steady_clock::now()});
                }
                event = {};  // gives the command's place back, as the main window does once it is applied
                if (take_every.count() > 0) std::this_thread::sleep_for(take_every);
            }
        });
        EXPECT_TRUE(test_support::wait_for([&] { return timings_.bound_port->load() != 0; }, "the OSC input to bind"));
    }
    ~OscInputOnEngine() {
        done_ = true;
        drain_.join();
        token_.cancel();
        EXPECT_TRUE(test_support::wait_for([&] { return timings_.bound_port->load() == 0; },
                                           "the OSC input to let go of its port"));
        engine_.shutdown();
    }
    std::uint16_t port() const { return timings_.bound_port->load(); }
    std::uint64_t messages() const { return messages_.load(); }
    std::vector<Taken> taken() const {
        const std::scoped_lock lock(mutex_);
        return taken_;
    }

private:
    runtime::EngineExecutor engine_{2};
    runtime::CancellationToken token_;
    osc_input::OscInputTimings timings_;
    std::atomic<bool> done_{false};
    std::atomic<std::uint64_t> messages_{0};
    mutable std::mutex mutex_;
    std::vector<Taken> taken_;
    std::jthread drain_;
};

// How long a GO waited, counted in the commands the main window took meanwhile (between its
// sending and its taking): a count that holds whatever the machine's load, where milliseconds
// stretch with it. A GO that found a place waits behind at most the queue's own commands, and a
// few that fill the places the window frees before the GO is read from the socket; one that
// waited behind the flood would wait behind thousands.
std::size_t commands_taken_while_waiting(const std::vector<OscInputOnEngine::Taken>& taken,
                                         std::chrono::steady_clock::time_point sent,
                                         std::chrono::steady_clock::time_point handed_on) {
    return static_cast<std::size_t>(
        std::count_if(taken.begin(), taken.end(), [&](const auto& t) { return t.at > sent && t.at < handed_on; }));
}
constexpr std::size_t most_commands_before_a_go = 2 * osc_input::max_queued_commands;

TEST(DatagramFlood, OscInputKeepsTakingCommands) {
    if (!test_support::run_in_private_network()) return;
    OscInputOnEngine input;
    const std::uint16_t port = input.port();
    run_floods("OSC input",
               {{port, [](std::uint64_t n) { return floods::osc_datagram(Mix::Moving, n); }, shaped_rate},
                {port, [](std::uint64_t n) { return floods::osc_datagram(Mix::Mixed, n); }, mixed_rate}});
    const auto before = input.messages();
    const auto go = floods::osc_datagram(Mix::Valid, 0);
    EXPECT_TRUE(test_support::wait_for(
        [&] {
            (void)answered(port, go, 0ms);
            return input.messages() > before;
        },
        "a GO after the flood to arrive"));
    std::printf("OSC input: %llu commands handed on\n", static_cast<unsigned long long>(input.messages()));
}

// Datagrams that are not well-formed OSC from one address (each shape once fired a GO on the
// selected cue), and a console's /go/1 ten times a second from another: nothing of the flood is
// carried out, every GO of the console is.
TEST(DatagramFlood, OscMalformedDatagramsFireNothingWhileAConsoleIsHeard) {
    if (!test_support::run_in_private_network()) return;
    OscInputOnEngine input;
    const std::uint16_t port = input.port();
    const LoopbackSender console("127.0.0.2", port);
    std::atomic<std::uint64_t> console_sent{0};
    const auto totals = run_floods(
        "OSC input, malformed datagrams",
        {{port, floods::osc_malformed_datagram, shaped_rate},
         {port, [](std::uint64_t) { return *osc::osc_message_from_text("/go/1", false); }, 10,
          [&](const floods::Datagram& d) {
              const bool sent = console.send(d);
              if (sent) ++console_sent;
              return sent;
          }}});
    const auto expected = console_sent.load() - std::min(console_sent.load(), totals.dropped);
    EXPECT_TRUE(test_support::wait_for([&] { return input.taken().size() >= expected; },
                                       "the console's GOs to be handed on"));
    std::map<std::string, std::size_t> commands;
    for (const auto& t : input.taken()) ++commands[t.command];
    EXPECT_EQ(commands.size(), 1u) << "a command came from the malformed flood";
    EXPECT_GE(commands["Go(Some(1))"], expected);
}

// One address floods well-formed commands (a stop of cue 1, a GO of cue 99 that the show does not
// have) five times as fast as the main window takes them; a console at another address plays cue
// 1 ten times a second. Each of its GOs is handed on, ahead of the flood. A GO the kernel
// dropped at the port (its queue full on a machine too busy to read it) never reached the input,
// and the GOs could no longer be paired with their sendings: such a run proves nothing either way
// and is run again, up to three times in all.
TEST(DatagramFlood, OscAConsolesGoComesThroughAnotherAddresssFlood) {
    if (!test_support::run_in_private_network()) return;
    publish_show_cue_numbers({1});
    const auto flood = [](std::uint64_t n) {
        return *osc::osc_message_from_text(n % 2 == 0 ? "/stop/1" : "/go/99", false);
    };
    std::uint64_t kernel_drops = 0;
    for (int run = 1; run <= 3; ++run) {
        OscInputOnEngine input(1ms);
        const std::uint16_t port = input.port();
        const LoopbackSender console("127.0.0.2", port);
        std::mutex mutex;
        std::vector<std::chrono::steady_clock::time_point> console_sent;
        const auto totals = run_floods("OSC input, one address flooding",
                                       {{port, flood, shaped_rate},
                                        {port, [](std::uint64_t) { return *osc::osc_message_from_text("/go/1", false); },
                                         10, [&](const floods::Datagram& d) {
                                             const std::scoped_lock lock(mutex);
                                             console_sent.push_back(std::chrono::steady_clock::now());
                                             return console.send(d);
                                         }}});
        kernel_drops = totals.dropped;
        if (kernel_drops != 0) continue;
        std::vector<std::chrono::steady_clock::time_point> gos;
        EXPECT_TRUE(test_support::wait_for(
            [&] {
                gos.clear();
                for (const auto& t : input.taken())
                    if (t.command == "Go(Some(1))") gos.push_back(t.at);
                return gos.size() >= console_sent.size();
            },
            "every GO of the console to be handed on"));
        ASSERT_EQ(gos.size(), console_sent.size());
        const auto taken = input.taken();
        std::chrono::steady_clock::duration longest{};
        std::size_t most_before = 0;
        for (std::size_t i = 0; i < gos.size(); ++i) {
            longest = std::max(longest, gos[i] - console_sent[i]);
            most_before = std::max(most_before, commands_taken_while_waiting(taken, console_sent[i], gos[i]));
        }
        EXPECT_LE(most_before, most_commands_before_a_go) << "a GO waited behind the flood";
        std::printf("OSC input, one address flooding: %zu GOs of the console, the longest handed on after %.1f ms "
                    "and %zu commands of the flood\n",
                    gos.size(), std::chrono::duration<double, std::milli>(longest).count(), most_before);
        break;
    }
    EXPECT_EQ(kernel_drops, 0u) << "the kernel dropped datagrams at the port in each of three runs: the console's "
                                   "GOs could not be counted";
    forget_show_cue_numbers();
}

// 1, 4, 16, 64 and 200 addresses, each a socket of its own, flood /next and /previous (which the
// play interval does not hold) five times as fast as the main window takes commands; a console
// at another address sends one GO a second. However many addresses flood, at least nine in ten
// of its GOs are handed on, each ahead of the flood. A run in which the kernel dropped
// datagrams at the port proves nothing either way and is run again, up to three times in all.
TEST(DatagramFlood, OscAConsolesGoComesThroughFloodsFromManyAddresses) {
    if (!test_support::run_in_private_network()) return;
    forget_show_cue_numbers();
    for (const std::size_t addresses : {1, 4, 16, 64, 200}) {
        SCOPED_TRACE(std::to_string(addresses) + " flooding addresses");
        std::uint64_t kernel_drops = 0;
        for (int run = 1; run <= 3; ++run) {
            OscInputOnEngine input(1ms);
            const std::uint16_t port = input.port();
            std::vector<std::unique_ptr<LoopbackSender>> flooders;
            for (std::size_t i = 0; i < addresses; ++i)
                flooders.push_back(std::make_unique<LoopbackSender>(
                    ("127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250)).c_str(), port));
            const LoopbackSender console("127.1.0.1", port);
            std::mutex mutex;
            std::vector<std::chrono::steady_clock::time_point> console_sent;  // GO n: /go/n+1
            std::uint64_t turn = 0;
            const auto totals = run_floods(
                "OSC input, many addresses flooding",
                {{port,
                  [](std::uint64_t n) { return *osc::osc_message_from_text(n % 2 ? "/next" : "/previous", false); },
                  shaped_rate, [&](const floods::Datagram& d) { return flooders[turn++ % addresses]->send(d); }},
                 {port,
                  [&](std::uint64_t n) {
                      return *osc::osc_message_from_text("/go/" + std::to_string(n + 1), false);
                  },
                  1,
                  [&](const floods::Datagram& d) {
                      const std::scoped_lock lock(mutex);
                      console_sent.push_back(std::chrono::steady_clock::now());
                      return console.send(d);
                  }}});
            kernel_drops = totals.dropped;
            if (kernel_drops != 0) continue;
            // Every command of the flood is taken by now: what the console sent and is not there
            // was dropped.
            EXPECT_TRUE(test_support::wait_for([&] { return input.messages() > 0; }, "commands to be handed on"));
            std::this_thread::sleep_for(200ms);
            std::size_t through = 0;
            std::chrono::steady_clock::duration longest{};
            std::size_t most_before = 0;
            const auto taken = input.taken();
            for (const auto& t : taken) {
                for (std::size_t n = 0; n < console_sent.size(); ++n) {
                    if (t.command != "Go(Some(" + std::to_string(n + 1) + "))") continue;
                    ++through;
                    longest = std::max(longest, t.at - console_sent[n]);
                    most_before = std::max(most_before, commands_taken_while_waiting(taken, console_sent[n], t.at));
                }
            }
            EXPECT_GE(10 * through, 9 * console_sent.size()) << through << " of " << console_sent.size() << " GOs";
            EXPECT_LE(most_before, most_commands_before_a_go) << "a GO waited behind the flood";
            std::printf("OSC input, %zu address(es) flooding: %zu of %zu GOs of the console, the longest handed on "
                        "after %.1f ms and %zu commands of the flood\n",
                        addresses, through, console_sent.size(),
                        std::chrono::duration<double, std::milli>(longest).count(), most_before);
            break;
        }
        EXPECT_EQ(kernel_drops, 0u) << "the kernel dropped datagrams at the port in each of three runs";
    }
}

TEST(DatagramFlood, ArtnetTimecodeKeepsFollowingItsSender) {
    if (!test_support::run_in_private_network()) return;
    const std::vector<TimecodeSource> sources{{.id = "a",
                                                         .fps = timecode::TimecodeFps::Fps25,
                                                         .kind = TimecodeKind::Input,
                                                         .host = "Art-Net"}};
    timecode::sync_timecode_registries(sources);
    // A short tick: the listener's "receive or tick" wait then ends both ways thousands of times a
    // second, which is where two threads could once meet.
    test_support::ArtnetListener artnet(
        {.port = 0, .lister = test_support::ArtnetListener::no_adapters, .tick = 1ms, .bind_retry = 100ms}, 2);
    ASSERT_TRUE(artnet.wait_until_listening());
    const std::uint16_t port = artnet.port();

    run_floods("Art-Net timecode input",
               {{port, [](std::uint64_t n) { return floods::artnet_timecode_datagram(Mix::Valid, n); }, shaped_rate},
                {port, [](std::uint64_t n) { return floods::artnet_timecode_datagram(Mix::Mixed, n); }, mixed_rate}});
    const auto last = timecode::encode_artnet_frame(123'456, timecode::TimecodeFps::Fps25);
    EXPECT_TRUE(test_support::wait_for(
        [&] {
            (void)answered(port, {last.begin(), last.end()}, 0ms);
            return timecode::find_timecode_clock("a")->read_anchor().frame == 123'456;
        },
        "the clock to follow a frame sent after the flood"));
    timecode::sync_timecode_registries({});
    artnet.shutdown();
}

// Senders that keep the input's socket full, faster than it reads: its tick still comes (here
// each tick lists the desk's own addresses, as it does while the desk's own output runs). On one
// engine thread, a datagram that waits is always ready before an expired timer is looked at, so
// only the input's own choice lets the tick in.
TEST(DatagramFlood, ArtnetTimecodeTicksThroughASocketThatIsNeverEmpty) {
    if (!test_support::run_in_private_network()) return;
    timecode::sync_timecode_registries(std::vector<TimecodeSource>{
        {.id = "a", .fps = timecode::TimecodeFps::Fps25, .kind = TimecodeKind::Input, .host = "Art-Net"}});
    const LoopbackSender own_output("127.0.0.3", 9);  // never sends: its port only makes the ticks list
    timecode::artnet_send_port().store(own_output.local_port());
    auto listings = std::make_shared<std::atomic<std::uint64_t>>(0);
    test_support::ArtnetListener artnet({.port = 0,
                                         .lister =
                                             [listings] {
                                                 ++*listings;
                                                 return test_support::ArtnetListener::no_adapters();
                                             },
                                         .tick = 20ms, .bind_retry = 100ms},
                                        1);
    ASSERT_TRUE(artnet.wait_until_listening());
    ASSERT_TRUE(test_support::wait_for([&] { return listings->load() >= 1; }, "the first tick"));
    const std::uint16_t port = artnet.port();

    std::atomic<bool> stop{false};
    {
        std::vector<std::jthread> senders;
        for (int i = 0; i < 3; ++i)
            senders.emplace_back([&] {
                const LoopbackSender sender("127.0.0.1", port);
                (void)floods::flood_through([&](const floods::Datagram& d) { return sender.send(d); },
                                            [](std::uint64_t n) { return floods::artnet_timecode_datagram(Mix::Valid, n); },
                                            5'000'000, flood_length(), &stop);
            });
        std::this_thread::sleep_for(500ms);  // the socket's queue is full by now
        const auto before = listings->load();
        const auto waiting = std::chrono::steady_clock::now();
        EXPECT_TRUE(test_support::wait_for([&] { return listings->load() >= before + 5; },
                                           "five ticks while the socket is never empty", 10s));
        std::printf("Art-Net timecode input: five ticks of 20 ms through a full socket in %.0f ms\n",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - waiting).count());
        stop = true;
    }
    timecode::artnet_send_port().store(0);
    timecode::sync_timecode_registries({});
    artnet.shutdown();
}

// The link discovery on an engine of two threads and a free port of its own, its service
// messages counted and dropped; it ends with the object.
struct RunningDiscovery {
    explicit RunningDiscovery(link::LinkPeerRegistry& registry) {
        auto [service, receiver] = runtime::mpsc::unbounded_channel<link::LinkServiceMessage>();
        inbox = std::move(receiver);
        link::DiscoveryConfig config;
        config.port = 0;
        config.registry = &registry;
        config.listening = [this](std::uint16_t p) { port = p; };
        config.close_devices = [closer = service](const std::string& device) mutable {
            closer.send(link::ClosePeerDevices{device});
        };
        link::spawn_peer_discovery(engine, std::move(service), std::move(config));
        drain = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested())
                if (runtime::recv_until(inbox, std::chrono::steady_clock::now() + 50ms)) ++messages;
        });
    }
    ~RunningDiscovery() {
        drain.request_stop();
        drain.join();
        inbox = {};  // the discovery ends at its next wake
        engine.shutdown();
    }
    bool listening() {
        return test_support::wait_for([&] { return port.load() != 0; }, "the link discovery to bind");
    }
    runtime::EngineExecutor engine{2};
    runtime::mpsc::Receiver<link::LinkServiceMessage> inbox;
    std::atomic<std::uint16_t> port{0};
    std::atomic<std::uint64_t> messages{0};
    std::jthread drain;
};

TEST(DatagramFlood, LinkDiscoveryKeepsRegisteringPeers) {
    if (!test_support::run_in_private_network()) return;
    link::LinkPeerRegistry registry;
    RunningDiscovery discovery(registry);
    ASSERT_TRUE(discovery.listening());
    const std::uint16_t port = discovery.port;
    run_floods("link discovery port",
               {{port, [](std::uint64_t n) { return floods::link_announce_datagram(Mix::Moving, n); }, shaped_rate},
                {port, [](std::uint64_t n) { return floods::link_announce_datagram(Mix::Mixed, n); }, mixed_rate}});
    const orrinlink::Announce a = floods::link_announce({0xCD, 4, 5, 6}, 1, 40'001, "after the flood");
    floods::Datagram newcomer;
    orrinlink::encode_link_packet(a, newcomer);
    EXPECT_TRUE(test_support::wait_for(
        [&] {
            (void)answered(port, newcomer, 0ms);
            return link::recent_link_peer(registry, link::peer_id_text(a.peer_id), link::Clock::now()).has_value();
        },
        "a peer announced after the flood to be registered"));
    std::printf("link discovery port: %llu service messages\n", static_cast<unsigned long long>(discovery.messages.load()));
}

TEST(DatagramFlood, LinkDiscoveryKeepsAPlaceForAPeerTheShowNames) {
    if (!test_support::run_in_private_network()) return;
    link::LinkPeerRegistry registry;
    const orrinlink::Announce stage = floods::link_announce({0x57, 0xA6, 0xE0}, 3, 40'002, "stage");
    const std::string key = link::peer_id_text(stage.peer_id);
    registry.named = {key};
    RunningDiscovery discovery(registry);
    ASSERT_TRUE(discovery.listening());
    const std::uint16_t port = discovery.port;

    // Once the crowd fills the registry, the stage peer announces itself once a second, as peers do.
    std::atomic<bool> flooding{true};
    std::atomic<std::int64_t> registered_ms{-1};
    std::jthread peer([&] {
        const auto registry_full = [&] {
            std::lock_guard lock(registry.mutex);
            return registry.peers.size() >= link::max_link_peers;
        };
        while (flooding.load() && !registry_full()) std::this_thread::sleep_for(1ms);
        floods::Datagram d;
        orrinlink::encode_link_packet(stage, d);
        const auto first = std::chrono::steady_clock::now();
        while (flooding.load() && registered_ms.load() < 0) {
            (void)answered(port, d, 0ms);
            const auto next = std::chrono::steady_clock::now() + 1s;
            while (flooding.load() && std::chrono::steady_clock::now() < next && registered_ms.load() < 0) {
                if (link::recent_link_peer(registry, key, link::Clock::now()))
                    registered_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                          first)
                                        .count();
                std::this_thread::sleep_for(1ms);
            }
        }
    });
    run_floods("link discovery port, crowded by 10,000 ids",
               {{port, [](std::uint64_t n) { return floods::link_crowd_datagram(n); }, shaped_rate}});
    flooding = false;
    peer.join();
    EXPECT_GE(registered_ms.load(), 0) << "the stage peer was never registered during the flood";
    EXPECT_LT(registered_ms.load(), 2000) << "its first or second announcement took a place";
    std::printf("link discovery port, crowded: the named peer registered %lld ms after its first announcement\n",
                static_cast<long long>(registered_ms.load()));
}

// A link session on `peer`, registered in `registry` as "peer-key".
std::unique_ptr<playback::AudioMultiplex> open_session_on(orrinlink::testing::FakePeer& peer,
                                                          link::LinkPeerRegistry& registry) {
    auto& entry = registry.peers["peer-key"];
    entry.name = "fake";
    entry.addr = peer.data_address();
    entry.channels = 2;
    entry.sample_rate = peer.options().sample_rate;
    entry.last_seen = link::Clock::now();
    entry.alive = std::make_shared<std::atomic<bool>>(true);
    playback::LinkSessionEnvironment env;
    env.registry = &registry;
    return playback::open_link_session("peer-key", env);
}

// Sends from the peer's own address, so every datagram passes the sender's first filter.
std::function<bool(const floods::Datagram&)> from_peer(orrinlink::testing::FakePeer& peer) {
    return [&peer](const floods::Datagram& d) {
        peer.send_bytes(d);
        return true;
    };
}

TEST(DatagramFlood, LinkAudioSessionOutlivesForgeries) {
    if (!test_support::run_in_private_network()) return;
    orrinlink::testing::FakePeerOptions options;
    options.start_position = 500'000;  // far enough on that a tick at 0 is a restarted timeline
    orrinlink::testing::FakePeer peer(options);
    link::LinkPeerRegistry registry;
    auto multiplex = open_session_on(peer, registry);
    ASSERT_TRUE(multiplex) << "the session never opened";
    const std::uint32_t session = *peer.session();
    const std::uint16_t port = peer.desk()->port();

    // With the live session id, each forged against the peer's latest tick.
    const auto before = peer.audio_datagrams();
    const auto totals = run_floods(
        "link audio port, forged ticks and ends",
        {{port,
          [&](std::uint64_t n) { return floods::forged_session_datagram(n, session, peer.tick_sequence(), peer.position()); },
          shaped_rate, from_peer(peer)}});
    const auto during = peer.audio_datagrams() - before;
    EXPECT_FALSE(multiplex->stream_error->load()) << "the session closed";
    // 256-frame blocks at 48 kHz, nothing playing: one silent datagram each, 187.5 a second.
    const auto expected = 375 * static_cast<std::uint64_t>(flood_length().count()) / 2000;
    EXPECT_GT(during, expected * 9 / 10) << "audio went on through the flood";
    const auto audio = peer.audio_datagrams();
    EXPECT_TRUE(peer.wait_until([&] { return peer.audio_datagrams() > audio + 100; }, 20s))
        << "the session stopped sending audio after the flood";
    std::printf("link audio port, forgeries: %llu audio datagrams during the flood of %llu datagrams\n",
                static_cast<unsigned long long>(during), static_cast<unsigned long long>(totals.sent));
    multiplex.reset();
}

TEST(DatagramFlood, LinkAudioSessionKeepsSending) {
    if (!test_support::run_in_private_network()) return;
    orrinlink::testing::FakePeer peer({});
    link::LinkPeerRegistry registry;
    auto multiplex = open_session_on(peer, registry);
    ASSERT_TRUE(multiplex) << "the session never opened";
    const std::uint32_t session = *peer.session();
    const std::uint16_t port = peer.desk()->port();

    run_floods("link audio port",
               {{port, [session](std::uint64_t n) { return floods::link_session_datagram(Mix::Moving, n, session); },
                 shaped_rate, from_peer(peer)},
                {port, [session](std::uint64_t n) { return floods::link_session_datagram(Mix::Mixed, n, session); },
                 mixed_rate, from_peer(peer)}});
    const auto audio = peer.audio_datagrams();
    EXPECT_TRUE(peer.wait_until([&] { return peer.audio_datagrams() > audio + 100; }, 20s))
        << "the session stopped sending audio after the flood";
    EXPECT_FALSE(multiplex->stream_error->load());
    std::printf("link audio port: %llu audio datagrams sent to the peer\n",
                static_cast<unsigned long long>(peer.audio_datagrams()));
    multiplex.reset();
    EXPECT_TRUE(peer.wait_until([&] { return peer.closes() == 1; }, 20s)) << "the peer never heard one Close";
}

TEST(DatagramFlood, RtpMidiSessionKeepsAnswering) {
    if (!test_support::run_in_private_network()) return;
    runtime::EngineExecutor engine(2);
    auto control_port = std::make_shared<std::atomic<std::uint16_t>>(0);
    auto delivered = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto statuses = std::make_shared<std::atomic<std::uint64_t>>(0);
    rtpmidi::SessionSettings s;
    s.status_period = 50ms;
    s.takeover_after = 200ms;
    s.silent_after = 300ms;
    s.on_message = [delivered](std::span<const std::uint8_t>) { ++*delivered; };
    s.on_status = [statuses](bool, std::string) { ++*statuses; };
    s.binder = [control_port](const boost::asio::any_io_executor& ex, std::uint16_t p) {
        auto socket = rtpmidi::bind_udp_v4(ex, p);
        if (socket && control_port->load() == 0) control_port->store(socket->local_endpoint().port());
        return socket;
    };
    auto session = rtpmidi::spawn_network_midi_session(engine.executor(), std::move(s), rtpmidi::ListenMode{0});
    ASSERT_TRUE(test_support::wait_for([&] { return control_port->load() != 0; }, "the session to bind"));
    const std::uint16_t control = control_port->load();
    const auto data = static_cast<std::uint16_t>(control + 1);

    run_floods("RTP-MIDI session ports",
               {{control, [](std::uint64_t n) { return floods::rtpmidi_control_datagram(Mix::Moving, n); }, shaped_rate},
                {data, [](std::uint64_t n) { return floods::rtpmidi_data_datagram(Mix::Valid, n); }, shaped_rate},
                {control, [](std::uint64_t n) { return floods::rtpmidi_control_datagram(Mix::Mixed, n); }, mixed_rate},
                {data, [](std::uint64_t n) { return floods::rtpmidi_data_datagram(Mix::Mixed, n); }, mixed_rate}});
    // An invitation after the flood is answered (accepted or declined, as the session decides).
    EXPECT_TRUE(test_support::wait_for(
        [&] { return answered(control, rtpmidi::encode_session_packet("IN", 99, 77, "Late"), 200ms); },
        "the session to answer an invitation after the flood"));
    std::printf("RTP-MIDI session ports: %llu MIDI messages delivered, %llu status reports\n",
                static_cast<unsigned long long>(delivered->load()), static_cast<unsigned long long>(statuses->load()));
    session.token.cancel();
    engine.shutdown();
}

}  // namespace
}  // namespace tolvane::engine
