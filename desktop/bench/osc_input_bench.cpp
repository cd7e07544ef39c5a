// The OSC control input: one datagram from the socket to a PlaybackCommand on the main window's
// event channel, through the running input task (goal: median under 5 µs), beside a bare
// loopback send-to-receive of the same datagram in the same run. Medians are the counters
// `median_us`.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/osc/osc_packet.hpp"
#include "engine/osc_input/osc_input.hpp"
#include "runtime/engine.hpp"

namespace {

using namespace tolvane::engine;
using Clock = std::chrono::steady_clock;

int loopback_socket(std::uint16_t port, sockaddr_in& address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    return fd;
}

double median_us(std::vector<double>& samples) {
    if (samples.empty()) return 0;
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2), samples.end());
    return samples[samples.size() / 2];
}

void BM_OscDatagramToPlaybackCommand(benchmark::State& state) {
    runtime::EngineExecutor engine(1);
    runtime::CancellationToken token;
    auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    osc_input::OscInputTimings timings;
    timings.first_bind_wait = std::chrono::milliseconds(0);
    boost::asio::co_spawn(engine.executor(), osc_input::osc_input_task(0, std::move(tx), token, timings),
                          boost::asio::detached);
    while (timings.bound_port->load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sockaddr_in to{};
    const int fd = loopback_socket(timings.bound_port->load(), to);
    const auto datagram = *osc::osc_message_from_text("/go 12", false);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        while (!rx.try_recv()) {
        }
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    state.counters["median_us"] = median_us(samples);
    token.cancel();
    ::close(fd);
    engine.shutdown();
}
BENCHMARK(BM_OscDatagramToPlaybackCommand)->UseRealTime();

void BM_BareLoopbackSendToReceive(benchmark::State& state) {
    sockaddr_in any{};
    const int receiver = loopback_socket(0, any);
    ::bind(receiver, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    socklen_t length = sizeof any;
    ::getsockname(receiver, reinterpret_cast<sockaddr*>(&any), &length);
    sockaddr_in to{};
    const int sender = loopback_socket(ntohs(any.sin_port), to);
    const auto datagram = *osc::osc_message_from_text("/go 12", false);
    std::vector<std::uint8_t> buffer(65536);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        ::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        benchmark::DoNotOptimize(::recv(receiver, buffer.data(), buffer.size(), 0));
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    state.counters["median_us"] = median_us(samples);
    ::close(sender);
    ::close(receiver);
}
BENCHMARK(BM_BareLoopbackSendToReceive)->UseRealTime();

}  // namespace
