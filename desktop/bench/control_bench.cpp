// Control devices: the OSC text encoder per command, and a packet's way from the connection
// registry through a live OSC connection task to the wire, against a bare sendto of the same
// packet in the same run.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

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

// A receiving socket on 127.0.0.1 with a port chosen by the system.
struct Receiver {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    Receiver() {
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    }
    ~Receiver() { ::close(fd); }
    std::uint16_t port() const { return ntohs(address.sin_port); }
    void receive_any() const {
        std::uint8_t buffer[512];
        (void)::recv(fd, buffer, sizeof buffer, 0);
    }
    // Waits for the next datagram that is not a keep-alive.
    void receive_packet() const {
        std::uint8_t buffer[512];
        for (;;) {
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n != 16 || buffer[0] != '#') return;
        }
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
    for (auto _ : state) {
        if (registry.send("bench", packet)) state.SkipWithError("no live task");
        receiver.receive_packet();
    }
    token.cancel();
    engine.shutdown();
}

void BM_BareSendto(benchmark::State& state) {
    Receiver receiver;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    for (auto _ : state) {
        ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&receiver.address),
                 sizeof receiver.address);
        receiver.receive_packet();
    }
    ::close(fd);
}

BENCHMARK(BM_BareSendto)->UseRealTime();
BENCHMARK(BM_RegistryToWireThroughLiveTask)->UseRealTime();

}  // namespace
