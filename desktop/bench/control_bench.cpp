// Control devices: the OSC text encoder per command, and a packet's way from the connection
// registry through a live OSC connection task to the wire, against a bare sendto of the same
// packet in the same run.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/osc/osc_packet.hpp"
#include "engine/playback/control/environment.hpp"
#include "engine/playback/control/tasks.hpp"
#include "runtime/engine.hpp"

namespace {

using namespace tolvane::engine;
namespace ctl = tolvane::engine::playback::control;

void BM_OscPacketFromText_Digico(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(osc::osc_message_from_text("/channel/12/fader -10.5", true));
}
BENCHMARK(BM_OscPacketFromText_Digico);

void BM_OscPacketFromText_Wing(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(osc::osc_message_from_text("/ch/1/mix/fader -10", false));
}
BENCHMARK(BM_OscPacketFromText_Wing);

// Wall-clock instants in nanoseconds: the kernel stamps datagrams on this clock.
std::int64_t realtime_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

double median_us(std::vector<double>& samples) {
    if (samples.empty()) return 0;
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2), samples.end());
    return samples[samples.size() / 2];
}

// A receiving socket on 127.0.0.1 with a port chosen by the system. The kernel stamps every
// datagram as it reaches the socket (SO_TIMESTAMPNS): on loopback, the instant it went on the wire.
struct Receiver {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    Receiver() {
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    }
    ~Receiver() { ::close(fd); }
    std::uint16_t port() const { return ntohs(address.sin_port); }
    // One datagram: its size and the kernel's arrival stamp (0 when none came with it).
    std::pair<ssize_t, std::int64_t> receive(int flags = 0) const {
        std::uint8_t buffer[512];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        iovec io{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const auto n = ::recvmsg(fd, &message, flags);
        std::int64_t stamp = 0;
        for (auto* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec t{};
                std::memcpy(&t, CMSG_DATA(c), sizeof t);
                stamp = std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
            }
        }
        if (n == 16 && buffer[0] == '#') return {-2, stamp};  // a keep-alive
        return {n, stamp};
    }
    void receive_any() const { (void)receive(); }
    // Waits for the next datagram that is not a keep-alive; its kernel arrival stamp.
    std::int64_t receive_packet(bool spin = false) const {
        for (;;) {
            const auto [n, stamp] = receive(spin ? MSG_DONTWAIT : 0);
            if (n >= 0) return stamp;
        }
    }
};

// The legs of one send, medians over the run: `to_wire_us` from the call to the kernel's stamp of
// the datagram's arrival in the receiving socket, `received_us` to the receiver holding it.
struct Legs {
    std::vector<double> to_wire, received;
    void add(std::int64_t start, std::int64_t stamp, std::int64_t end) {
        if (stamp) to_wire.push_back(static_cast<double>(stamp - start) / 1000.0);
        received.push_back(static_cast<double>(end - start) / 1000.0);
    }
    void report(benchmark::State& state) {
        state.counters["to_wire_us"] = median_us(to_wire);
        state.counters["received_us"] = median_us(received);
    }
};

const osc::Packet packet = *osc::osc_message_from_text("/channel/12/fader -10.5", true);

void BM_RegistryToWireThroughLiveTask(benchmark::State& state) {
    Receiver receiver;
    ctl::ControlConnectionRegistry registry;
    ctl::DeviceCommandLocks locks;
    runtime::EngineExecutor engine(2);
    auto env = std::make_shared<ctl::ControlEnvironment>();
    env->executor = engine.executor();
    env->registry = &registry;
    env->locks = &locks;
    env->settings.osc_keepalive_period = std::chrono::hours(1);
    runtime::CancellationToken token;
    ctl::start_osc_connection(env, "bench", "127.0.0.1:" + std::to_string(receiver.port()), token);
    receiver.receive_any();  // the first keep-alive: the task is up and its socket bound
    const bool spin = state.range(0) != 0;
    Legs legs;
    for (auto _ : state) {
        const auto start = realtime_ns();
        if (registry.send("bench", packet)) state.SkipWithError("no live task");
        const auto stamp = receiver.receive_packet(spin);
        legs.add(start, stamp, realtime_ns());
    }
    legs.report(state);
    token.cancel();
    engine.shutdown();
}

void BM_BareSendto(benchmark::State& state) {
    Receiver receiver;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const bool spin = state.range(0) != 0;
    Legs legs;
    for (auto _ : state) {
        const auto start = realtime_ns();
        ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&receiver.address),
                 sizeof receiver.address);
        const auto stamp = receiver.receive_packet(spin);
        legs.add(start, stamp, realtime_ns());
    }
    legs.report(state);
    ::close(fd);
}

// Argument 0: the receiver waits in recv (the figure the goal was set on); 1: it polls, so its own
// wake-up stays out of the figure.
BENCHMARK(BM_BareSendto)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_RegistryToWireThroughLiveTask)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
