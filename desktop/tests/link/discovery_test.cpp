/*
 * Checks how peers are found from their announcements, first with plain functions over a
 * LinkPeerRegistry at made-up times, then with the run_peer_discovery task fed real loopback
 * datagrams. The first group compares the returned change with what the registry then holds,
 * including the `alive` flag, which goes false when a peer moves or is evicted. The task tests
 * must wait for the `listening` callback to report the port before they announce anything. The
 * task's work comes back as notices in the inbox, calls to close_devices and lines in the recorded
 * log.
 */
#include "engine/link/discovery.hpp"

#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "orrinlink/testing/fake_peer.hpp"
#include "runtime/engine.hpp"
#include "runtime/thread_recv.hpp"
#include "support/recording_sink.hpp"

namespace tolvane::engine::link {
namespace {

using namespace std::chrono_literals;
using orrinlink::LinkAddress;

// Well past the clock's zero, so that times before it, such as t0 - 2 s, are still ordinary ones.
const TimePoint t0 = TimePoint{} + 1000s;

// Only the first id byte tells these peers apart, so two calls with the same byte announce the
// same peer. The defaults pass announce_acceptable.
orrinlink::Announce announce(std::uint8_t id_byte = 1, std::uint16_t port = 30000) {
    orrinlink::Announce a;
    a.peer_id[0] = id_byte;
    a.instance = 7;
    a.sample_rate = 48000;
    a.data_port = port;
    a.channels = 2;
    a.flags = 1;
    a.name = orrinlink::write_name_field("desk " + std::to_string(id_byte));
    return a;
}

// 5000 is only the port the datagram came from. The registry keeps the host with the announced
// data port.
const LinkAddress lan = LinkAddress::ipv4(0xC0A80114, 5000);  // 192.168.1.20
const LinkAddress loop = LinkAddress::loopback_v4(5000);

TEST(Discovery, AcceptanceBounds) {
    struct Case {
        std::uint8_t channels;
        std::uint32_t rate;
        std::uint8_t flags;
        bool ok;
    };
    // Channels run from 1 to 64 and rates from 8,000 to 384,000, both ends included, with a case
    // on each bound and one just outside it. The last row fails on its flags alone.
    const Case cases[] = {{0, 48000, 1, false}, {65, 48000, 1, false}, {1, 48000, 1, true},    {64, 48000, 1, true},
                          {2, 7999, 1, false},  {2, 8000, 1, true},    {2, 384000, 1, true},   {2, 384001, 1, false},
                          {2, 48000, 0, false}};
    for (const auto& c : cases) {
        auto a = announce();
        a.channels = c.channels;
        a.sample_rate = c.rate;
        a.flags = c.flags;
        EXPECT_EQ(announce_acceptable(a), c.ok) << int(c.channels) << " " << c.rate << " " << int(c.flags);
    }
}

TEST(Discovery, AtMostSixtyFourPeers) {
    LinkPeerRegistry registry;
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(apply_announce(registry, announce(static_cast<std::uint8_t>(i)), lan, t0).appeared);
    // The 65th id is neither stored nor reported as a change. It gets in with a later
    // announcement, once a place is free.
    EXPECT_FALSE(apply_announce(registry, announce(200), lan, t0).changed);
    EXPECT_EQ(registry.peers.size(), 64u);
    remove_stale_peer(registry, peer_id_text(announce(0).peer_id));
    EXPECT_TRUE(apply_announce(registry, announce(200), lan, t0).appeared);
}

TEST(Discovery, APeerAShowOutputNamesAlwaysGetsAPlace) {
    LinkPeerRegistry registry;
    const auto key = [](std::uint8_t id_byte) { return peer_id_text(announce(id_byte).peer_id); };
    // 200 is named but not heard until the registry is full; 201 and 202 are in it from the start.
    registry.named = {key(200), key(201), key(202)};
    // 62 strangers, the longest silent of them heard first, and two named peers fill the registry.
    for (int i = 0; i < 62; ++i)
        apply_announce(registry, announce(static_cast<std::uint8_t>(i)), lan, t0 + std::chrono::milliseconds(i));
    // Both named peers are heard before t0 and so have been silent longer than any stranger. If
    // age alone decided, 202 would be evicted below and not stranger 0.
    apply_announce(registry, announce(201), lan, t0 - 1s);
    apply_announce(registry, announce(202), lan, t0 - 2s);
    ASSERT_EQ(registry.peers.size(), 64u);
    // This copy of the shared pointer keeps the flag readable after the eviction has removed the
    // stranger's entry.
    const auto stranger_alive = registry.peers[key(0)].alive;

    EXPECT_FALSE(apply_announce(registry, announce(150), lan, t0 + 1s).changed) << "a stranger still waits";
    // The named one takes the place of the longest-silent stranger, not of the named ones silent longer.
    const auto named = apply_announce(registry, announce(200), lan, t0 + 1s);
    EXPECT_TRUE(named.appeared);
    ASSERT_TRUE(named.evicted);
    EXPECT_EQ(named.evicted->key, key(0));
    EXPECT_EQ(named.evicted->name, "desk 0");
    EXPECT_FALSE(stranger_alive->load()) << "the stranger's sessions end";
    EXPECT_EQ(registry.peers.size(), 64u);
    EXPECT_TRUE(registry.peers.contains(key(201)) && registry.peers.contains(key(202)));

    // When every peer is named, the longest silent of them makes room.
    registry.named.clear();
    // Naming every peer present leaves no stranger to push out, so silence alone decides: 202 was
    // last heard at t0 - 2 s, 201 at t0 - 1 s and all the others at t0 or later.
    for (const auto& [k, peer] : registry.peers) registry.named.insert(k);
    registry.named.insert(key(203));
    const auto last = apply_announce(registry, announce(203), lan, t0 + 2s);
    ASSERT_TRUE(last.evicted);
    EXPECT_EQ(last.evicted->key, key(202));
}

TEST(Discovery, LoopbackCopiesWinAndANewPortIsAMove) {
    LinkPeerRegistry registry;
    const std::string key = peer_id_text(announce().peer_id);
    apply_announce(registry, announce(), lan, t0);
    const auto first_alive = registry.peers[key].alive;

    // The first loopback announcement of a peer known by its LAN address moves it.
    auto moved = apply_announce(registry, announce(), loop, t0 + 100ms);
    EXPECT_TRUE(moved.moved);
    EXPECT_FALSE(first_alive->load());
    EXPECT_TRUE(registry.peers[key].addr.is_loopback());
    // LAN copies are ignored from then on, not even refreshing it.
    EXPECT_FALSE(apply_announce(registry, announce(), lan, t0 + 200ms).changed);
    EXPECT_EQ(registry.peers[key].last_seen, t0 + 100ms);

    // The same address with a new data port: a move.
    const auto alive = registry.peers[key].alive;
    auto new_port = apply_announce(registry, announce(1, 30001), loop, t0 + 300ms);
    EXPECT_TRUE(new_port.moved);
    EXPECT_FALSE(alive->load());
    EXPECT_EQ(registry.peers[key].addr.port(), 30001);

    // Steady announcements change nothing and record the largest gap.
    EXPECT_FALSE(apply_announce(registry, announce(1, 30001), loop, t0 + 1300ms).changed);
    // The announcements that counted came at 0, 100, 300 and 1300 ms, so the largest gap is the
    // last, 1,000 ms.
    EXPECT_EQ(take_peer_beacon_gap(registry, key), 1000u);
}

TEST(Discovery, APeerIsLostFiveSecondsAfterItsLastSign) {
    LinkPeerRegistry registry;
    apply_announce(registry, announce(1), lan, t0);
    apply_announce(registry, announce(2), lan, t0 + 100ms);
    EXPECT_TRUE(stale_peer_keys(registry, t0 + 4900ms).empty());
    // The limit is inclusive: peer 1 has been silent for exactly 5,000 ms and is listed, peer 2
    // for 4,900 ms and is not.
    EXPECT_EQ(stale_peer_keys(registry, t0 + 5000ms), std::vector<std::string>{peer_id_text(announce(1).peer_id)});
    // Back after being away 5 s: appeared again, and a move for its sessions.
    const auto again = apply_announce(registry, announce(1), lan, t0 + 6s);
    EXPECT_TRUE(again.appeared && again.moved);
}

TEST(Discovery, ARivalInstanceIsTheOneToReassign) {
    LinkPeerRegistry registry;
    auto x = announce();
    x.mode = 1;
    auto y = x;
    // The same peer id from another host with another instance is a second holder of the id, not a
    // move. From an unchanged address a new instance is a move, as the flood test below relies on.
    y.instance = 8;
    const LinkAddress p = LinkAddress::ipv4(0xC0A80114, 1);
    const LinkAddress q = LinkAddress::ipv4(0xC0A80115, 1);
    apply_announce(registry, x, p, t0);
    EXPECT_FALSE(apply_announce(registry, y, q, t0 + 1s).changed);  // recorded as rival only
    EXPECT_EQ(registry.peers.begin()->second.instance, 7u);
    const auto next = apply_announce(registry, x, p, t0 + 3900ms);  // < 3 s after the rival
    ASSERT_TRUE(next.reassign);
    // The reassignment goes to the rival's host at the announced data port, not to port 1 that the
    // announcement came from.
    EXPECT_EQ(*next.reassign, q.with_port(x.data_port));
    // A rival older than 3 s is forgotten.
    apply_announce(registry, y, q, t0 + 4s);
    // The rival was last heard at t0 + 4 s; at an age of exactly 3 s it no longer counts.
    EXPECT_FALSE(apply_announce(registry, x, p, t0 + 7s).reassign);
    const auto id = fresh_peer_id();
    // The id has the form of a random (version 4) UUID: the top four bits of byte 6 are 4 and the
    // top two bits of byte 8 are binary 10.
    EXPECT_EQ(id[6] >> 4, 4);
    EXPECT_EQ(id[8] >> 6, 2);
}

TEST(Discovery, VersionWarningsAreRateLimitedPerAddress) {
    VersionMemo memo;
    auto v = memo.check("10.0.0.5", t0);
    EXPECT_TRUE(v.warn && v.notify);
    v = memo.check("10.0.0.5", t0 + 30s);
    EXPECT_FALSE(v.warn || v.notify);
    // The warning comes back after a pause, but the notice does not: an address gets it once for
    // as long as the memo remembers it.
    v = memo.check("10.0.0.5", t0 + 91s);
    EXPECT_TRUE(v.warn && !v.notify);
    // This is 600 s after the last check. The address is forgotten, so the next check treats it as
    // new and notifies again.
    memo.prune(t0 + 691s);
    v = memo.check("10.0.0.5", t0 + 692s);
    EXPECT_TRUE(v.notify);
}

// A peer that moves on every datagram is reopened as often as one that moved once a second: the
// first move at once, the rest of each second as one reopening when it has passed.
TEST(Discovery, MovesWithinASecondOfAReopeningAreOneReopeningAfterIt) {
    MoveCoalescer moves;
    using Due = std::vector<std::pair<std::string, std::size_t>>;
    // True tells the caller to reopen at once; false means the move is held until due() hands it
    // out.
    EXPECT_TRUE(moves.moved("a", t0));
    EXPECT_TRUE(moves.moved("b", t0 + 10ms)) << "each peer on its own";
    for (int i = 1; i <= 500; ++i) EXPECT_FALSE(moves.moved("a", t0 + i * 1ms));
    EXPECT_EQ(moves.due(t0 + 999ms), Due{});
    // The number is how many held moves this one reopening stands for. The move at t0 was carried
    // out at once and is not in the 500, and b has nothing waiting and is absent.
    EXPECT_EQ(moves.due(t0 + 1s), (Due{{"a", 500}}));
    EXPECT_FALSE(moves.moved("a", t0 + 1500ms)) << "reopened at 1 s: the next waits for 2 s";
    EXPECT_EQ(moves.due(t0 + 1999ms), Due{});
    EXPECT_EQ(moves.due(t0 + 2s), (Due{{"a", 1}}));
    EXPECT_EQ(moves.due(t0 + 3s), Due{}) << "nothing waiting";
    EXPECT_TRUE(moves.moved("a", t0 + 3s)) << "a quiet second later a move is carried out at once";
    EXPECT_TRUE(moves.moved("b", t0 + 3s));
}

TEST(Discovery, AMovingPeerIsReopenedAFewTimesAndLastInItsFinalState) {
    test_support::RecordedLog log;
    runtime::EngineExecutor engine(1);
    LinkPeerRegistry registry;
    auto [service, inbox] = runtime::mpsc::unbounded_channel<LinkServiceMessage>();
    auto [port_tx, port_rx] = runtime::mpsc::unbounded_channel<std::uint16_t>();
    auto [close_tx, closes] = runtime::mpsc::unbounded_channel<Clock::time_point>();
    DiscoveryConfig config;
    // Port 0 lets the system pick a free port, so the test cannot clash with another user of a
    // fixed one.
    config.port = 0;
    config.registry = &registry;
    config.listening = [port_tx = port_tx](std::uint16_t port) mutable { port_tx.send(port); };
    config.close_devices = [close_tx = close_tx](const std::string&) mutable { close_tx.send(Clock::now()); };
    boost::asio::co_spawn(engine.executor(), run_peer_discovery(service, config), boost::asio::detached);
    const auto port = runtime::recv_until(port_rx, std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(port);
    const auto desk = LinkAddress::loopback_v4(*port);
    orrinlink::testing::FakePeer peer({});
    const orrinlink::PeerId id{0xCD, 1, 2, 3};
    peer.announce(desk, id, 1, "mover");
    // The peer has to be known before the flood, or the first datagram of it would be an
    // appearance and not a move.
    ASSERT_TRUE(peer.wait_until([&] { return recent_link_peer(registry, peer_id_text(id), Clock::now()).has_value(); },
                                10s))
        << "waited 10 s for the peer to be registered";
    // Another instance on every datagram: a move each time.
    const auto start = Clock::now();
    // The instances run 2, 3, 2, 3 after the registered 1, so each datagram differs from the one
    // before it.
    for (int i = 0; i < 3000; ++i) peer.announce(desk, id, 2 + i % 2, "mover");
    const auto flood_end = Clock::now();
    // The moves after the last reopening are carried out a second later: wait for that one.
    std::size_t count = 0;
    std::optional<Clock::time_point> last;
    // Each close_devices call marks one reopening. The loop ends after 3 s without one, longer
    // than the second a held move can wait.
    while (auto at = runtime::recv_until(closes, std::chrono::steady_clock::now() + 3s)) {
        ++count;
        last = *at;
    }
    ASSERT_TRUE(last) << "no reopening within 3 s of the moves";
    EXPECT_GE(*last, flood_end) << "the final moves were reopened after the flood";
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(flood_end - start).count();
    // The seconds are rounded down: a flood of 1.4 s counts as 1 and allows 4 reopenings, which
    // covers the one at once and those at about 1 s and 2 s, with one to spare.
    EXPECT_LE(count, static_cast<std::size_t>(seconds) + 3) << "reopenings for moves over " << seconds << " s";
    std::size_t lines = 0;
    // The log has to keep the same pace: a line for each reopening, not for each move.
    for (const auto& line : log->lines())
        if (line.text.starts_with("Orrin Link peer moved")) ++lines;
    EXPECT_EQ(lines, count);
    inbox = {};
}

TEST(Discovery, TheTaskRegistersAnnouncedPeersAndReassignsADuplicate) {
    runtime::EngineExecutor engine(1);
    LinkPeerRegistry registry;
    auto [service, inbox] = runtime::mpsc::unbounded_channel<LinkServiceMessage>();
    auto [port_tx, port_rx] = runtime::mpsc::unbounded_channel<std::uint16_t>();
    DiscoveryConfig config;
    config.port = 0;
    config.registry = &registry;
    config.listening = [port_tx = port_tx](std::uint16_t port) mutable { port_tx.send(port); };
    runtime::spawn_on_strand(engine, run_peer_discovery(service, config), boost::asio::detached);
    const auto port = runtime::recv_until(port_rx, std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(port);
    const auto desk = LinkAddress::loopback_v4(*port);

    orrinlink::testing::FakePeer registered({});
    orrinlink::testing::FakePeer rival({});
    const orrinlink::PeerId id{0xAB, 1, 2, 3};
    {
        // The task is already running on another thread with this registry, so the name is added
        // under the registry's mutex.
        std::lock_guard lock(registry.mutex);
        registry.named = {peer_id_text(id)};  // an output names it, so its arrival is a notice
    }
    registered.announce(desk, id, 1, "stage left", 1, 1);
    std::string notices;
    // One deadline covers the whole loop, so other messages arriving in between cannot stretch the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (notices.find("Orrin Link connected: stage left") == std::string::npos) {
        auto got = runtime::recv_until(inbox, deadline);
        ASSERT_TRUE(got);
        if (const auto* n = std::get_if<LinkNotice>(&*got)) notices += n->text + "\n";
    }
    EXPECT_TRUE(recent_link_peer(registry, peer_id_text(id), Clock::now()));

    rival.announce(desk, id, 2, "stage left", 1, 1);
    // The rival's announcement must be handled before the registered one comes again.
    std::this_thread::sleep_for(200ms);
    // This announcement brings out the reassignment, since the rival's own is only recorded. The
    // pause before it is far shorter than the 3 s for which a rival is remembered.
    registered.announce(desk, id, 1, "stage left", 1, 1);
    ASSERT_TRUE(rival.wait_until([&] { return rival.last_reassign().has_value(); }, 10s));
    EXPECT_EQ(rival.last_reassign()->announced_id, id);
    EXPECT_NE(rival.last_reassign()->new_id, id);
    // The instance that was registered first keeps its id; only the rival is told to change.
    EXPECT_FALSE(registered.last_reassign());

    inbox = {};  // the service is gone: the task ends at its next wake
}

// An announcement of protocol v2 from `ip` (a loopback address of its own) to the desk.
void announce_v2_from(const char* ip, std::uint16_t desk_port) {
    std::vector<std::uint8_t> bytes;
    orrinlink::encode_link_packet(announce(9), bytes);
    // The packet is encoded as usual and then made v2 by overwriting byte 4, which holds the
    // protocol version.
    bytes[4] = 2;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, ip, &from.sin_addr);
    // Binding to `ip` makes it the source address the desk sees. Linux accepts any address of the
    // loopback block without setup, and the port left at 0 is chosen by the system.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0) << ip;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(desk_port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    EXPECT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Notices are for the peers the show's outputs name. Strangers (63 fresh ids, 200 addresses
// speaking v2) come and go without one, and the log counts them in one limited line.
TEST(Discovery, OnlyPeersTheOutputsNameGetNoticesStrangersAreCountedInOneLine) {
    test_support::RecordedLog log;
    runtime::EngineExecutor engine(1);
    LinkPeerRegistry registry;
    const orrinlink::PeerId named_id{0xEE, 1};
    registry.named = {peer_id_text(named_id)};
    auto [service, inbox] = runtime::mpsc::unbounded_channel<LinkServiceMessage>();
    auto [port_tx, port_rx] = runtime::mpsc::unbounded_channel<std::uint16_t>();
    DiscoveryConfig config;
    config.port = 0;
    config.registry = &registry;
    config.listening = [port_tx = port_tx](std::uint16_t port) mutable { port_tx.send(port); };
    runtime::spawn_on_strand(engine, run_peer_discovery(service, config), boost::asio::detached);
    const auto port = runtime::recv_until(port_rx, std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(port);
    const auto desk = LinkAddress::loopback_v4(*port);
    std::vector<std::string> notices;
    // Looks through the notices already collected before receiving more, so one that arrived
    // during an earlier wait is still found. All of them are kept for the comparison at the end.
    const auto wait_for_notice = [&](const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::find(notices.begin(), notices.end(), text) == notices.end()) {
            auto got = runtime::recv_until(inbox, deadline);
            if (!got) return false;
            if (const auto* n = std::get_if<LinkNotice>(&*got)) notices.push_back(n->text);
        }
        return true;
    };

    orrinlink::testing::FakePeer peers({});
    peers.announce(desk, named_id, 1, "stage left");
    // With the named peer these make exactly 64, so the registry is full but evicts nobody, and
    // the loss notice can only come from silence.
    for (std::uint8_t i = 0; i < 63; ++i) peers.announce(desk, orrinlink::PeerId{0x5A, i}, 1, "stranger");
    ASSERT_TRUE(wait_for_notice("Orrin Link connected: stage left")) << "waited 15 s for the named peer's notice";
    // The version limit works per address, so it would let each of these 200 through once. Only
    // the check against the outputs' names can hold their notices back.
    for (int i = 1; i <= 200; ++i) announce_v2_from(fmt::format("127.0.1.{}", i).c_str(), *port);
    announce_v2_from("127.0.0.1", *port);  // where the named peer was heard
    // Nobody announces again, so the peers are lost after 5 s of silence; 15 s leaves room for a
    // slow machine.
    ASSERT_TRUE(wait_for_notice("Orrin Link lost: stage left")) << "waited 15 s for the peers to be lost";
    // The strangers were lost with it: one more housekeeping round for any late notice.
    std::this_thread::sleep_for(1500ms);
    while (auto got = inbox.try_recv())
        if (const auto* n = std::get_if<LinkNotice>(&*got)) notices.push_back(n->text);
    // The whole list is compared, so a single notice about a stranger fails the test, and so does
    // a wrong order.
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "Orrin Link connected: stage left",
                           "Orrin Link peer at 127.0.0.1 speaks protocol v2, this app needs v1: update one of them",
                           "Orrin Link lost: stage left"}));
    std::size_t per_peer = 0, counted = 0;
    for (const auto& line : log->lines()) {
        if (line.text.starts_with("Orrin Link peer appeared") || line.text.starts_with("Orrin Link peer lost") ||
            line.text.starts_with("Orrin Link peer on another protocol version"))
            ++per_peer;
        if (line.text.starts_with("Orrin Link peers no show output names")) ++counted;
    }
    EXPECT_EQ(per_peer, 3u) << "the named peer's appearance, loss and version only";
    EXPECT_EQ(counted, 1u) << "strangers in one line a minute";
    inbox = {};
}

}  // namespace
}  // namespace tolvane::engine::link
