// The OSC control input: one datagram from the socket to a PlaybackCommand on the main window's
// event channel, through the running input task (goal: median under 5 µs), beside a bare
// loopback send-to-receive of the same datagram in the same run. Medians are counters:
//   `in_socket_us`  from the kernel's stamp of the datagram's arrival in the input task's socket
//                   to the command's push onto the channel: the goal's figure;
//   `median_us`     from the sendto call to the bench thread holding the command (the sender's
//                   system call included), the figure first reported;
//   `wake_us`       from the arrival stamp to the command being built (the input thread's wake-up,
//                   receive and decoding);
//   `send_us`       the sendto call up to the arrival stamp.
#include <benchmark/benchmark.h>

#include <boost/asio/detached.hpp>

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "engine/osc/osc_packet.hpp"
#include "engine/osc_input/osc_input.hpp"
#include "runtime/engine.hpp"
#include "../../core/bench/percentiles.hpp"

namespace bench_osc_input_bench {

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

double median_us(const std::vector<double>& samples) { return tolvane::bench::percentile(samples, 50); }

std::int64_t realtime_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The descriptor of this process's UDP socket bound to `port`: the input task's, found from
// outside so that the task itself stays as it runs in the program.
int udp_socket_bound_to(std::uint16_t port) {
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return -1;
    int found = -1;
    while (const dirent* entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        int type = 0;
        socklen_t length = sizeof type;
        if (fd <= 2 || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM) continue;
        sockaddr_in local{};
        length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET &&
            ntohs(local.sin_port) == port) {
            found = fd;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

// The kernel's arrival stamp of the last datagram the socket's reader took (SIOCGSTAMPNS: the
// first call switches stamping on and has none to give).
std::int64_t last_arrival_ns(int fd) {
    timespec stamp{};
    if (fd < 0 || ::ioctl(fd, SIOCGSTAMPNS, &stamp) != 0) return 0;
    return std::int64_t{stamp.tv_sec} * 1'000'000'000 + stamp.tv_nsec;
}

// How the bench sees a command on the channel: the channel's own wake-up notes the instant and
// sets a flag that the bench thread spins on. (Spinning on the channel's lock instead holds that
// lock so often that the input task's push has to sleep on it; and the bench thread, sharing a
// core with the input thread, may see the flag only after that thread has gone back to sleep.)
struct SpinWake final : runtime::WakeTarget {
    std::atomic<bool> woken{false};
    std::int64_t woken_at = 0;  // realtime_ns() of the push, written before the flag
    void wake(std::uint64_t) override {
        woken_at = realtime_ns();
        woken.store(true, std::memory_order_release);
    }
};

void BM_OscDatagramToPlaybackCommand(benchmark::State& state) {
    runtime::EngineExecutor engine(1);
    runtime::CancellationToken token;
    auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    osc_input::OscInputTimings timings;
    timings.first_bind_wait = std::chrono::milliseconds(0);
    runtime::spawn_on_strand(engine, osc_input::osc_input_task(0, std::move(tx), token, timings),
                             boost::asio::detached);
    while (timings.bound_port->load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sockaddr_in to{};
    const int fd = loopback_socket(timings.bound_port->load(), to);
    const int input_fd = udp_socket_bound_to(timings.bound_port->load());
    (void)last_arrival_ns(input_fd);
    const auto datagram = *osc::osc_message_from_text("/go 12", false);
    std::vector<double> samples, in_socket, wake, send;
    auto spin = std::make_shared<SpinWake>();
    const runtime::Waker waker(spin, 1);
    for (auto _ : state) {
        spin->woken.store(false, std::memory_order_relaxed);
        if (rx.poll(waker)) state.SkipWithError("a command nobody sent");
        const auto start_real = realtime_ns();
        const auto start = Clock::now();
        ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        while (!spin->woken.load(std::memory_order_acquire)) {
        }
        const auto seen = Clock::now();
        const auto event = rx.try_recv();
        const auto seen_real = realtime_ns();
        samples.push_back(std::chrono::duration<double, std::micro>(seen - start).count());
        state.PauseTiming();
        if (const auto arrival = last_arrival_ns(input_fd); arrival > start_real) {
            in_socket.push_back(static_cast<double>(spin->woken_at - arrival) / 1000.0);
            send.push_back(static_cast<double>(arrival - start_real) / 1000.0);
            if (const auto* command = event ? std::get_if<PlaybackActionEvent>(&*event) : nullptr) {
                const auto built_real = seen_real - std::chrono::nanoseconds(seen - command->sent_at).count();
                wake.push_back(static_cast<double>(built_real - arrival) / 1000.0);
            }
        }
        state.ResumeTiming();
    }
    state.counters["median_us"] = median_us(samples);
    state.counters["in_socket_us"] = median_us(in_socket);
    state.counters["wake_us"] = median_us(wake);
    state.counters["send_us"] = median_us(send);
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

// The least any receiver that sleeps between datagrams can do: a plain thread waiting in
// epoll_wait, as an engine thread does, then taking the datagram with recvmsg. `in_socket_us` runs
// from the kernel's arrival stamp to that thread holding the datagram; `median_us` from the
// sendto call, as above.
void BM_BareLoopbackToWaitingThread(benchmark::State& state) {
    sockaddr_in any{};
    const int receiver = loopback_socket(0, any);
    ::bind(receiver, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    socklen_t length = sizeof any;
    ::getsockname(receiver, reinterpret_cast<sockaddr*>(&any), &length);
    const int on = 1;
    ::setsockopt(receiver, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    sockaddr_in to{};
    const int sender = loopback_socket(ntohs(any.sin_port), to);
    const int poller = ::epoll_create1(0);
    epoll_event interest{};
    interest.events = EPOLLIN;
    ::epoll_ctl(poller, EPOLL_CTL_ADD, receiver, &interest);

    std::atomic<bool> stop{false};
    std::atomic<int> held{0};
    std::int64_t arrival = 0, held_at = 0;  // written before `held` is raised
    std::thread waiting([&] {
        std::vector<std::uint8_t> buffer(65536);
        while (!stop.load()) {
            epoll_event ready{};
            if (::epoll_wait(poller, &ready, 1, 100) != 1) continue;
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
            iovec io{buffer.data(), buffer.size()};
            msghdr message{};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (::recvmsg(receiver, &message, MSG_DONTWAIT) < 0) continue;
            held_at = realtime_ns();
            arrival = 0;
            for (auto* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec t{};
                    std::memcpy(&t, CMSG_DATA(c), sizeof t);
                    arrival = std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
                }
            }
            held.fetch_add(1, std::memory_order_release);
        }
    });
    const auto datagram = *osc::osc_message_from_text("/go 12", false);
    std::vector<double> samples, in_socket;
    int expected = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        ::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        ++expected;
        while (held.load(std::memory_order_acquire) != expected) {
        }
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (arrival) in_socket.push_back(static_cast<double>(held_at - arrival) / 1000.0);
    }
    state.counters["median_us"] = median_us(samples);
    state.counters["in_socket_us"] = median_us(in_socket);
    stop.store(true);
    waiting.join();
    ::close(poller);
    ::close(sender);
    ::close(receiver);
}
BENCHMARK(BM_BareLoopbackToWaitingThread)->UseRealTime();

}  // namespace

}  // namespace bench_osc_input_bench
