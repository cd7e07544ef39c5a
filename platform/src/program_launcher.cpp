#include "platform/program_launcher.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

namespace {

class SpawnLauncher final : public ProgramLauncher {
public:
    core::expected<void, std::error_code> start(const std::string& program,
                                                const std::vector<std::string>& arguments) override {
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 2);
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
        if (error != 0) return core::unexpected(std::error_code(error, std::generic_category()));
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return {};
    }
};

}  // namespace

ProgramLauncher& system_launcher() {
    static SpawnLauncher launcher;
    return launcher;
}

}  // namespace platform
