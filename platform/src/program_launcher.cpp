/*
 * Starts other programs with posix_spawnp, either leaving them to run or waiting for them while
 * collecting what they write to standard error. Both ways hand a null-terminated argv to one
 * helper, which spawns from a thread set to ordinary_nice(), so a raised caller does not pass its
 * priority on. The child is reaped with waitpid in both cases: by a detached thread when nobody
 * waits, by the caller otherwise.
 */
#include "platform/program_launcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/realtime_priority.hpp"

extern char** environ;

namespace platform {

namespace {

// posix_spawnp from a short thread of its own at the nice value the desk started with: a child
// takes the nice value of the thread that starts it, and a program the desk starts (a file
// manager, a desktop tool) must not inherit the interface's raised priority. A thread may always
// lower its own priority.
int spawn_at_ordinary_priority(pid_t& pid, const std::string& program, const posix_spawn_file_actions_t* actions,
                               char* const* argv) {
    int error = 0;
    // join() makes this synchronous: the lambda writes pid and error by reference, so they may be
    // read only once the thread has ended.
    std::thread([&] {
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), ordinary_nice());
        error = ::posix_spawnp(&pid, program.c_str(), actions, nullptr, argv, environ);
    }).join();
    return error;
}

class SpawnLauncher final : public ProgramLauncher {
public:
    core::expected<void, std::error_code> start(const std::string& program,
                                                const std::vector<std::string>& arguments) override {
        // argv borrows the caller's strings, which is enough because the spawn is over before this
        // method returns.
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 2);
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int error = spawn_at_ordinary_priority(pid, program, nullptr, argv.data());
        if (error != 0) return core::unexpected(std::error_code(error, std::generic_category()));
        // Without a waitpid the finished child would stay a zombie. pid is copied because this
        // thread outlives the method.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return {};
    }

    core::expected<Finished, std::error_code> run_and_wait(const std::string& program,
                                                           const std::vector<std::string>& arguments) override {
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return core::unexpected(std::error_code(errno, std::generic_category()));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int error = spawn_at_ordinary_priority(pid, program, &actions, argv.data());
        // The parent has to drop its own write end before reading, or read() would never report
        // end of file.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_fds[1]);
        if (error != 0) {
            ::close(pipe_fds[0]);
            return core::unexpected(std::error_code(error, std::generic_category()));
        }
        Finished finished;
        char buffer[4096];
        for (;;) {
            // Reading to the end comes before waitpid: a child that fills the pipe blocks until
            // someone reads, and would never exit.
            const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            finished.error_output.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(pipe_fds[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return core::unexpected(std::error_code(errno, std::generic_category()));
        }
        // A normal exit(3) gives 3; a child killed by signal 9 gives 128 + 9 = 137, as shells
        // report it.
        finished.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return finished;
    }
};

}  // namespace

ProgramLauncher& system_launcher() {
    static SpawnLauncher launcher;
    return launcher;
}

}  // namespace platform
