// Output sessions against a fake peer on loopback: the handshake's failures, a known signal
// through a real multiplex, and the ways a running session ends.
#include "engine/playback/link_session.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/link/endpoint.hpp"
#include "mixer/mixer_harness.hpp"
#include "orrinlink/testing/fake_peer.hpp"
#include "support/recording_sink.hpp"

namespace tolvane::engine::playback {
namespace {

using namespace std::chrono_literals;
using orrinlink::testing::ClaimAnswer;
using orrinlink::testing::FakePeer;
using orrinlink::testing::FakePeerOptions;

constexpr auto generous = 20s;

struct Registered {
    link::LinkPeerRegistry registry;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

    void add(const FakePeer& peer, std::uint8_t channels, link::TimePoint seen = link::Clock::now()) {
        auto& p = registry.peers["peer-key"];
        p.name = "fake";
        p.addr = peer.data_address();
        p.channels = channels;
        p.sample_rate = peer.options().sample_rate;
        p.last_seen = seen;
        p.alive = alive;
    }
    LinkSessionEnvironment env(std::optional<bool> copies = std::nullopt) {
        LinkSessionEnvironment e;
        e.registry = &registry;
        e.spawn_feeder = spawn_retire_feeder;
        e.copies = copies;
        e.stats_interval = 50ms;
        return e;
    }
};

TEST(LinkSession, HandshakeFailuresLogTheirLineAndCloseOnlyAfterAnAccept) {
    struct Case {
        const char* what;
        FakePeerOptions options;
        std::uint8_t registered_channels;
        std::string line;
        std::uint32_t closes;
    };
    FakePeerOptions ignore;
    ignore.answer = ClaimAnswer::Ignore;
    FakePeerOptions refuse;
    refuse.answer = ClaimAnswer::Refuse;
    FakePeerOptions no_ticks;
    no_ticks.ticks = false;
    FakePeerOptions period_0;
    period_0.max_period = 0;
    FakePeerOptions period_8193;
    period_8193.max_period = 8193;
    const Case cases[] = {
        {"no answer", ignore, 2, "Orrin Link handshake timed out", 0},
        {"refused", refuse, 2, "Orrin Link peer refused the claim", 0},
        {"other channels than announced", {}, 4, "Orrin Link peer offered an unusable format", 1},
        {"max period 0", period_0, 2, "Orrin Link peer offered an unusable format", 1},
        {"max period 8193", period_8193, 2, "Orrin Link peer offered an unusable format", 1},
        {"no ticks", no_ticks, 2, "Orrin Link peer sends no ticks, output unavailable", 1},
    };
    for (const auto& c : cases) {
        test_support::RecordedLog log;
        FakePeer peer(c.options);
        Registered reg;
        reg.add(peer, c.registered_channels);
        auto multiplex = open_link_session("Orrin Link-peer-key", reg.env());
        EXPECT_FALSE(multiplex) << c.what;
        EXPECT_TRUE(log->mentions(c.line)) << c.what;
        if (c.closes > 0) {
            EXPECT_TRUE(peer.wait_until([&] { return peer.closes() >= c.closes; }, generous)) << c.what;
        }
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(peer.closes(), c.closes) << c.what;
        EXPECT_GE(peer.claims(), 1u) << c.what;
    }
}

TEST(LinkSession, APeerSeenFiveSecondsAgoIsNotClaimed) {
    test_support::RecordedLog log;
    FakePeer peer({});
    Registered reg;
    reg.add(peer, 2, link::Clock::now() - 5s);
    EXPECT_FALSE(open_link_session("peer-key", reg.env()));
    EXPECT_TRUE(log->mentions("Orrin Link peer not in registry"));
    EXPECT_EQ(peer.claims(), 0u);
    EXPECT_EQ(claim_name_for("").data(), std::string_view("Tolvane on this computer"));
    EXPECT_EQ(orrinlink::read_name_field(claim_name_for(std::string(80, 'h'))).size(), 64u);
}

float signal(std::uint64_t frame, std::uint64_t channel) {
    return static_cast<float>((frame * 7 + channel * 3) % 2000) / 2000.0f - 0.5f;
}

TEST(LinkSession, AKnownSignalArrivesSampleExactThroughLossReorderDriftAndJitter) {
    FakePeerOptions options;
    options.lead = 4800;  // 100 ms: room for resends on a busy machine
    options.drift_ppm = 100;
    options.jitter_ns = 300'000;
    options.tick_loss = 0.02;
    options.reorder = 0.05;
    options.audio_loss = 0.05;
    FakePeer peer(options);
    Registered reg;
    reg.add(peer, 2);
    auto multiplex = open_link_session("peer-key", reg.env());
    ASSERT_TRUE(multiplex);
    EXPECT_EQ(multiplex->channels, 2);
    EXPECT_EQ(multiplex->sample_rate, 48000u);

    const std::uint64_t start = multiplex->sample_clock->load() + 9600;
    constexpr std::uint64_t frames = 48000;
    test::TrackOptions track;
    track.start_at = start;
    track.frames = frames + 4800;
    track.sample = signal;
    track.producer_done = true;
    auto [state, player] = test::make_track(track);
    ASSERT_TRUE(send_multiplex_command(*multiplex, AddTrack{std::move(player)}));

    ASSERT_TRUE(peer.wait_until([&] { return peer.complete(start, frames); }, generous));
    for (std::uint8_t c = 0; c < 2; ++c) {
        const auto got = peer.received(start, frames, c);
        std::size_t wrong = 0;
        for (std::uint64_t f = 0; f < frames; ++f)
            if (got[f] != signal(f, c)) ++wrong;
        EXPECT_EQ(wrong, 0u) << "channel " << int(c);
    }
    EXPECT_GT(peer.resend_requests(), 0u);
    EXPECT_EQ(peer.copies(), 0u);  // a peer on this machine gets each datagram once
    EXPECT_FALSE(multiplex->stream_error->load());

    multiplex.reset();  // stops the sender: the peer hears one Close
    EXPECT_TRUE(peer.wait_until([&] { return peer.closes() == 1; }, generous));
}

TEST(LinkSession, CopiesWhenAskedCarryTheSameSequenceAndFlagBitThree) {
    FakePeer peer({});
    Registered reg;
    reg.add(peer, 2);
    auto multiplex = open_link_session("peer-key", reg.env(true));
    ASSERT_TRUE(multiplex);
    ASSERT_TRUE(peer.wait_until([&] { return peer.audio_datagrams() >= 40; }, generous));
    multiplex.reset();
    EXPECT_GE(peer.copies() * 2 + 1, peer.audio_datagrams() - 1);
    EXPECT_GT(peer.copies(), 0u);
}

// A session open on a fake peer whose timeline is far enough on (500,000 frames) that a tick at 0
// is a restart.
struct Streaming {
    FakePeer peer{[] {
        FakePeerOptions options;
        options.start_position = 500'000;
        return options;
    }()};
    Registered reg;
    std::unique_ptr<AudioMultiplex> multiplex;
    Streaming() {
        reg.add(peer, 2);
        multiplex = open_link_session("peer-key", reg.env());
    }
    // Open, and its first audio has reached the peer.
    bool started() {
        return multiplex && peer.wait_until([&] { return peer.audio_datagrams() > 0; }, generous);
    }
};

TEST(LinkSession, EachPeerEndingClosesTheSessionWithItsLineAndOneClose) {
    struct Case {
        const char* what;
        std::function<void(FakePeer&, Registered&)> act;
        std::string line;
    };
    const Case cases[] = {
        {"peer closes", [](FakePeer& p, Registered&) { p.send_close(); }, "Orrin Link peer closed the session"},
        {"peer refuses", [](FakePeer& p, Registered&) { p.send_refuse(); }, "Orrin Link peer refused the session"},
        {"peer falls silent", [](FakePeer& p, Registered&) { p.stop_ticks(); },
         "Orrin Link peer stopped ticking, closing session"},
        {"timeline restarts", [](FakePeer& p, Registered&) { p.restart_timeline(0); },
         "Orrin Link timeline restarted, closing session"},
        {"timeline jumps far ahead", [](FakePeer& p, Registered&) { p.restart_timeline(p.position() + 10 * 48000); },
         "Orrin Link ticks far ahead of the line, closing session"},
        // Its own ticks stop and what it sends instead has a period it cannot have.
        {"period out of range",
         [](FakePeer& p, Registered&) {
             p.stop_ticks();
             for (int i = 0; i < 20; ++i) p.send_tick(8192);
         },
         "Orrin Link tick period out of range, closing session"},
        {"peer lost", [](FakePeer&, Registered& r) { r.alive->store(false); },
         "Orrin Link peer gone, moved or restarted, closing session"},
    };
    for (const auto& c : cases) {
        test_support::RecordedLog log;
        Streaming session;
        ASSERT_TRUE(session.started()) << c.what;
        auto& [peer, reg, multiplex] = session;
        c.act(peer, reg);
        EXPECT_TRUE(peer.wait_until([&] { return multiplex->stream_error->load(); }, generous)) << c.what;
        EXPECT_TRUE(log->mentions(c.line)) << c.what;
        EXPECT_TRUE(peer.wait_until([&] { return peer.closes() >= 1; }, generous)) << c.what;
        multiplex.reset();
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(peer.closes(), 1u) << c.what;
    }
}

// The values of `field` in the "Orrin Link 10 s" lines logged so far.
std::vector<std::string> ten_second_values(test_support::RecordedLog& log, std::string_view field) {
    std::vector<std::string> values;
    for (const auto& line : log->lines())
        if (line.text == "Orrin Link 10 s")
            for (const auto& f : line.fields)
                if (f.name == field) values.push_back(f.value);
    return values;
}

// Anyone who reads the session's datagrams can send a tick, a Close or a Refuse from the peer's
// address. While the peer's own ticks keep coming, one that makes no sense is dropped and counted,
// and the audio goes on; before, each of these closed the session (the sequence jump once its
// silence time passed, the audio stopping at once).
TEST(LinkSession, ForgeriesAreDroppedWhileThePeersOwnTicksKeepComing) {
    struct Case {
        const char* what;
        // Sends the forgeries from the peer's address; how many.
        std::function<std::uint64_t(FakePeer&)> forge;
        std::string_view counted_in;  // the 10 s line's field
    };
    // Ticks of the live session, against the peer's last one.
    const auto ticks = [](std::function<orrinlink::Tick(std::uint32_t, std::uint32_t, std::uint64_t)> make,
                          std::uint32_t count = 1) {
        return [make, count](FakePeer& p) -> std::uint64_t {
            const std::uint32_t sequence = p.tick_sequence();
            for (std::uint32_t i = 1; i <= count; ++i) p.send_tick(make(*p.session(), sequence + i, p.position() + i));
            return count;
        };
    };
    const auto tick = [](std::uint32_t session, std::uint32_t sequence, std::uint64_t position, std::uint32_t period) {
        return orrinlink::Tick{session, sequence, position, period, 0, 768, 0};
    };
    const Case cases[] = {
        {"a period of 8,192 (max 256)", ticks([&](auto s, auto q, auto p) { return tick(s, q, p, 8192); }), "ticks_dropped"},
        {"a period of 0", ticks([&](auto s, auto q, auto p) { return tick(s, q, p, 0); }), "ticks_dropped"},
        {"a timeline restarted at 0", ticks([&](auto s, auto q, auto) { return tick(s, q, 0, 256); }), "ticks_dropped"},
        {"eight ticks ten seconds ahead", ticks([&](auto s, auto q, auto p) { return tick(s, q, p + 480'000, 256); }, 8),
         "ticks_dropped"},
        {"a sequence a million ahead", ticks([&](auto s, auto q, auto p) { return tick(s, q + 1'000'000, p, 256); }),
         "ticks_dropped"},
        {"a Close",
         [](FakePeer& p) -> std::uint64_t {
             p.send(orrinlink::Close{*p.session()});
             return 1;
         },
         "ends_dropped"},
        {"a Refuse",
         [](FakePeer& p) -> std::uint64_t {
             p.send(orrinlink::Refuse{*p.session(), 3});
             return 1;
         },
         "ends_dropped"},
    };
    for (const auto& c : cases) {
        test_support::RecordedLog log;
        Streaming session;
        ASSERT_TRUE(session.started()) << c.what;
        auto& [peer, reg, multiplex] = session;
        const std::uint64_t forged = c.forge(peer);
        // About a second of audio more in spite of them: 256-frame blocks, silent, one datagram each.
        const auto before = peer.audio_datagrams();
        EXPECT_TRUE(peer.wait_until([&] { return peer.audio_datagrams() > before + 180; }, generous)) << c.what;
        EXPECT_FALSE(multiplex->stream_error->load()) << c.what;
        multiplex.reset();
        std::uint64_t dropped = 0;
        for (const auto& v : ten_second_values(log, c.counted_in)) dropped += std::stoull(v);
        EXPECT_EQ(dropped, forged) << c.what;
    }
}

// Forged hole counts must not fill the device's dropout counters: a report of more holes than the
// frames the session has sent is dropped and counted, and the peer's true report after it is
// taken from its last true totals.
TEST(LinkSession, HoleCountsBeyondWhatTheSessionSentAreDropped) {
    test_support::RecordedLog log;
    FakePeer peer({});
    Registered reg;
    reg.add(peer, 2);
    auto multiplex = open_link_session("peer-key", reg.env());
    ASSERT_TRUE(multiplex);
    ASSERT_TRUE(peer.wait_until([&] { return peer.audio_datagrams() > 0; }, generous));
    peer.send_counters(2, 0);
    peer.send(orrinlink::PeerCounters{*peer.session(), 0xFFFF'FFFF, 0xFFFF'FFFF});
    peer.send_counters(5, 1);
    const auto holes = [&] {
        std::uint64_t underruns = 0, gaps = 0;
        for (const auto& line : log->lines())
            if (line.text == "Orrin Link peer played holes")
                for (const auto& f : line.fields) {
                    if (f.name == "new_underruns") underruns += std::stoull(f.value);
                    if (f.name == "new_gaps") gaps += std::stoull(f.value);
                }
        return std::pair{underruns, gaps};
    };
    const auto until = std::chrono::steady_clock::now() + generous;
    while (holes() != std::pair<std::uint64_t, std::uint64_t>{5, 1} && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(holes(), (std::pair<std::uint64_t, std::uint64_t>{5, 1})) << "the true totals, 5 underruns and 1 gap";
    multiplex.reset();
    EXPECT_EQ(ten_second_values(log, "counters_dropped"), (std::vector<std::string>{"1"}));
}

}  // namespace
}  // namespace tolvane::engine::playback
