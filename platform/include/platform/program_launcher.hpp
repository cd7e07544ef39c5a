#pragma once
// Starting a helper program (the desktop's file manager opener, for example) with an argument
// vector and without a shell, so no text given to it can change what is run.
#include <string>
#include <system_error>
#include <vector>

#include "core/expected.hpp"

namespace platform {

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Starts `program` (looked up on PATH) with `arguments` (argv[1]...) and does not wait for it.
    virtual core::expected<void, std::error_code> start(const std::string& program,
                                                        const std::vector<std::string>& arguments) = 0;

    struct Finished {
        int exit_code = 0;         // 128 + signal number when a signal ended it
        std::string error_output;  // what it wrote to standard error
    };
    // Runs `program` with no input, its output discarded and its error output collected, and
    // waits for it to end. Blocking.
    virtual core::expected<Finished, std::error_code> run_and_wait(const std::string& program,
                                                                   const std::vector<std::string>& arguments) = 0;
};

// posix_spawnp at the nice value the desk started with; the child is reaped in the background so
// no zombie is left behind.
ProgramLauncher& system_launcher();

}  // namespace platform
