#include <gtest/gtest.h>

#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "core/log.hpp"
#include "rtpmidi/session.hpp"
#include "runtime/engine.hpp"

namespace rtpmidi {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A peer played by the test: a control and a data socket on consecutive ports of `host`.
class ScriptedPeer {
public:
    explicit ScriptedPeer(const char* host = "127.0.0.1") {
        const auto address = asio::ip::make_address_v4(host);
        for (int tries = 0; tries < 50; ++tries) {
            control = std::make_unique<udp::socket>(io, udp::endpoint(address, 0));
            boost::system::error_code error;
            data = std::make_unique<udp::socket>(io);
            data->open(udp::v4());
            data->bind(udp::endpoint(address, control->local_endpoint().port() + 1), error);
            if (!error) break;
        }
        control->non_blocking(true);
        data->non_blocking(true);
    }
    std::uint16_t port() const { return control->local_endpoint().port(); }

    struct Received {
        Bytes bytes;
        udp::endpoint from;
    };
    // The next datagram on a socket within `limit`.
    std::optional<Received> receive(udp::socket& socket, std::chrono::milliseconds limit = 3s) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            Bytes buffer(9000);
            udp::endpoint from;
            boost::system::error_code error;
            const auto n = socket.receive_from(asio::buffer(buffer), from, 0, error);
            if (!error) {
                buffer.resize(n);
                return Received{std::move(buffer), from};
            }
            std::this_thread::sleep_for(2ms);
        }
        return std::nullopt;
    }
    // The next datagram that decodes as `T`, skipping others (clock sync, say).
    template <class T>
    std::optional<std::pair<T, udp::endpoint>> expect(udp::socket& socket, std::chrono::milliseconds limit = 3s) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            auto got = receive(socket, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
            if (!got) break;
            const auto packet = decode_control_packet(got->bytes);
            if (const auto* p = std::get_if<T>(&packet)) return std::pair{*p, got->from};
        }
        return std::nullopt;
    }
    template <class Packet>
    void send(udp::socket& socket, const Packet& packet, std::uint16_t to_port, const char* to_host = "127.0.0.1") {
        socket.send_to(asio::buffer(packet), udp::endpoint(asio::ip::make_address_v4(to_host), to_port));
    }

    asio::io_context io;
    std::unique_ptr<udp::socket> control, data;
};

// Statuses and messages a session reported, for tests to wait on.
struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> statuses;  // "+Connected to Peer (127.0.0.1)", "-Inviting ...", "taken ..."
    std::vector<std::string> messages;

    bool wait_status(const std::string& text, std::size_t times = 1, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] {
            return static_cast<std::size_t>(std::count(statuses.begin(), statuses.end(), text)) >= times;
        });
    }
    bool wait_message(const std::string& text, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return std::find(messages.begin(), messages.end(), text) != messages.end(); });
    }
    std::size_t count(const std::string& text) {
        const std::scoped_lock lock(mutex);
        return static_cast<std::size_t>(std::count(statuses.begin(), statuses.end(), text));
    }
};

std::string hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (const auto b : bytes) out += fmt::format("{}{:02X}", out.empty() ? "" : " ", b);
    return out;
}

class Session : public ::testing::Test {
protected:
    SessionSettings settings(const std::shared_ptr<Reports>& reports) {
        return {
            .clock_sync_interval = 200ms,
            .peer_timeout = 600ms,
            .invitation_wait = 300ms,
            .retry_delay = 100ms,
            .on_message =
                [reports](std::span<const std::uint8_t> m) {
                    const std::scoped_lock lock(reports->mutex);
                    reports->messages.push_back(hex(m));
                    reports->changed.notify_all();
                },
            .on_status =
                [reports](bool ok, std::string text) {
                    const std::scoped_lock lock(reports->mutex);
                    reports->statuses.push_back((ok ? "+" : "-") + text);
                    reports->changed.notify_all();
                },
            .on_takeover =
                [reports](std::string taker, std::string loser) {
                    const std::scoped_lock lock(reports->mutex);
                    reports->statuses.push_back("taken by " + taker + " from " + loser);
                    reports->changed.notify_all();
                },
            .status_period = 50ms,
            .takeover_after = 400ms,
            .silent_after = 500ms,
            // Listen mode binds the port it is given; tests give 0 and read the port here. A
            // control port counts only once the port after it is bound too: on a busy machine
            // that one can be taken, and the session then tries another pair.
            .binder =
                [bound = bound_port, control = std::make_shared<std::uint16_t>(0)](const asio::any_io_executor& ex,
                                                                                  std::uint16_t port) {
                    auto socket = bind_udp_v4(ex, port);
                    if (!socket) return socket;
                    if (port == 0) *control = socket->local_endpoint().port();
                    else if (port == *control + 1 && bound->load() == 0) bound->store(*control);
                    return socket;
                },
        };
    }
    std::uint16_t wait_bound() {
        for (int i = 0; i < 500 && bound_port->load() == 0; ++i) std::this_thread::sleep_for(5ms);
        return bound_port->load();
    }
    void TearDown() override {
        for (auto& h : handles) h.token.cancel();
        std::this_thread::sleep_for(50ms);
        engine.shutdown();
    }
    NetworkSessionHandle spawn(SessionSettings s, SessionMode mode) {
        handles.push_back(spawn_network_midi_session(engine.executor(), std::move(s), std::move(mode)));
        return handles.back();
    }

    runtime::EngineExecutor engine{2};
    std::shared_ptr<std::atomic<std::uint16_t>> bound_port = std::make_shared<std::atomic<std::uint16_t>>(0);
    std::vector<NetworkSessionHandle> handles;
};

// Invites a listening session on both ports; true when both OKs came back.
bool join(ScriptedPeer& peer, std::uint16_t port, std::uint32_t token, const char* name = "Peer") {
    peer.send(*peer.control, encode_session_packet("IN", token, 42, name), port);
    auto ok = peer.expect<control::InvitationAccepted>(*peer.control);
    if (!ok || ok->first.token != token) return false;
    peer.send(*peer.data, encode_session_packet("IN", token, 42, name), port + 1);
    auto data_ok = peer.expect<control::InvitationAccepted>(*peer.data);
    return data_ok && data_ok->first.token == token;
}

// Plays the host an inviting session reaches: its next control and data invitations are answered
// with OKs. The run's token and the session's data endpoint, or nothing when an invitation did not
// come.
struct AcceptedRun {
    std::uint32_t token;
    udp::endpoint data;
};
std::optional<AcceptedRun> accept_invitations(ScriptedPeer& peer) {
    auto in = peer.expect<control::Invitation>(*peer.control);
    if (!in) {
        ADD_FAILURE() << "no invitation on the control port";
        return std::nullopt;
    }
    peer.control->send_to(asio::buffer(encode_session_packet("OK", in->first.token, 42, "Peer")), in->second);
    auto data_in = peer.expect<control::Invitation>(*peer.data);
    if (!data_in) {
        ADD_FAILURE() << "no invitation on the data port";
        return std::nullopt;
    }
    peer.data->send_to(asio::buffer(encode_session_packet("OK", in->first.token, 42, "Peer")), data_in->second);
    return AcceptedRun{in->first.token, data_in->second};
}

TEST_F(Session, ListenAcceptsExchangesMidiAndForgetsOnBye) {
    auto reports = std::make_shared<Reports>();
    auto handle = spawn(settings(reports), ListenMode{0});
    const auto port = wait_bound();
    ASSERT_TRUE(reports->wait_status("-Waiting for invitation on port 0"));
    ScriptedPeer peer;
    peer.send(*peer.control, encode_session_packet("IN", 7, 42, "Peer"), port);
    auto ok = peer.expect<control::InvitationAccepted>(*peer.control);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->first.token, 7u);
    EXPECT_EQ(ok->first.name, "Tolvane");
    {
        const std::scoped_lock lock(handle.farewell->mutex);
        ASSERT_TRUE(handle.farewell->farewell);
        EXPECT_EQ(handle.farewell->farewell->bye, encode_session_packet("BY", 7, ok->first.ssrc));
    }
    // RTP-MIDI before the data-port invitation is ignored.
    RtpMidiStream out{Clock::now(), 42, 0, 0};
    peer.send(*peer.data, encode_midi_packet(out, Bytes{0x90, 0x3C, 0x7F}), port + 1);
    peer.send(*peer.data, encode_session_packet("IN", 7, 42, "Peer"), port + 1);
    ASSERT_TRUE(peer.expect<control::InvitationAccepted>(*peer.data));
    auto ck = peer.expect<control::ClockSync>(*peer.data);
    ASSERT_TRUE(ck);
    EXPECT_EQ(ck->first.count, 0);
    EXPECT_TRUE(reports->wait_status("+Connected to Peer (127.0.0.1)"));
    EXPECT_TRUE(handle.connected->load());

    peer.send(*peer.data, encode_midi_packet(out, Bytes{0x90, 0x3D, 0x7F}), port + 1);
    EXPECT_TRUE(reports->wait_message("90 3D 7F"));
    EXPECT_FALSE(reports->wait_message("90 3C 7F", 10ms));
    ASSERT_TRUE(handle.sender.send(Bytes{0xB0, 0x07, 0x64}));
    auto packet = peer.receive(*peer.data);
    while (packet && packet->bytes.size() > 1 && packet->bytes[0] == 0xFF) packet = peer.receive(*peer.data);
    ASSERT_TRUE(packet);
    EXPECT_EQ(hex(std::span(packet->bytes).subspan(12)), "03 B0 07 64");

    peer.send(*peer.control, encode_session_packet("BY", 7, 42), port);
    EXPECT_TRUE(reports->wait_status("-Waiting for invitation on port 0"));
    for (int i = 0; i < 200 && handle.connected->load(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(handle.connected->load());
    const std::scoped_lock lock(handle.farewell->mutex);
    EXPECT_FALSE(handle.farewell->farewell);
}

// The lines a session logs, kept for a look.
class SessionLines : public core::log::Sink {
public:
    void write(const core::log::Record& r) override {
        const std::scoped_lock lock(mutex_);
        lines_.push_back(r.message);
    }
    std::vector<std::string> lines() {
        const std::scoped_lock lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A peer's session name is outside text: whatever it holds, it stays inside its own log line.
TEST_F(Session, APeerNameCannotStartALogLine) {
    auto sink = std::make_shared<SessionLines>();
    core::log::add_sink(sink, core::log::Filter(core::log::Level::Info));
    auto reports = std::make_shared<Reports>();
    spawn(settings(reports), ListenMode{0});
    const auto port = wait_bound();
    ScriptedPeer peer;
    const bool joined = join(peer, port, 5, "x\n2026-12-28T08:00:00Z ERROR forged");
    const auto lines = sink->lines();
    core::log::remove_all_sinks();
    ASSERT_TRUE(joined);
    bool seen = false;
    for (const auto& line : lines) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        seen = seen || line.starts_with(R"(midi: invitation from x\n2026-12-28T08:00:00Z ERROR forged ()");
    }
    EXPECT_TRUE(seen) << "the invitation's line";
}

TEST_F(Session, ListenDeclinesASecondHostUntilThePeerFallsQuiet) {
    auto reports = std::make_shared<Reports>();
    auto s = settings(reports);
    s.takeover_after = 1500ms;  // room for a loaded machine between the two invitations
    s.silent_after = 10s;
    spawn(std::move(s), ListenMode{0});
    const auto port = wait_bound();
    ScriptedPeer first, other("127.0.0.2");
    ASSERT_TRUE(join(first, port, 1));
    other.send(*other.control, encode_session_packet("IN", 2, 43, "Other"), port);
    auto no = other.expect<control::InvitationRejected>(*other.control);
    ASSERT_TRUE(no);
    EXPECT_EQ(no->first.token, 2u);
    // Silent past the takeover time: the next inviter takes the session over, the old peer
    // gets no BY.
    // The takeover is told at once, naming both; the status names the new peer by its address,
    // which a stranger cannot borrow as it can a session name.
    std::this_thread::sleep_for(1600ms);
    ASSERT_TRUE(join(other, port, 3, "Peer"));
    EXPECT_FALSE(first.expect<control::EndSession>(*first.control, 100ms));
    EXPECT_TRUE(reports->wait_status("taken by Peer (127.0.0.2) from Peer (127.0.0.1)"));
    EXPECT_TRUE(reports->wait_status("+Connected to Peer (127.0.0.2)"));
    // The same address on other ports is the same peer: no takeover.
    ScriptedPeer again("127.0.0.2");
    ASSERT_TRUE(join(again, port, 4, "Peer"));
    std::this_thread::sleep_for(50ms);
    const std::scoped_lock lock(reports->mutex);
    EXPECT_EQ(std::count_if(reports->statuses.begin(), reports->statuses.end(),
                            [](const std::string& status) { return status.starts_with("taken"); }),
              1);
}

TEST_F(Session, ListenReportsASilentPeer) {
    auto reports = std::make_shared<Reports>();
    spawn(settings(reports), ListenMode{0});
    const auto port = wait_bound();
    ScriptedPeer peer;
    ASSERT_TRUE(join(peer, port, 1));
    EXPECT_TRUE(reports->wait_status("-Peer silent"));
    peer.send(*peer.data, encode_clock_packet(42, 0, 5, 0, 0), port + 1);
    auto reply = peer.expect<control::ClockSync>(*peer.data);
    if (reply && reply->first.count == 0) reply = peer.expect<control::ClockSync>(*peer.data);  // the session's own
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->first.count, 1);
    EXPECT_EQ(reply->first.timestamps[0], 5u);
}

TEST_F(Session, ConnectToASilentHostGivesUpAfterFiveInvitations) {
    auto reports = std::make_shared<Reports>();
    ScriptedPeer peer;
    spawn(settings(reports), ConnectMode{"127.0.0.1", peer.port()});
    EXPECT_TRUE(reports->wait_status(fmt::format("-Inviting 127.0.0.1:{}", peer.port())));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(peer.expect<control::Invitation>(*peer.control)) << i;
    EXPECT_TRUE(reports->wait_status(fmt::format("-No answer from 127.0.0.1:{}", peer.port())));
    // Then it starts over.
    EXPECT_TRUE(peer.expect<control::Invitation>(*peer.control));
}

TEST_F(Session, ConnectRunsEndOnSilenceRefusalAndTimeout) {
    auto reports = std::make_shared<Reports>();
    ScriptedPeer peer;
    spawn(settings(reports), ConnectMode{"127.0.0.1", peer.port()});
    // Run 1: the control port accepts, the data port stays silent.
    auto in = peer.expect<control::Invitation>(*peer.control);
    ASSERT_TRUE(in);
    peer.control->send_to(asio::buffer(encode_session_packet("OK", in->first.token, 42, "Peer")), in->second);
    EXPECT_TRUE(reports->wait_status(fmt::format("-No answer from 127.0.0.1:{}", peer.port() + 1)));
    // Run 2: a refusal with another token is ignored, one with the run's token ends it.
    in = peer.expect<control::Invitation>(*peer.control);
    ASSERT_TRUE(in);
    peer.control->send_to(asio::buffer(encode_session_packet("NO", in->first.token + 1, 42)), in->second);
    peer.control->send_to(asio::buffer(encode_session_packet("NO", in->first.token, 42)), in->second);
    EXPECT_TRUE(reports->wait_status(fmt::format("-127.0.0.1:{} declined the invitation", peer.port())));
    // Run 3: connected, then silent past the peer timeout: one BY, then the status.
    while (peer.receive(*peer.data, 50ms)) {
    }  // run 1's data-port invitations
    ASSERT_TRUE(accept_invitations(peer));
    EXPECT_TRUE(reports->wait_status("+Connected to Peer (127.0.0.1)"));
    EXPECT_TRUE(peer.expect<control::EndSession>(*peer.control));
    EXPECT_TRUE(reports->wait_status("-Peer stopped answering"));
}

TEST_F(Session, TwoSessionsExchangeMidiAndCancelSaysGoodbye) {
    auto listen_reports = std::make_shared<Reports>();
    auto connect_reports = std::make_shared<Reports>();
    // Nothing here is about a silent peer: a busy machine that stalls both sessions for a moment
    // must not end the session between the notes.
    const auto patient = [this](const std::shared_ptr<Reports>& reports) {
        auto s = settings(reports);
        s.peer_timeout = 60s;
        s.silent_after = 60s;
        return s;
    };
    auto listener = spawn(patient(listen_reports), ListenMode{0});
    const auto port = wait_bound();
    auto connect_settings = patient(connect_reports);
    connect_settings.binder = bind_udp_v4;
    connect_settings.name = "Other desk";
    auto connector = spawn(std::move(connect_settings), ConnectMode{"127.0.0.1", port});
    ASSERT_TRUE(connect_reports->wait_status("+Connected to Tolvane (127.0.0.1)"));
    ASSERT_TRUE(listen_reports->wait_status("+Connected to Other desk (127.0.0.1)"));
    ASSERT_TRUE(connector.sender.send(Bytes{0x90, 0x3C, 0x7F, 0x00, 0x80, 0x3C, 0x00}));
    EXPECT_TRUE(listen_reports->wait_message("80 3C 00"));
    for (int i = 0; i < 200 && !listener.connected->load(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(listener.sender.send(Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
    EXPECT_TRUE(connect_reports->wait_message("F0 7E 7F 06 01 F7"));
    {
        const std::scoped_lock lock(listen_reports->mutex);
        EXPECT_EQ(listen_reports->messages, (std::vector<std::string>{"90 3C 7F", "80 3C 00"}));
    }
    // Cancelling the inviting side sends its BY: the listener goes back to waiting.
    connector.token.cancel();
    EXPECT_TRUE(listen_reports->wait_status("-Waiting for invitation on port 0", 2));
}

TEST_F(Session, PeersByeEndsAConnectRun) {
    auto reports = std::make_shared<Reports>();
    ScriptedPeer peer;
    spawn(settings(reports), ConnectMode{"127.0.0.1", peer.port()});
    const auto run = accept_invitations(peer);
    ASSERT_TRUE(run);
    ASSERT_TRUE(reports->wait_status("+Connected to Peer (127.0.0.1)"));
    peer.data->send_to(asio::buffer(encode_session_packet("BY", run->token, 42)), run->data);
    EXPECT_TRUE(reports->wait_status("-Peer ended the session"));
    EXPECT_TRUE(peer.expect<control::Invitation>(*peer.control));  // and it invites again
}

}  // namespace
}  // namespace rtpmidi
