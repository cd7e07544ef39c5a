#pragma once
// One test run again in a network namespace of its own where only the loopback exists: nothing
// the test or the programs it starts send leaves that namespace, and its fixed ports are its own.
//
// With `routed_into_loopback`, the namespace's default routes lead into the loopback too, so a
// datagram or connection towards any other address (a broadcast, a console, a name server) is not
// refused but passes the loopback, where a `LoopbackCapture` sees it.
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace test_support {

// The kind of private network this process runs in: TOLVANE_PRIVATE_NETWORK is "1" in one with
// only the loopback, "routed" in one whose default routes lead into the loopback.
inline bool in_private_network(bool routed_into_loopback = false) {
    const char* value = std::getenv("TOLVANE_PRIVATE_NETWORK");
    return value != nullptr && std::string_view(value) == (routed_into_loopback ? "routed" : "1");
}

// Inside a private network of either kind.
inline bool in_any_private_network() { return in_private_network(false) || in_private_network(true); }

// Runs `exe` with `arguments` in a child inside a new network namespace with the loopback up, and
// waits for it. Exit 77: no namespace could be made.
inline int run_program_in_private_network(const std::string& exe, const std::vector<std::string>& arguments,
                                          bool routed_into_loopback = false) {
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The kind is told to the child, replacing what this process was told: a routed namespace
    // made inside a plain one is a different network.
    static char plain_variable[] = "TOLVANE_PRIVATE_NETWORK=1";
    static char routed_variable[] = "TOLVANE_PRIVATE_NETWORK=routed";
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
        if (!std::string_view(*e).starts_with("TOLVANE_PRIVATE_NETWORK=")) envp.push_back(*e);
    envp.push_back(routed_into_loopback ? routed_variable : plain_variable);
    envp.push_back(nullptr);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    rtentry v4{};
    v4.rt_flags = RTF_UP;
    char lo_name[] = "lo";
    v4.rt_dev = lo_name;
    for (auto* a : {&v4.rt_dst, &v4.rt_genmask, &v4.rt_gateway}) a->sa_family = AF_INET;
    in6_rtmsg v6{};
    v6.rtmsg_flags = RTF_UP;
    v6.rtmsg_metric = 1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls between fork and exec.
        if (::unshare(CLONE_NEWNET) != 0) ::_exit(77);
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &lo) != 0) ::_exit(77);
        lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
        if (::ioctl(fd, SIOCSIFFLAGS, &lo) != 0) ::_exit(77);
        if (routed_into_loopback) {
            if (::ioctl(fd, SIOCADDRT, &v4) != 0) ::_exit(77);
            // IPv6 too where the kernel has it; without its route an IPv6 send fails at once.
            const int fd6 = ::socket(AF_INET6, SOCK_DGRAM, 0);
            if (fd6 >= 0 && ::ioctl(fd, SIOCGIFINDEX, &lo) == 0) {
                v6.rtmsg_ifindex = lo.ifr_ifindex;
                (void)::ioctl(fd6, SIOCADDRT, &v6);
            }
        }
        ::close(fd);
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs `test_name` of this program again in a child inside a new network namespace.
inline int rerun_in_private_network(const std::string& test_name, bool routed_into_loopback = false) {
    return run_program_in_private_network(std::filesystem::read_symlink("/proc/self/exe").string(),
                                          {"--gtest_filter=" + test_name}, routed_into_loopback);
}

// For the start of a test that must run in a private network: true inside one of the asked kind
// (go on); otherwise runs the current test in a new one, reports its outcome (a skip when no
// namespace can be made) and gives false (the caller returns).
inline bool run_in_private_network(bool routed_into_loopback = false) {
    if (in_private_network(routed_into_loopback)) return true;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const int status = rerun_in_private_network(std::string(test->test_suite_name()) + "." + test->name(), routed_into_loopback);
    if (status == 77) {
        [] { GTEST_SKIP() << "no network namespace can be made here (needs root)"; }();
        return false;
    }
    EXPECT_EQ(status, 0) << "the run in the private network failed (its output is above)";
    return false;
}

// Every IP packet sent through the loopback from its opening on (the namespace's own traffic),
// of which it keeps those addressed outside 127.0.0.0/8 and ::1, as "udp 255.255.255.255:27412".
class LoopbackCapture {
public:
    LoopbackCapture() : fd_(::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL))) {
        sockaddr_ll at{};
        at.sll_family = AF_PACKET;
        at.sll_protocol = htons(ETH_P_ALL);
        at.sll_ifindex = static_cast<int>(::if_nametoindex("lo"));
        // Room for a start-up's burst of loopback traffic between two reads.
        const int queue = 16 << 20;
        if (fd_ >= 0) (void)::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &queue, sizeof queue);
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~LoopbackCapture() {
        if (fd_ >= 0) ::close(fd_);
    }
    LoopbackCapture(const LoopbackCapture&) = delete;
    LoopbackCapture& operator=(const LoopbackCapture&) = delete;

    bool open() const { return fd_ >= 0; }

    // Reads until `deadline`, or until `enough` says the packets seen so far are enough.
    template <typename Enough>
    const std::set<std::string>& watch_until(std::chrono::steady_clock::time_point deadline, Enough enough) {
        std::uint8_t frame[65536];
        while (!enough(seen_)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) != 1) continue;
            sockaddr_ll from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(fd_, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // The loopback hands each packet over twice, sent and received: keep one.
            if (n > 0 && from.sll_pkttype == PACKET_OUTGOING) note(frame, static_cast<std::size_t>(n));
        }
        return seen_;
    }
    const std::set<std::string>& watch_for(std::chrono::milliseconds span) {
        return watch_until(std::chrono::steady_clock::now() + span, [](const auto&) { return false; });
    }

private:
    void note(const std::uint8_t* frame, std::size_t n) {
        constexpr std::size_t link = 14;  // the loopback's empty Ethernet header
        if (n < link + 20) return;
        const std::uint8_t* ip = frame + link;
        char text[INET6_ADDRSTRLEN] = {};
        std::uint8_t protocol = 0;
        const std::uint8_t* payload = nullptr;
        if ((ip[0] >> 4) == 4) {
            if (ip[16] == 127) return;
            ::inet_ntop(AF_INET, ip + 16, text, sizeof text);
            protocol = ip[9];
            payload = ip + (ip[0] & 0x0f) * 4;
        } else if ((ip[0] >> 4) == 6 && n >= link + 40) {
            in6_addr to{};
            std::memcpy(&to, ip + 24, sizeof to);
            if (IN6_IS_ADDR_LOOPBACK(&to)) return;
            ::inet_ntop(AF_INET6, &to, text, sizeof text);
            protocol = ip[6];
            payload = ip + 40;
        } else {
            return;
        }
        const bool ports = protocol == IPPROTO_UDP || protocol == IPPROTO_TCP;
        std::string entry = protocol == IPPROTO_UDP ? "udp " : protocol == IPPROTO_TCP ? "tcp " : "ip " + std::to_string(protocol) + " ";
        entry += text;
        if (ports && payload + 4 <= frame + n) entry += ":" + std::to_string(payload[2] << 8 | payload[3]);
        seen_.insert(std::move(entry));
    }

    int fd_ = -1;
    std::set<std::string> seen_;
};

}  // namespace test_support
