#pragma once
// What a process test sends to the running desk and hears of it on 127.0.0.1 and the private
// PulseAudio daemon: a free port, an OSC message, a stretch of a sink's monitor. Header only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// One OSC message without arguments to 127.0.0.1.
inline void send_osc(std::uint16_t port, const std::string& address) {
    std::string packet = address;
    packet.append(4 - packet.size() % 4, '\0');
    packet += std::string(",\0\0\0", 4);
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
inline Heard listen(const std::string& sink, std::chrono::milliseconds length) {
    constexpr int rate = 48000;
    const std::size_t frames = static_cast<std::size_t>(rate) * static_cast<std::size_t>(length.count()) / 1000;
    const std::string command =
        "parec --device=" + sink + ".monitor --format=float32le --rate=48000 --channels=2 --latency-msec=20";
    std::vector<float> samples(frames * 2);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    samples.resize(std::fread(samples.data(), sizeof(float), samples.size(), pipe));
    ::pclose(pipe);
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

}  // namespace process_test_support
