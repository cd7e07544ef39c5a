#pragma once
// Datagram floods for stress tests and benchmarks. For each network input of the desk, one small
// function gives the n-th datagram of a flood in one of three flavours:
//   Valid      what a well-behaved but very busy sender sends;
//   Moving     well formed, but the sender's story changes every time (a peer id alternating its
//              channel count, timecode jumping, invitations with a new token each time);
//   Malformed  truncated, oversized fields, wrong magic, random bytes;
//   Mixed      the three in turn.
// `flood` sends them from 127.0.0.1 to 127.0.0.1:port at a steady rate for a while; run it inside
// a private network (private_network.hpp). `udp_port_queue` reads what waits at a receiving port
// and how many datagrams the kernel dropped there (its queue was full), so that once the queue is
// empty, "received" = sent - dropped.
//
// Brings in the engine's encoders: include it only from programs that link the engine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/osc/osc_packet.hpp"
#include "engine/timecode/artnet_packet.hpp"
#include "malformed_osc.hpp"
#include "orrinlink/link_message.hpp"
#include "orrinlink/name_field.hpp"
#include "rtpmidi/packets.hpp"

namespace test_support::floods {

using Datagram = std::vector<std::uint8_t>;
enum class Mix { Valid, Moving, Malformed, Mixed };

namespace detail {
inline Mix pick(Mix mix, std::uint64_t n) {
    if (mix != Mix::Mixed) return mix;
    return static_cast<Mix>(n % 3);
}
// Deterministic bytes: the same flood every run.
inline Datagram noise(std::uint64_t n, std::size_t size) {
    Datagram d(size);
    std::uint64_t x = n * 0x9E3779B97F4A7C15ull + 1;
    for (auto& b : d) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<std::uint8_t>(x);
    }
    return d;
}
inline Datagram truncated(Datagram d, std::uint64_t n) {
    d.resize(d.empty() ? 0 : n % d.size());
    return d;
}
}  // namespace detail

// OSC input: GO and other commands the desk knows; moving ones change address and argument.
inline Datagram osc_datagram(Mix mix, std::uint64_t n) {
    using tolvane::engine::osc::osc_message_from_text;
    switch (detail::pick(mix, n)) {
        case Mix::Valid: return *osc_message_from_text("/go", false);
        case Mix::Moving: return *osc_message_from_text(fmt::format("/go/{} {}", n % 900 + 1, n % 7), false);
        default: {
            auto d = *osc_message_from_text(fmt::format("/fade/{} {}", n % 50, n), false);
            return n % 2 == 0 ? detail::truncated(std::move(d), n) : detail::noise(n, 1 + n % 200);
        }
    }
}

// OSC input: the malformed shapes that once fired a GO (malformed_osc.hpp), in turn; the longest
// type tag string 4,000 bytes, so the flood stays a flood of datagrams rather than of bytes.
inline Datagram osc_malformed_datagram(std::uint64_t n) {
    static const std::vector<test_support::MalformedOsc> shapes = test_support::malformed_osc_shapes(4'000);
    return shapes[n % shapes.size()].datagram;
}

// Art-Net timecode input: frames counting up at 25 fps; moving ones jump and change rate.
inline Datagram artnet_timecode_datagram(Mix mix, std::uint64_t n) {
    using tolvane::engine::timecode::TimecodeFps;
    const auto frame = static_cast<std::int64_t>(90'000 + n);
    switch (detail::pick(mix, n)) {
        case Mix::Valid: {
            const auto p = tolvane::engine::timecode::encode_artnet_frame(frame, TimecodeFps::Fps25);
            return {p.begin(), p.end()};
        }
        case Mix::Moving: {
            const auto fps = n % 2 == 0 ? TimecodeFps::Fps25 : TimecodeFps::Fps30;
            const auto p = tolvane::engine::timecode::encode_artnet_frame(frame * 37 % 2'000'000, fps);
            return {p.begin(), p.end()};
        }
        default: {
            const auto p = tolvane::engine::timecode::encode_artnet_frame(frame, TimecodeFps::Fps25);
            Datagram d(p.begin(), p.end());
            if (n % 3 == 0) return detail::truncated(std::move(d), n);
            if (n % 3 == 1) {
                d[14 + n % (d.size() - 14)] = 0xFF;  // a field out of range
                return d;
            }
            return detail::noise(n, 1 + n % 64);
        }
    }
}

// The audio link's discovery port: Announce of one peer; moving ones alternate its channel count
// (the peer "moves" every datagram).
// A stereo peer at 48 kHz announcing itself under `name`.
inline orrinlink::Announce link_announce(orrinlink::PeerId peer_id, std::uint64_t instance, std::uint16_t data_port,
                                         std::string_view name) {
    orrinlink::Announce a;
    a.peer_id = peer_id;
    a.instance = instance;
    a.sample_rate = 48'000;
    a.data_port = data_port;
    a.channels = 2;
    a.flags = 1;
    a.name = orrinlink::write_name_field(name);
    return a;
}

inline Datagram link_announce_datagram(Mix mix, std::uint64_t n) {
    orrinlink::Announce a = link_announce({0xAB, 0x01, 0x02, 0x03}, 7, 40'000, "stage left");
    const Mix kind = detail::pick(mix, n);
    if (kind == Mix::Moving) a.channels = n % 2 == 0 ? 2 : 8;
    Datagram d;
    orrinlink::encode_link_packet(a, d);
    if (kind != Mix::Malformed) return d;
    if (n % 3 == 0) return detail::truncated(std::move(d), n);
    if (n % 3 == 1) {
        d[4] = static_cast<std::uint8_t>(2 + n % 200);  // another protocol version
        return d;
    }
    return detail::noise(n, 1 + n % 1500);
}

// The discovery port crowded: `Announce`s of ids that differ from one datagram to the next, 10,000
// of them in turn, every one of them acceptable (anyone on the network can announce any id).
inline Datagram link_crowd_datagram(std::uint64_t n) {
    const auto id = static_cast<std::uint16_t>(n % 10'000);
    const orrinlink::Announce a = link_announce({0xC0, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)},
                                                1, 40'000, "crowd");
    Datagram d;
    orrinlink::encode_link_packet(a, d);
    return d;
}

// The audio port, from the peer of the session `session`, as anyone who read the session's
// datagrams could forge them while the peer ticks on: ticks it cannot send (a period of 0 or above
// 256, a timeline 4 s or more behind `position`, a position far ahead, a sequence far ahead of
// `sequence`), written as the wire has them, and the session's `Close` and `Refuse`.
inline Datagram forged_session_datagram(std::uint64_t n, std::uint32_t session, std::uint32_t sequence,
                                        std::uint64_t position) {
    if (n % 6 >= 4) {
        Datagram d;
        if (n % 6 == 4)
            orrinlink::encode_link_packet(orrinlink::Close{session}, d);
        else
            orrinlink::encode_link_packet(orrinlink::Refuse{session, 3}, d);
        return d;
    }
    auto put = [](Datagram& d, std::size_t at, auto value) { std::memcpy(d.data() + at, &value, sizeof value); };
    Datagram d(40, 0);
    std::memcpy(d.data(), orrinlink::link_magic.data(), 4);
    d[4] = orrinlink::link_version;
    d[5] = orrinlink::tick_type;
    std::uint32_t seq = sequence + 1;
    std::uint64_t at = position;
    std::uint32_t period = 256;
    switch (n % 6) {
        case 0: period = n % 12 == 0 ? 0 : 8192; break;
        case 1: at = 0; break;
        case 2: at = position + 480'000 + n % 4096; break;
        default: seq = sequence + 1'000'000 + static_cast<std::uint32_t>(n); break;
    }
    put(d, 8, session);
    put(d, 12, seq);
    put(d, 16, at);
    put(d, 24, period);
    put(d, 32, std::uint32_t{768});
    return d;
}

// RTP-MIDI session ports. Control: invitations (moving ones with a new token and name each
// time, and a goodbye in between). Data: MIDI packets after an invitation now and then (a
// listening session takes MIDI only from a peer invited on both ports), and clock exchanges.
inline Datagram rtpmidi_control_datagram(Mix mix, std::uint64_t n) {
    const auto token = static_cast<std::uint32_t>(n % 2 == 0 || mix == Mix::Valid ? 7 : n);
    switch (detail::pick(mix, n)) {
        case Mix::Valid: return rtpmidi::encode_session_packet("IN", 7, 42, "Peer");
        case Mix::Moving:
            if (n % 4 == 3) return rtpmidi::encode_session_packet("BY", token, 42);
            return rtpmidi::encode_session_packet("IN", token, static_cast<std::uint32_t>(40 + n % 5),
                                                  fmt::format("Peer {}", n % 5));
        default: return n % 2 == 0 ? detail::truncated(rtpmidi::encode_session_packet("IN", token, 42, "Peer"), n)
                                   : detail::noise(n, 1 + n % 120);
    }
}

inline Datagram rtpmidi_data_datagram(Mix mix, std::uint64_t n) {
    thread_local rtpmidi::RtpMidiStream stream;
    switch (detail::pick(mix, n)) {
        case Mix::Valid: {
            if (n % 100 == 0) return rtpmidi::encode_session_packet("IN", 7, 42, "Peer");
            const std::uint8_t note[] = {0x90, static_cast<std::uint8_t>(0x30 + n % 24), 0x7F};
            return rtpmidi::encode_midi_packet(stream, note);
        }
        case Mix::Moving: {
            const auto p = rtpmidi::encode_clock_packet(42, static_cast<std::uint8_t>(n % 3), n * 10, n * 10 + 1, 0);
            return {p.begin(), p.end()};
        }
        default: {
            const std::uint8_t note[] = {0x90, 0x3C, 0x7F};
            return n % 2 == 0 ? detail::truncated(rtpmidi::encode_midi_packet(stream, note), n)
                              : detail::noise(n, 1 + n % 300);
        }
    }
}

// The audio link's audio port, from the peer of the session `session`: counters, resend requests
// and reports; moving ones with new values every time, malformed ones of another session, cut
// short or noise.
inline Datagram link_session_datagram(Mix mix, std::uint64_t n, std::uint32_t session) {
    Datagram d;
    const auto count = static_cast<std::uint32_t>(n);
    switch (detail::pick(mix, n)) {
        case Mix::Valid: orrinlink::encode_link_packet(orrinlink::PeerCounters{session, 0, 0}, d); return d;
        case Mix::Moving:
            if (n % 2 == 0) {
                orrinlink::encode_link_packet(orrinlink::PeerCounters{session, count, count / 2}, d);
            } else {
                const std::uint64_t first = (n * 4'801) % 1'000'000;
                orrinlink::encode_link_packet(orrinlink::ResendRequest{session, first, first + n % 960}, d);
            }
            return d;
        default:
            if (n % 3 == 2) return detail::noise(n, 1 + n % 1500);
            orrinlink::encode_link_packet(orrinlink::PeerCounters{n % 3 == 0 ? session : session + 1, 1, 1}, d);
            return n % 3 == 0 ? detail::truncated(std::move(d), n) : d;
    }
}

// How long each input is flooded: TOLVANE_FLOOD_SECONDS, else `fallback`.
inline std::chrono::seconds flood_duration(std::chrono::seconds fallback) {
    const char* text = std::getenv("TOLVANE_FLOOD_SECONDS");
    if (text == nullptr || *text == '\0') return fallback;
    return std::chrono::seconds(std::strtoul(text, nullptr, 10));
}

struct FloodCount {
    std::uint64_t sent = 0;
    std::uint64_t failed = 0;  // sendto refused (a full send buffer, no listener)
};

// Hands make(n) to send(datagram) (true: sent), `per_second` a second in 1 ms steps, for
// `duration` or until `stop` is set.
template <class Make, class Send>
FloodCount flood_through(Send send, Make make, unsigned per_second, std::chrono::milliseconds duration,
                         const std::atomic<bool>* stop = nullptr) {
    FloodCount count;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + duration;
    std::uint64_t n = 0;
    for (auto step = start; step < end && !(stop && stop->load()); step += std::chrono::milliseconds(1)) {
        // Catch up after a late wake, so the rate holds on a busy machine.
        const auto due = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(step - start + std::chrono::milliseconds(1)).count() *
            per_second / 1000);
        for (; n < due; ++n) {
            if (send(make(n)))
                ++count.sent;
            else
                ++count.failed;
        }
        std::this_thread::sleep_until(step + std::chrono::milliseconds(1));
    }
    return count;
}

// The same from a socket of its own on 127.0.0.1 to 127.0.0.1:port.
template <class Make>
FloodCount flood(std::uint16_t port, Make make, unsigned per_second, std::chrono::milliseconds duration,
                 const std::atomic<bool>* stop = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto count = flood_through(
        [&](const Datagram& d) {
            return ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0;
        },
        make, per_second, duration, stop);
    ::close(fd);
    return count;
}

// The kernel's view of the IPv4 UDP sockets bound to `port` in this network namespace
// (/proc/net/udp): bytes waiting in their receive queues and datagrams dropped because a queue was
// full.
struct PortQueue {
    std::uint64_t queued_bytes = 0;
    std::uint64_t drops = 0;
};

inline PortQueue udp_port_queue(std::uint16_t port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // header
    PortQueue total;
    const std::string suffix = fmt::format(":{:04X}", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, field;
        fields >> slot >> local >> remote >> state >> queues;
        if (local.size() < suffix.size() || local.compare(local.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        if (const auto colon = queues.find(':'); colon != std::string::npos)
            total.queued_bytes += std::strtoull(queues.c_str() + colon + 1, nullptr, 16);
        std::uint64_t last = 0;
        while (fields >> field) last = std::strtoull(field.c_str(), nullptr, 10);
        total.drops += last;
    }
    return total;
}

}  // namespace test_support::floods
