#pragma once
// One xdotool process kept running for a whole benchmark, its commands written to its standard
// input one line at a time (`xdotool -` runs each line as it arrives). Timing an input from the
// moment its line is written leaves out xdotool's own start, which a fresh process per event
// would add to every figure (several ms, far more on a loaded machine). The events are real X
// input (XTEST), as a keyboard or a mouse gives them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace bench_support {

// Milliseconds of the system clock, the clock a page's `performance.timeOrigin + performance.now()`
// counts in.
inline double wall_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class XdotoolSession {
public:
    XdotoolSession() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
        const char* argv[] = {"xdotool", "-", nullptr};
        if (::posix_spawnp(&pid_, "xdotool", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        if (pid_ == 0) {
            ::close(ends[1]);
            return;
        }
        fd_ = ends[1];
    }
    ~XdotoolSession() {
        if (fd_ >= 0) ::close(fd_);
        if (pid_ == 0) return;
        // The end of its input ends it; a command still waiting (a --sync move) is cut short.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    XdotoolSession(const XdotoolSession&) = delete;
    XdotoolSession& operator=(const XdotoolSession&) = delete;

    bool started() const { return fd_ >= 0; }

    // Writes one command line ("key Down", "click 1"); the system clock just before the write
    // (wall_ms), or a negative value when xdotool is gone.
    double send(const std::string& command) {
        const std::string line = command + "\n";
        const double at = wall_ms();
        std::size_t done = 0;
        while (fd_ >= 0 && done < line.size()) {
            const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;
            done += static_cast<std::size_t>(n);
        }
        return fd_ >= 0 ? at : -1;
    }

private:
    pid_t pid_ = 0;
    int fd_ = -1;
};

}  // namespace bench_support
