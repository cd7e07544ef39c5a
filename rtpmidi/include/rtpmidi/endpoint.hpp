#pragma once
// The sockets of a network MIDI session and the process-wide registry of running sessions.
//
// A session talks to its peer over two UDP sockets: control on port N (IN, OK, NO, BY) and data
// on N + 1 (CK and RTP-MIDI). `bind_port_pair` binds them for one run of the session. The
// registry `network_midi_sessions` maps a MIDI device id to its running session: the MIDI output
// queues command lists there, and `close_network_midi_sessions` sends each peer one last BY at
// quit. Lock order: the registry lock, then a Farewell slot's mutex; no session task takes the
// registry lock.
//
// Brings in Asio: include it only from network code.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/udp.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "core/expected.hpp"
#include "rtpmidi/packets.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/mpsc.hpp"

namespace rtpmidi {

namespace asio = boost::asio;
using udp = asio::ip::udp;

// Log target of the network MIDI library.
inline constexpr std::string_view log_target = "rtpmidi";

// Receive buffers: the control socket (and invitation exchanges) and the data socket. Linux cuts
// an oversized datagram silently, so sockets receive into one byte more and a datagram that fills
// the extra byte is skipped.
inline constexpr std::size_t control_buffer_size = 512;
inline constexpr std::size_t data_buffer_size = 8192;

namespace recv {
struct Datagram {
    std::size_t size = 0;
    udp::endpoint sender;
};
struct Skip {};
struct Failed {
    std::string text;
};
}  // namespace recv
using RecvOutcome = std::variant<recv::Datagram, recv::Skip, recv::Failed>;

// One receive into a buffer of `limit` + 1 bytes: a datagram, or Skip for a peer's ICMP refusal
// (ECONNREFUSED, ECONNRESET), an oversized datagram (EMSGSIZE, or one that filled the extra
// byte), or Failed with the system's text.
RecvOutcome classify_recv_result(boost::system::error_code error, std::size_t size, const udp::endpoint& sender,
                                 std::size_t limit);

// The pending end-of-session send of one session: where, on which socket, which bytes.
struct Farewell {
    udp::endpoint peer;
    std::shared_ptr<udp::socket> socket;
    Bytes bye;
};
struct FarewellSlot {
    std::mutex mutex;
    std::optional<Farewell> farewell;
};
// Replaces the slot's record (or empties it) under its mutex.
void set_farewell(FarewellSlot& slot, std::optional<Farewell> farewell);

// The two sockets of one session run and its stream. The control socket is shared with the
// session's Farewell record.
struct SessionEndpoint {
    udp::socket data;
    std::shared_ptr<udp::socket> control;
    RtpMidiStream stream;
};

// Binds a UDP socket on 0.0.0.0:port (0: any). The seam lets tests refuse binds.
using PortBinder = std::function<core::expected<udp::socket, boost::system::error_code>(const asio::any_io_executor&,
                                                                                       std::uint16_t port)>;
core::expected<udp::socket, boost::system::error_code> bind_udp_v4(const asio::any_io_executor& executor,
                                                                   std::uint16_t port);

// Control on `port`, data on `port` + 1; with 0, any free pair (20 tries). Errors: "UDP port {}
// leaves no room for the data port", "UDP port {}/{} in use", "no free UDP port pair".
core::expected<SessionEndpoint, std::string> bind_port_pair(const asio::any_io_executor& executor, std::uint16_t port,
                                                            const PortBinder& binder = bind_udp_v4);

// The handle of one running session.
struct NetworkSessionHandle {
    runtime::CancellationToken token;
    runtime::mpsc::UnboundedSender<Bytes> sender;  // outgoing command lists
    std::shared_ptr<std::atomic<bool>> connected = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<FarewellSlot> farewell = std::make_shared<FarewellSlot>();
};

struct NetworkSessionEntry {
    std::string host;  // trimmed; empty in listen mode
    std::uint16_t port = 0;
    NetworkSessionHandle handle;
};

// The registry and its lock (the network MIDI session lock).
struct NetworkMidiSessions {
    std::mutex lock;
    std::map<std::string, NetworkSessionEntry, std::less<>> entries;
};
NetworkMidiSessions& network_midi_sessions();

// At quit: takes every session's Farewell and makes one non-blocking attempt to send its BY.
void close_network_midi_sessions();
void close_network_midi_sessions(NetworkMidiSessions& sessions);

}  // namespace rtpmidi
