/*
 * Sends one session's datagrams to its peer, timing each send, and tells the peer when the session
 * ends. An endpoint says goodbye in its destructor, while `announce_link_shutdown` does so for all
 * sessions in a process-wide, mutex-guarded list. Both only try that mutex, so neither waits for
 * it.
 */
#include "engine/link/endpoint.hpp"

#include <cerrno>
#include <chrono>
#include <vector>

#include "orrinlink/link_message.hpp"

namespace tolvane::engine::link {
namespace {

// A failed exchange reloads `seen`, so the loop ends as soon as another thread has stored an equal
// or larger value.
void raise_to(std::atomic<std::uint64_t>& cell, std::uint64_t value, bool& raised) noexcept {
    std::uint64_t seen = cell.load(std::memory_order_relaxed);
    while (value > seen) {
        if (cell.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
            raised = true;
            return;
        }
    }
}

std::vector<std::uint8_t> close_datagram(std::uint32_t session_id) {
    std::vector<std::uint8_t> bytes;
    orrinlink::encode_link_packet(orrinlink::Close{session_id}, bytes);
    return bytes;
}

}  // namespace

void record_send(SendCounters& counters, std::uint64_t elapsed_ns, bool failed, std::int32_t error) noexcept {
    if (failed) counters.last_errno.store(error, std::memory_order_relaxed);
    // Errors are recorded at any speed, but only sends of 1 ms or more count as slow: 2,500,000 ns
    // adds one slow send and offers 2500 as the slowest.
    if (elapsed_ns < 1'000'000) return;
    counters.slow_sends.fetch_add(1, std::memory_order_relaxed);
    bool raised = false;
    raise_to(counters.slowest_us, elapsed_ns / 1000, raised);
    if (raised) counters.slowest_errno.store(failed ? error : 0, std::memory_order_relaxed);
}

LinkEndpoint::LinkEndpoint(orrinlink::LinkAddress peer, orrinlink::LinkSocket socket, std::uint32_t session_id)
    : peer_(peer), socket_(std::move(socket)), session_id_(session_id) {}

bool LinkEndpoint::send(std::span<const std::uint8_t> datagram) {
    const auto began = std::chrono::steady_clock::now();
    const std::error_code error = socket_.send_to(datagram, peer_);
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began);
    // Error numbers are kept only from the system category; any other error becomes -1.
    const std::int32_t number = !error ? 0 : (error.category() == std::system_category() ? error.value() : -1);
    record_send(counters_, static_cast<std::uint64_t>(elapsed.count()), static_cast<bool>(error), number);
    return !error;
}

// The close datagram needs the open socket, so it goes first and the socket is closed last.
LinkEndpoint::~LinkEndpoint() {
    (void)send(close_datagram(session_id_));
    {
        std::unique_lock lock(live_link_sessions().mutex, std::try_to_lock);
        if (lock.owns_lock()) {
            std::erase_if(live_link_sessions().entries, [&](const LiveLinkSession& entry) {
                return entry.peer == peer_ && entry.session_id == session_id_;
            });
        }
    }
    socket_.close();
}

LiveLinkSessions& live_link_sessions() {
    static LiveLinkSessions sessions;
    return sessions;
}

void register_live_link_session(LiveLinkSession entry) {
    std::lock_guard lock(live_link_sessions().mutex);
    live_link_sessions().entries.push_back(std::move(entry));
}

void announce_link_shutdown() {
    std::unique_lock lock(live_link_sessions().mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    for (const auto& entry : live_link_sessions().entries) {
        // Entries without a usable address or open handle are passed over, and a failed send does
        // not stop the rest.
        if (!entry.peer.valid() || !entry.send_handle.is_open()) continue;
        (void)entry.send_handle.send_to(close_datagram(entry.session_id), entry.peer);
    }
}

}  // namespace tolvane::engine::link
