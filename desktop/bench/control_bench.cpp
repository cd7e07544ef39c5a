// Control devices: the OSC text encoder per command, and a packet's way from the connection
// registry through a live OSC connection task to the wire, against a bare sendto of the same
// packet in the same run (goal: within 2x). Counters split each send: `to_wire_us` up to the
// kernel's stamp of the datagram's arrival in the receiving socket (on loopback, the instant it
// went on the wire), `received_us` up to the receiver holding it; both medians.
//   BM_RegistryToWireFromEngineJob: the registry called as its callers call it, from an engine
//     task; its `to_wire_us` against BM_BareSendto's `to_wire_us` is the goal's figure.
//   BM_RegistryToWireThroughLiveTask: the registry called from a thread outside the engine and
//     timed until the receiver holds the packet (Time column): the figure first reported, with
//     one thread hand-over more than the engine's own callers pay.
//   BM_BareSendtoFromWokenThread: the least any single hand-over to another thread costs here.
//   BM_EngineJobToWireThroughLiveTask: a control track's way, a job started on the engine from
//     outside that delivers the packet (deliver_osc_packet).
#include <benchmark/benchmark.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/osc/osc_packet.hpp"
#include "engine/playback/control/environment.hpp"
#include "engine/playback/control/tasks.hpp"
#include "runtime/engine.hpp"
#include "../../core/bench/percentiles.hpp"

namespace bench_control_bench {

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

double median_us(const std::vector<double>& samples) { return tolvane::bench::percentile(samples, 50); }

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
        const timeval limit{2, 0};  // a packet that never comes ends the run instead of hanging it
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~Receiver() { ::close(fd); }
    std::uint16_t port() const { return ntohs(address.sin_port); }
    // One datagram: its size and the kernel's arrival stamp (0 when none came with it).
    std::pair<ssize_t, std::int64_t> receive() const {
        std::uint8_t buffer[512];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        iovec io{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const auto n = ::recvmsg(fd, &message, 0);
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
    // Waits for the next datagram that is not a keep-alive; its kernel arrival stamp (0 without
    // one), or -1 when none came within the time limit.
    std::int64_t receive_packet() const {
        for (;;) {
            const auto [n, stamp] = receive();
            if (n >= 0) return stamp;
            if (n == -1) return -1;
        }
    }
};

// The legs of one send, medians over the run: `to_wire_us` from the call to the kernel's stamp of
// the datagram's arrival in the receiving socket, `received_us` to the receiver holding it.
struct Legs {
    std::vector<double> to_wire, received;
    void add(std::int64_t start, std::int64_t stamp, std::int64_t end) {
        if (stamp > 0) to_wire.push_back(static_cast<double>(stamp - start) / 1000.0);
        received.push_back(static_cast<double>(end - start) / 1000.0);
    }
    void report(benchmark::State& state) {
        state.counters["to_wire_us"] = median_us(to_wire);
        state.counters["received_us"] = median_us(received);
    }
};

const osc::Packet packet = *osc::osc_message_from_text("/channel/12/fader -10.5", true);

// A live OSC connection task for the device "bench", sending to `receiver`.
struct LiveTask {
    ctl::ControlConnectionRegistry registry;
    ctl::DeviceCommandLocks locks;
    runtime::EngineExecutor engine{2};
    std::shared_ptr<ctl::ControlEnvironment> env = std::make_shared<ctl::ControlEnvironment>();
    runtime::CancellationToken token;
    std::string address;
    explicit LiveTask(const Receiver& receiver) : address("127.0.0.1:" + std::to_string(receiver.port())) {
        env->executor = engine.executor();
        env->registry = &registry;
        env->locks = &locks;
        env->settings.osc_keepalive_period = std::chrono::hours(1);
        ctl::start_osc_connection(env, "bench", address, token);
        receiver.receive_any();  // the first keep-alive: the task is up and its socket bound
    }
    ~LiveTask() {
        token.cancel();
        engine.shutdown();
    }
};

// The packet handed to the registry from a thread outside the engine (the figure first reported).
// Times `hand_over(task)` to the packet's arrival, leg by leg, once per iteration.
template <class HandOver>
void time_live_task_legs(benchmark::State& state, HandOver hand_over) {
    Receiver receiver;
    LiveTask task(receiver);
    Legs legs;
    for (auto _ : state) {
        const auto start = realtime_ns();
        hand_over(task);
        const auto stamp = receiver.receive_packet();
        if (stamp < 0) {
            state.SkipWithError("no packet arrived");
            break;
        }
        legs.add(start, stamp, realtime_ns());
    }
    legs.report(state);
}

void BM_RegistryToWireThroughLiveTask(benchmark::State& state) {
    time_live_task_legs(state, [](LiveTask& task) { (void)task.registry.send("bench", packet); });
}

// The registry's callers are engine tasks (dispatch jobs): here a job on a strand of its own notes
// the instant and hands the packet to the registry. `to_wire_us` runs from that instant to the
// kernel's arrival stamp, and compares with the bare sendto's `to_wire_us`.
void BM_RegistryToWireFromEngineJob(benchmark::State& state) {
    Receiver receiver;
    LiveTask task(receiver);
    std::vector<double> to_wire;
    std::atomic<std::int64_t> handed{0};
    for (auto _ : state) {
        boost::asio::post(boost::asio::make_strand(task.engine.executor()), [&] {
            handed.store(realtime_ns(), std::memory_order_release);
            (void)task.registry.send("bench", packet);
        });
        const auto stamp = receiver.receive_packet();
        if (stamp < 0) {
            state.SkipWithError("no packet arrived");
            break;
        }
        if (stamp) to_wire.push_back(static_cast<double>(stamp - handed.load(std::memory_order_acquire)) / 1000.0);
    }
    state.counters["to_wire_us"] = median_us(to_wire);
}

// As a control track sends: a job started on the engine delivers the packet through the registry
// (deliver_osc_packet), so the packet crosses from this thread to the engine and on to the task.
void BM_EngineJobToWireThroughLiveTask(benchmark::State& state) {
    time_live_task_legs(state, [](LiveTask& task) {
        runtime::spawn_on_strand(task.engine, ctl::deliver_osc_packet(*task.env, "bench", packet, task.address),
                                 boost::asio::detached);
    });
}

void BM_BareSendto(benchmark::State& state) {
    Receiver receiver;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    Legs legs;
    for (auto _ : state) {
        const auto start = realtime_ns();
        ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&receiver.address),
                 sizeof receiver.address);
        const auto stamp = receiver.receive_packet();
        legs.add(start, stamp, realtime_ns());
    }
    legs.report(state);
    ::close(fd);
}

// The least a send through another thread can take: the packet handed to a plain thread that
// waits on a condition variable (as an idle engine thread does) and sends it. One thread
// hand-over and no more, against which the live task's figures can be read.
void BM_BareSendtoFromWokenThread(benchmark::State& state) {
    Receiver receiver;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    std::mutex mutex;
    std::condition_variable wanted;
    int requested = 0;
    bool stop = false;
    std::thread sending([&] {
        int sent = 0;
        std::unique_lock lock(mutex);
        for (;;) {
            wanted.wait(lock, [&] { return stop || requested != sent; });
            if (stop) return;
            ++sent;
            lock.unlock();
            ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&receiver.address),
                     sizeof receiver.address);
            lock.lock();
        }
    });
    Legs legs;
    for (auto _ : state) {
        const auto start = realtime_ns();
        {
            std::lock_guard lock(mutex);
            ++requested;
        }
        wanted.notify_one();
        const auto stamp = receiver.receive_packet();
        legs.add(start, stamp, realtime_ns());
    }
    legs.report(state);
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wanted.notify_one();
    sending.join();
    ::close(fd);
}

BENCHMARK(BM_BareSendto)->UseRealTime();
BENCHMARK(BM_BareSendtoFromWokenThread)->UseRealTime();
BENCHMARK(BM_RegistryToWireThroughLiveTask)->UseRealTime();
BENCHMARK(BM_RegistryToWireFromEngineJob)->UseRealTime();
BENCHMARK(BM_EngineJobToWireThroughLiveTask)->UseRealTime();

}  // namespace

}  // namespace bench_control_bench
