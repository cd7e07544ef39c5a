#pragma once
// Fake consoles on the loopback interface and an engine to run the control tasks on. Fakes bind
// 127.0.0.1 (127.0.0.2 plays "another host") on ports the system chooses.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "engine/playback/control/environment.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/engine.hpp"
#include "support/recording_sink.hpp"

namespace control_test {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace ctl = tolvane::engine::playback::control;

// Waits for `done` to hold, polling; false after `limit`.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

inline sockaddr_in loopback(const char* ip, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

inline std::uint16_t bound_port(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

// A UDP device that records what it receives and can answer from its own port, another port or
// another host.
class FakeUdpDevice {
public:
    struct Datagram {
        Bytes bytes;
        std::uint16_t source_port;
        std::chrono::steady_clock::time_point at;
    };

    explicit FakeUdpDevice(const char* ip = "127.0.0.1") : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        const auto a = loopback(ip, 0);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        port_ = bound_port(fd_);
        thread_ = std::thread([this] { receive_loop(); });
    }
    ~FakeUdpDevice() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<Datagram> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::size_t count(const Bytes& bytes) {
        std::size_t n = 0;
        for (const auto& d : received()) n += d.bytes == bytes;
        return n;
    }
    // Sends `bytes` to the port that last sent something here, from this device's socket.
    void answer(const Bytes& bytes) { send_from(fd_, bytes); }
    // The same from a socket of its own, bound to `ip` on a port of its own.
    void answer_from(const char* ip, const Bytes& bytes) {
        const int other = ::socket(AF_INET, SOCK_DGRAM, 0);
        const auto a = loopback(ip, 0);
        ::bind(other, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        send_from(other, bytes);
        ::close(other);
    }

private:
    void send_from(int fd, const Bytes& bytes) {
        const auto to = loopback("127.0.0.1", last_source_port());
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    std::uint16_t last_source_port() {
        std::lock_guard lock(mutex_);
        return received_.empty() ? 0 : received_.back().source_port;
    }
    void receive_loop() {
        std::array<std::uint8_t, 65536> buffer{};
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const auto n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0) continue;
            std::lock_guard lock(mutex_);
            received_.push_back({Bytes(buffer.begin(), buffer.begin() + n), ntohs(from.sin_port),
                                 std::chrono::steady_clock::now()});
        }
    }
    int fd_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Datagram> received_;
    std::thread thread_;
};

// A TCP console: accepts connections one at a time and runs `serve` on each (with the connected
// descriptor); records when each connection was accepted and when it ended.
class FakeTcpConsole {
public:
    struct Connection {
        std::chrono::steady_clock::time_point accepted, ended;
        std::string received;
    };
    using Serve = std::function<void(int fd, std::string& received)>;

    explicit FakeTcpConsole(Serve serve) : serve_(std::move(serve)), fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        const auto a = loopback("127.0.0.1", 0);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        port_ = bound_port(fd_);
        thread_ = std::thread([this] { accept_loop(); });
    }
    ~FakeTcpConsole() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }
    std::vector<Connection> connections() {
        std::lock_guard lock(mutex_);
        return done_;
    }
    std::size_t accepted() const { return accepted_; }
    bool stopping() const { return stop_; }

    // Reads until the peer closes, recording everything.
    static void read_all(int fd, std::string& received) {
        char buffer[1024];
        for (;;) {
            const auto n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return;
            received.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Ends the connection with a reset instead of an orderly close: the desk's next read or
    // write on it fails.
    static void reset(int fd) {
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }

private:
    void accept_loop() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            ++accepted_;
            Connection c{std::chrono::steady_clock::now(), {}, {}};
            serve_(client, c.received);
            ::close(client);
            c.ended = std::chrono::steady_clock::now();
            std::lock_guard lock(mutex_);
            done_.push_back(std::move(c));
        }
    }
    Serve serve_;
    int fd_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> accepted_{0};
    std::mutex mutex_;
    std::vector<Connection> done_;
    std::thread thread_;
};

// A listener whose accept queue is full: a connection attempt to it hangs.
class HangingListener {
public:
    HangingListener() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        const auto a = loopback("127.0.0.1", 0);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        ::listen(fd_, 0);
        port_ = bound_port(fd_);
        const auto to = loopback("127.0.0.1", port_);
        for (int i = 0; i < 4; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            fillers_.push_back(c);
        }
        std::this_thread::sleep_for(50ms);
    }
    ~HangingListener() {
        for (const int c : fillers_) ::close(c);
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
    std::vector<int> fillers_;
};

// Host names for tests: scripted answers, everything else fails as unknown.
class FakeResolver final : public ctl::HostResolver {
public:
    void set(const std::string& host, std::vector<boost::asio::ip::address> addresses) {
        std::lock_guard lock(mutex_);
        hosts_[host] = std::move(addresses);
    }
    boost::asio::awaitable<::core::expected<std::vector<boost::asio::ip::address>, std::string>> resolve(
        std::string host) override {
        std::lock_guard lock(mutex_);
        const auto it = hosts_.find(host);
        if (it == hosts_.end()) co_return ::core::unexpected(std::string("Host not found (authoritative)"));
        co_return it->second;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<boost::asio::ip::address>> hosts_;
};

class RecordingMidi final : public ctl::MidiOutput {
public:
    bool send_midi_message(std::string_view device_id, std::span<const std::uint8_t> bytes) override {
        std::lock_guard lock(mutex_);
        sent_.push_back({std::string(device_id), Bytes(bytes.begin(), bytes.end())});
        return device_id == "midi-out";
    }
    std::vector<std::pair<std::string, Bytes>> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, Bytes>> sent_;
};

inline ctl::ControlSettings fast_settings() {
    return {.osc_keepalive_period = 200ms,
            .grandma2_connect_timeout = 1s,
            .grandma2_drain = 250ms,
            .sq_connect_timeout = 300ms,
            .sq_retry_pause = 300ms,
            .wing_tick_period = 200ms,
            .wing_silence = 500ms};
}

// The engine, a private registry and lock table, the fake resolver and a recording MIDI output.
// Members are destroyed in reverse order: the engine (and every task frame it still holds) goes
// before the registry that the tasks' exits touch.
struct Harness {
    test_support::RecordedLog log;
    ctl::ControlConnectionRegistry registry;
    ctl::DeviceCommandLocks locks;
    std::shared_ptr<FakeResolver> resolver = std::make_shared<FakeResolver>();
    RecordingMidi midi;
    runtime::EngineExecutor engine{3};
    std::shared_ptr<ctl::ControlEnvironment> env;

    explicit Harness(ctl::ControlSettings settings = fast_settings()) {
        env = std::make_shared<ctl::ControlEnvironment>();
        env->executor = engine.executor();
        env->resolver = resolver;
        env->midi = &midi;
        env->registry = &registry;
        env->locks = &locks;
        env->settings = settings;
    }
    ~Harness() { engine.shutdown(); }

    // Runs an engine coroutine to its end (on a strand of its own, as the desk runs each) and
    // returns its value.
    template <class T>
    T run(boost::asio::awaitable<T> work) {
        return runtime::spawn_on_strand(engine, std::move(work), boost::asio::use_future).get();
    }
    void run(boost::asio::awaitable<void> work) {
        runtime::spawn_on_strand(engine, std::move(work), boost::asio::use_future).get();
    }

    std::size_t logged(::core::log::Level level, const std::string& text) {
        std::size_t n = 0;
        for (const auto& line : log->lines()) n += line.level == level && line.text == text;
        return n;
    }
};

}  // namespace control_test
