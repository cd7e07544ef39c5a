#pragma once
// What a process test sends to the running desk and hears of it on 127.0.0.1 and the private
// PulseAudio daemon: a free port, an HTTP exchange, an OSC message, a stretch of a sink's monitor,
// what the remote's state says of the cues. Header only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.hpp"

namespace process_test_support {

// A port nobody uses now, from the system (127.0.0.1, port 0); `type` SOCK_STREAM or SOCK_DGRAM.
inline std::uint16_t free_port(int type) {
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// An HTTP answer: the status, the header fields by lower-case name, the body (a chunked body
// joined; a compressed one as sent).
struct HttpReply {
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;

    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// One HTTP/1.1 exchange on 127.0.0.1 (Connection: close, at most 5 s without a byte); `extra`
// holds more header lines, each ending in CRLF; a body goes as JSON. None when nothing answered.
inline std::optional<HttpReply> http_exchange(std::uint16_t port, const std::string& method, const std::string& path,
                                              const std::string& body = {}, const std::string& extra = {}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\n" + extra;
    if (method != "GET" || !body.empty())
        request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string raw;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    const auto head_end = raw.find("\r\n\r\n");
    if (!raw.starts_with("HTTP/1.1 ") || head_end == std::string::npos) return std::nullopt;
    HttpReply reply;
    reply.status = std::atoi(raw.c_str() + 9);
    for (std::size_t at = raw.find("\r\n") + 2; at < head_end;) {
        const auto end = raw.find("\r\n", at);
        const std::string line = raw.substr(at, end - at);
        if (const auto colon = line.find(':'); colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const auto value = line.find_first_not_of(' ', colon + 1);
            reply.headers[name] = value == std::string::npos ? std::string() : line.substr(value);
        }
        at = end + 2;
    }
    reply.body = raw.substr(head_end + 4);
    if (reply.header("transfer-encoding") == "chunked") {
        // Size line, data, CRLF, until the zero chunk.
        std::string joined;
        for (std::size_t at = 0; at < reply.body.size();) {
            const auto line_end = reply.body.find("\r\n", at);
            if (line_end == std::string::npos) break;
            const std::size_t size = std::stoul(reply.body.substr(at, line_end - at), nullptr, 16);
            if (size == 0) break;
            joined += reply.body.substr(line_end + 2, size);
            at = line_end + 2 + size + 2;
        }
        reply.body = std::move(joined);
    }
    return reply;
}

// An OSC message without arguments.
inline std::string osc_packet(const std::string& address) {
    std::string packet = address;
    packet.append(4 - packet.size() % 4, '\0');
    packet += std::string(",\0\0\0", 4);
    return packet;
}

// Sends /next and /previous to 127.0.0.1:`port` at about `rate` datagrams a second until `stop`,
// turning from one to the other every `per_burst` datagrams, so that the selection moves far up
// and down a long list; how many it sent.
inline long flood_next_and_previous(std::uint16_t port, int rate, int per_burst, const std::atomic<bool>& stop) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string next = osc_packet("/next");
    const std::string previous = osc_packet("/previous");
    long sent = 0;
    const auto started = std::chrono::steady_clock::now();
    while (!stop.load()) {
        const std::string& packet = (sent / per_burst) % 2 == 0 ? next : previous;
        (void)::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
        ++sent;
        // Paced by the sum so far: a late wake-up sends the rest in a burst, as a busy sender does.
        const auto due = started + std::chrono::microseconds(sent * 1'000'000 / rate);
        if (due > std::chrono::steady_clock::now()) std::this_thread::sleep_until(due);
    }
    ::close(fd);
    return sent;
}

// One OSC message without arguments to 127.0.0.1.
inline void send_osc(std::uint16_t port, const std::string& address) {
    const std::string packet = osc_packet(address);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
    ::close(fd);
}

// What a stretch of a sink's monitor sounds like (left channel, 48 kHz).
struct Heard {
    double rms = 0.0;
    double frequency = 0.0;  // from the median period between rising zero crossings
};
// A stretch of a sink's monitor as it was recorded: interleaved stereo floats at 48 kHz; shorter
// (and said so on stderr) when the recorder did not deliver it within 20 s more than its length.
inline std::vector<float> capture(const std::string& sink, std::chrono::milliseconds length) {
    constexpr int rate = 48000;
    const std::size_t frames = static_cast<std::size_t>(rate) * static_cast<std::size_t>(length.count()) / 1000;
    const std::string command = "exec parec --device=" + sink +
                                ".monitor --format=float32le --rate=48000 --channels=2 --latency-msec=20";
    CommandPipe recorder(command);
    if (!recorder.started()) return {};
    std::string bytes;
    const std::size_t wanted = frames * 2 * sizeof(float);
    if (!recorder.read(bytes, wanted, std::chrono::steady_clock::now() + length + std::chrono::seconds(20)))
        std::fprintf(stderr, "[ capture ] %s.monitor gave %zu of %zu bytes in time\n", sink.c_str(), bytes.size(), wanted);
    // Ended by a signal rather than by a closed pipe, it leaves without a "write() failed" line.
    recorder.end(SIGTERM, std::chrono::seconds(5));
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}
inline Heard listen(const std::string& sink, std::chrono::milliseconds length) {
    constexpr int rate = 48000;
    const std::vector<float> samples = capture(sink, length);
    Heard heard;
    double sum = 0.0;
    std::vector<std::size_t> periods;
    std::size_t last_rise = 0;
    const std::size_t count = samples.size() / 2;
    for (std::size_t f = 1; f < count; ++f) {
        const float left = samples[2 * f];
        sum += static_cast<double>(left) * left;
        if (samples[2 * (f - 1)] < 0.0f && left >= 0.0f && std::abs(left) < 0.5f) {
            if (last_rise != 0) periods.push_back(f - last_rise);
            last_rise = f;
        }
    }
    if (count > 0) heard.rms = std::sqrt(sum / static_cast<double>(count));
    if (periods.size() > 10) {
        std::nth_element(periods.begin(), periods.begin() + static_cast<long>(periods.size() / 2), periods.end());
        heard.frequency = rate / static_cast<double>(periods[periods.size() / 2]);
    }
    return heard;
}

// The peak level of `hz` in the left channel of interleaved stereo samples at 48 kHz, in dB (a
// full-scale sine is 0 dB): one Goertzel bin over the whole stretch.
inline double tone_level_db(const std::vector<float>& samples, double hz) {
    constexpr int rate = 48000;
    const std::size_t n = samples.size() / 2;
    if (n == 0) return -200;
    const double coeff = 2 * std::cos(2 * std::numbers::pi * hz / rate);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s0 = samples[2 * i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = std::max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0.0);
    return 20 * std::log10(std::max(2 * std::sqrt(power) / static_cast<double>(n), 1e-10));
}

// Whether `heard` is a tone of `rms` (±0.01) at `frequency` (±1 %).
inline bool sounds_like(const Heard& heard, double rms, double frequency) {
    return std::abs(heard.rms - rms) < 0.01 && std::abs(heard.frequency - frequency) < frequency / 100.0;
}

// Listens in stretches of `length` until one is the tone asked for or `deadline` has passed, and
// gives the last stretch heard. A busy machine may start a sound a little after the desk reports
// it playing; what the test checks is the tone, not how soon after the report it began.
inline Heard listen_for_tone(const std::string& sink, double rms, double frequency, std::chrono::milliseconds length,
                             std::chrono::seconds deadline = std::chrono::seconds(15)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    Heard heard = listen(sink, length);
    while (!sounds_like(heard, rms, frequency) && std::chrono::steady_clock::now() < end) heard = listen(sink, length);
    return heard;
}

// Listens in stretches of `length` until one is silent (rms below 0.001) or `deadline` has
// passed; the last stretch's rms.
inline double listen_for_silence(const std::string& sink, std::chrono::milliseconds length,
                                 std::chrono::seconds deadline = std::chrono::seconds(15)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    double rms = listen(sink, length).rms;
    while (rms >= 0.001 && std::chrono::steady_clock::now() < end) rms = listen(sink, length).rms;
    return rms;
}

// The ids of the cues the remote's state lists, once it lists `n` of them within `limit`; empty
// when it never does. `state()` is its /api/state, none when the desk did not answer.
template <class State>
std::vector<std::string> wait_for_cue_ids(State state, std::size_t n, std::chrono::milliseconds limit) {
    std::vector<std::string> ids;
    const bool listed = wait_until(
        [&] {
            std::optional<nlohmann::json> s = state();
            if (!s || !(*s)["cues"].is_array() || (*s)["cues"].size() != n) return false;
            ids.clear();
            for (const auto& cue : (*s)["cues"]) ids.push_back(cue["id"].get<std::string>());
            return true;
        },
        limit);
    return listed ? ids : std::vector<std::string>{};
}

// Whether the remote's state (none: the desk did not answer) says that the cue `id` plays.
inline bool cue_plays(std::optional<nlohmann::json> state, const std::string& id) {
    if (!state) return false;
    for (const auto& cue : (*state)["cues"])
        if (cue["id"] == id) return cue["playing"].get<bool>();
    return false;
}

}  // namespace process_test_support
