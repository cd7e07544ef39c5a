// What our OSC writer sends, as liblo's oscdump (a reader nobody here wrote) decodes it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/osc/osc_packet.hpp"

// POSIX leaves this declaration to the program; the child is started with the test's own
// environment.
extern char** environ;

namespace tolvane::engine::osc {
namespace {

// oscdump on a port the system picks, its output read through a pipe.
class OscDump {
public:
    // On failure the members keep values that started() rejects: a failed pipe leaves out_ at -1,
    // a failed spawn sets pid_ to 0. The parent closes its copy of the write end after spawning,
    // as read() could otherwise never report the end of output once the child exits.
    OscDump() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // argv takes pointers to mutable char, hence arrays instead of literals. Without -L the
        // output into a pipe could sit in the child's buffer until lines() gives up.
        char program[] = "oscdump", line_buffered[] = "-L", any_port[] = "0";
        char* argv[] = {program, line_buffered, any_port, nullptr};
        if (posix_spawnp(&pid_, "oscdump", &actions, nullptr, argv, environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~OscDump() {
        // The check matters because kill() with pid 0 would signal the test's whole process group.
        // Waiting afterwards reaps the child.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    // The UDP port of its socket, from /proc (0 until it has one).
    std::uint16_t port() const {
        // Finds the socket's inode among the child's descriptors, then looks it up in the kernel's
        // UDP table. A link that can't be read is skipped, since descriptors may close while being
        // listed.
        std::string inode;
        for (const auto& fd : std::filesystem::directory_iterator(fmt("/proc/{}/fd"))) {
            std::error_code error;
            const auto target = std::filesystem::read_symlink(fd.path(), error).string();
            // Cuts the 8 characters of "socket:[" and the closing bracket: "socket:[12345]" has
            // 14, so 5 remain, "12345".
            if (!error && target.starts_with("socket:[")) inode = target.substr(8, target.size() - 9);
        }
        if (inode.empty()) return 0;
        std::ifstream udp("/proc/net/udp");
        std::string line;
        // Skips the column headings.
        std::getline(udp, line);
        while (std::getline(udp, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmit, uid, timeout, node;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmit >> uid >> timeout >> node;
            // The local address is hexadecimal, as in 0100007F:1F90, where 1F90 is port 8080.
            if (node == inode) return static_cast<std::uint16_t>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16));
        }
        return 0;
    }
    // Output lines without their time stamp, until `count` or 5 s.
    std::vector<std::string> lines(std::size_t count) {
        // Results pile up in done_ across calls, so count is a total since the start, and fewer
        // lines come back on timeout or end of output.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (done_.size() < count && std::chrono::steady_clock::now() < until) {
            pollfd p{out_, POLLIN, 0};
            // The short wait lets the loop look at its deadline even when nothing arrives.
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[512];
            const auto n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) break;
            partial_.append(buffer, static_cast<std::size_t>(n));
            // One read may hold several lines or end inside one; the unfinished tail stays in
            // partial_ for the next read.
            for (auto end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n')) {
                const auto line = partial_.substr(0, end);
                partial_.erase(0, end + 1);
                const auto space = line.find(' ');
                done_.push_back(space == std::string::npos ? line : line.substr(space + 1));
            }
        }
        return done_;
    }
    bool started() const { return pid_ > 0 && out_ >= 0; }

private:
    std::string fmt(const char* pattern) const {
        std::string s(pattern);
        // The pattern must contain "{}", or replace() throws. With pid 4321 it yields
        // /proc/4321/fd.
        return s.replace(s.find("{}"), 2, std::to_string(pid_));
    }
    pid_t pid_ = 0;
    // Starts at -1 because 0 is a valid descriptor.
    int out_ = -1;
    std::string partial_;
    std::vector<std::string> done_;
};

TEST(OscWriter, LibloReadsWhatWeWrite) {
    if (std::system("command -v oscdump > /dev/null 2>&1") != 0) GTEST_SKIP() << "liblo-tools (oscdump) not installed";
    OscDump dump;
    ASSERT_TRUE(dump.started());
    std::uint16_t port = 0;
    // The child opens its socket some time after the spawn, so its port is polled for about 5 s.
    for (int i = 0; i < 500 && port == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        port = dump.port();
    }
    ASSERT_NE(port, 0);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // One packet for each argument form: integer, float, string and booleans, then a command whose
    // "go 1" must stay one string under /cmd.
    const std::vector<Packet> packets{*osc_message_from_text("/go 5", false), *osc_message_from_text("/fader -10.5", false),
                                      *osc_message_from_text("/name hello", false),
                                      *osc_message_from_text("/flags true false", true), osc_cmd_message("go 1")};
    for (const auto& p : packets) {
        ::sendto(fd, p.data(), p.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // keep their order
    }
    ::close(fd);
    // The type tags are checked along with the values: 5 must travel as i, -10.5 as f. UDP resends
    // nothing, so a lost packet shows up as a shorter list after the timeout.
    EXPECT_EQ(dump.lines(5), (std::vector<std::string>{"/go i 5", "/fader f -10.500000", "/name s \"hello\"",
                                                       "/flags TF #T #F", "/cmd s \"go 1\""}));
}

}  // namespace
}  // namespace tolvane::engine::osc
