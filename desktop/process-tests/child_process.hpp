#pragma once
// Starting the real program and the helper commands (xdotool, pactl, parec) from a test and
// waiting for their end, shared by the process tests. Every wait has a deadline: a command that
// does not end in time is ended with its process group and said so on stderr.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace process_test_support {

// Polls `done` every 100 ms until it holds or `limit` has passed; its last answer.
template <class Done>
bool wait_until(Done done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// Points the desks this process starts at folders under `root`: their configuration, data and
// cache (`config`, `data`, `cache`), and their update check at a closed port, so that it fails at
// once; and keeps them single-instance, as a desk at a show is.
inline void point_desks_at(const std::filesystem::path& root) {
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("TOLVANE_SERVER_URL", "http://127.0.0.1:9", 1);
    ::unsetenv("TOLVANE_MULTI_INSTANCE");
}

// What /proc says of one process: its state letter ('Z' for a zombie), its parent, and its user
// plus system time in clock ticks.
struct ProcessStat {
    char state = '?';
    pid_t parent = 0;
    long long ticks = 0;
};

// Every process /proc lists, by pid.
inline std::map<pid_t, ProcessStat> process_table() {
    std::map<pid_t, ProcessStat> table;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        // After the command: state, ppid, then utime and stime as the 12th and 13th fields.
        std::istringstream fields(text.substr(close + 2));
        ProcessStat stat;
        fields >> stat.state >> stat.parent;
        std::string skip;
        for (int i = 0; i < 9; ++i) fields >> skip;
        long long utime = 0, stime = 0;
        fields >> utime >> stime;
        stat.ticks = utime + stime;
        table[static_cast<pid_t>(std::stol(name))] = stat;
    }
    return table;
}

// The child's pid, or 0 when it could not be started. With `output`, the child's standard output
// and error go to that file (made anew) instead of the test's.
inline pid_t spawn_program(const std::string& program, std::vector<std::string> arguments,
                           const std::filesystem::path& output = {}) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    }
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed != 0 ? 0 : pid;
}

// Exit code (128 + signal when killed), or -1 when it did not end within `limit`.
inline int wait_exit_code(pid_t pid, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// The programs a test started and has not yet seen end: `pids` is what its teardown ends.
struct StartedPrograms {
    std::vector<pid_t> pids;

    // spawn_program, the pid kept.
    pid_t start(const std::string& program, std::vector<std::string> arguments) {
        const pid_t pid = spawn_program(program, std::move(arguments));
        if (pid != 0) pids.push_back(pid);
        return pid;
    }
    // wait_exit_code, the program forgotten once it has ended.
    int wait_exit(pid_t pid, std::chrono::seconds limit) {
        const int code = wait_exit_code(pid, limit);
        if (code != -1) forget(pid);
        return code;
    }
    void forget(pid_t pid) { std::erase(pids, pid); }
};

// A shell command line whose standard output the test reads, in a process group of its own so
// that ending it ends what it started. The destructor ends and reaps what is still running.
class CommandPipe {
public:
    explicit CommandPipe(const std::string& command) : command_(command) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const char* argv[] = {"/bin/sh", "-c", command_.c_str(), nullptr};
        if (::posix_spawn(&pid_, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(ends[1]);
        fd_ = ends[0];
    }
    ~CommandPipe() {
        if (fd_ >= 0) ::close(fd_);
        end(SIGKILL);
    }
    CommandPipe(const CommandPipe&) = delete;
    CommandPipe& operator=(const CommandPipe&) = delete;

    bool started() const { return pid_ != 0; }

    // Reads into `out` until `size` bytes are there (0: until the end of the output) or `until`
    // has passed; whether it got them (or the end).
    bool read(std::string& out, std::size_t size, std::chrono::steady_clock::time_point until) {
        char buffer[65536];
        while (fd_ >= 0 && (size == 0 || out.size() < size)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) return false;
            const std::size_t want = size == 0 ? sizeof buffer : std::min(sizeof buffer, size - out.size());
            const ssize_t n = ::read(fd_, buffer, want);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return size == 0;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Sends `signal` to the command's process group and reaps the shell, killing the group when
    // it has not ended within `grace`.
    void end(int signal, std::chrono::milliseconds grace = std::chrono::milliseconds(0)) {
        if (pid_ == 0) return;
        ::kill(-pid_, signal);
        const auto until = std::chrono::steady_clock::now() + grace;
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                ::kill(-pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = 0;
    }

    // Reaps the command once its output has ended; false (and ended) when it has not exited
    // within `limit`.
    bool wait(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (pid_ != 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                end(SIGKILL);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = 0;
        return true;
    }

private:
    std::string command_;
    pid_t pid_ = 0;
    int fd_ = -1;
};

// The output of a shell command line (test-made arguments only), without its last line ends.
// A command still running after `limit` (an xdotool --sync that waits for a window that never
// comes, a pactl whose server hangs) is ended, and stderr says which it was.
inline std::string run(const std::string& command, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::string out;
    CommandPipe pipe(command);
    if (!pipe.started()) return out;
    const auto until = std::chrono::steady_clock::now() + limit;
    if (!pipe.read(out, 0, until) || !pipe.wait(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         until - std::chrono::steady_clock::now()))) {
        std::fprintf(stderr, "[ command ] ended after %lld ms without finishing: %s\n",
                     static_cast<long long>(limit.count()), command.c_str());
        pipe.end(SIGKILL);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace process_test_support
