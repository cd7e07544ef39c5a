/*
 * Sets up the socket pair and fresh stream of a session run, sorts the results of receives, and
 * sends the last goodbyes at quit. A run gets its sockets from `bind_port_pair` and shares the
 * control socket with the Farewell record it stores in its slot. The closing function takes those
 * records from another side, so each slot is read and changed under its mutex.
 */
#include "rtpmidi/endpoint.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <random>

#include <fmt/core.h>

namespace rtpmidi {

RecvOutcome classify_recv_result(boost::system::error_code error, std::size_t size, const udp::endpoint& sender,
                                 std::size_t limit) {
    if (!error) {
        // The buffer holds `limit` + 1 bytes, so a size above the limit means the extra byte was
        // filled.
        if (size > limit) return recv::Skip{};
        return recv::Datagram{size, sender};
    }
    // These errors concern a single datagram, and the session keeps receiving; Failed ends its
    // run.
    if (error == asio::error::connection_refused || error == asio::error::connection_reset ||
        error == asio::error::message_size)
        return recv::Skip{};
    return recv::Failed{error.message()};
}

void set_farewell(FarewellSlot& slot, std::optional<Farewell> farewell) {
    // Declared outside the lock so that the old record is destroyed after the mutex is released;
    // that may close its socket.
    std::optional<Farewell> previous;
    {
        const std::scoped_lock lock(slot.mutex);
        previous = std::exchange(slot.farewell, std::move(farewell));
    }
}

core::expected<udp::socket, boost::system::error_code> bind_udp_v4(const asio::any_io_executor& executor,
                                                                   std::uint16_t port) {
    udp::socket socket(executor);
    boost::system::error_code error;
    socket.open(udp::v4(), error);
    if (!error) socket.bind(udp::endpoint(asio::ip::address_v4::any(), port), error);
    if (error) return core::unexpected(error);
    return socket;
}

namespace {
SessionEndpoint make_endpoint(udp::socket control, udp::socket data) {
    thread_local std::mt19937 random{std::random_device{}()};
    RtpMidiStream stream;
    stream.start = std::chrono::steady_clock::now();
    // A random SSRC and first sequence number for each run.
    stream.ssrc = static_cast<std::uint32_t>(random());
    stream.sequence = static_cast<std::uint16_t>(random());
    return SessionEndpoint{std::move(data), std::make_shared<udp::socket>(std::move(control)), stream};
}
}  // namespace

core::expected<SessionEndpoint, std::string> bind_port_pair(const asio::any_io_executor& executor, std::uint16_t port,
                                                            const PortBinder& binder) {
    // Adding 1 to 65535 would wrap to 0, which the binder takes as any port.
    if (port == 65535) return core::unexpected(fmt::format("UDP port {} leaves no room for the data port", port));
    if (port == 0) {
        for (int tries = 0; tries < 20; ++tries) {
            auto control = binder(executor, 0);
            if (!control) continue;
            boost::system::error_code error;
            const auto local = control->local_endpoint(error);
            // Leaving the loop body closes the control socket, and the next try asks for another
            // port. With 40000 for control, data must get 40001.
            if (error || local.port() == 65535) continue;
            auto data = binder(executor, static_cast<std::uint16_t>(local.port() + 1));
            if (!data) continue;
            return make_endpoint(std::move(*control), std::move(*data));
        }
        return core::unexpected(std::string("no free UDP port pair"));
    }
    auto control = binder(executor, port);
    auto data = binder(executor, static_cast<std::uint16_t>(port + 1));
    // If just one bind worked, its socket is closed on return, so no half pair stays bound.
    if (!control || !data) return core::unexpected(fmt::format("UDP port {}/{} in use", port, port + 1));
    return make_endpoint(std::move(*control), std::move(*data));
}

NetworkMidiSessions& network_midi_sessions() {
    static NetworkMidiSessions sessions;
    return sessions;
}

void close_network_midi_sessions(NetworkMidiSessions& sessions) {
    const std::scoped_lock lock(sessions.lock);
    for (auto& [id, entry] : sessions.entries) {
        std::optional<Farewell> farewell;
        {
            const std::scoped_lock slot_lock(entry.handle.farewell->mutex);
            // Taking the record out means a second call finds nothing to send. The local copy also
            // keeps the socket open once the slot's mutex is released.
            farewell = std::exchange(entry.handle.farewell->farewell, std::nullopt);
        }
        if (!farewell || !farewell->socket) continue;
        // One attempt that never waits: the session task may be using the socket, so the send
        // goes straight to the system rather than through Asio's per-socket state.
        const auto& peer = farewell->peer;
        (void)::sendto(farewell->socket->native_handle(), farewell->bye.data(), farewell->bye.size(),
                       MSG_DONTWAIT | MSG_NOSIGNAL, peer.data(), static_cast<socklen_t>(peer.size()));
    }
}

void close_network_midi_sessions() { close_network_midi_sessions(network_midi_sessions()); }

}  // namespace rtpmidi
