#pragma once
// The session endpoint: what an accepted audio-link session owns to talk to its peer (the peer's
// data address, the session's main socket, the session id) and the counters of its sends. It
// promises the peer one `Close`: dropping it sends one, however the session ended.
//
// Beside the endpoints, one process-wide list of live sessions (a duplicate send handle each), so
// that quitting or installing an update can send every peer a last `Close`. Its lock is waited
// for only to append; the endpoint's drop and the shut-down announcement only try it, so that
// neither ever waits on another thread.
//
// The sender thread owns the endpoint; the counters are atomics its statistics read and reset.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "orrinlink/history.hpp"
#include "orrinlink/link_socket.hpp"

namespace tolvane::engine::link {

struct SendCounters {
    std::atomic<std::uint32_t> slow_sends{0};
    std::atomic<std::uint64_t> slowest_us{0};
    std::atomic<std::int32_t> slowest_errno{0};
    std::atomic<std::int32_t> last_errno{0};
};

// Books one send that took `elapsed_ns` and ended with `error` (0: success; -1: a failure without
// an error number): 1 ms or more counts as slow.
void record_send(SendCounters& counters, std::uint64_t elapsed_ns, bool failed, std::int32_t error) noexcept;

class LinkEndpoint final : public orrinlink::DatagramSink {
public:
    LinkEndpoint(orrinlink::LinkAddress peer, orrinlink::LinkSocket socket, std::uint32_t session_id);
    LinkEndpoint(const LinkEndpoint&) = delete;
    LinkEndpoint& operator=(const LinkEndpoint&) = delete;
    // Sends `Close`, takes the session off the live list (when the list is free at that moment)
    // and closes the socket.
    ~LinkEndpoint() override;

    const orrinlink::LinkAddress& peer() const noexcept { return peer_; }
    const orrinlink::LinkSocket& socket() const noexcept { return socket_; }
    std::uint32_t session_id() const noexcept { return session_id_; }
    SendCounters& counters() noexcept { return counters_; }

    // send_link_datagram: one datagram to the peer, measured.
    bool send(std::span<const std::uint8_t> datagram) override;

private:
    orrinlink::LinkAddress peer_;
    orrinlink::LinkSocket socket_;
    std::uint32_t session_id_;
    SendCounters counters_;
};

struct LiveLinkSession {
    orrinlink::LinkAddress peer;
    orrinlink::LinkSocket send_handle;
    std::uint32_t session_id = 0;
};

struct LiveLinkSessions {
    std::mutex mutex;
    std::vector<LiveLinkSession> entries;
};

LiveLinkSessions& live_link_sessions();

// Appends an entry, waiting for the list's lock.
void register_live_link_session(LiveLinkSession entry);

// Sends `Close` to every live session's peer, unless another thread holds the list at that
// moment. Called just before the process exits; may be called again.
void announce_link_shutdown();

}  // namespace tolvane::engine::link
