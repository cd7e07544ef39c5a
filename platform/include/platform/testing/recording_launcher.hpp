/*
 * Both calls append to one shared list and then answer from preset fields, which a test sets
 * beforehand; nothing is locked, so calls and reads from different threads must not overlap.
 */
#pragma once
// Test double of ProgramLauncher: records every start instead of running anything, and can be
// told to fail.
#include <optional>
#include <string>
#include <vector>

#include "platform/program_launcher.hpp"

namespace platform::testing {

class RecordingLauncher final : public ProgramLauncher {
public:
    struct Start {
        std::string program;
        std::vector<std::string> arguments;
        friend bool operator==(const Start&, const Start&) = default;
    };

    core::expected<void, std::error_code> start(const std::string& program,
                                                const std::vector<std::string>& arguments) override {
        // Recorded before the failure check, so a refused start still shows up in the list.
        starts.push_back({program, arguments});
        if (fail_with) return core::unexpected(*fail_with);
        return {};
    }

    core::expected<Finished, std::error_code> run_and_wait(const std::string& program,
                                                           const std::vector<std::string>& arguments) override {
        starts.push_back({program, arguments});
        if (fail_with) return core::unexpected(*fail_with);
        return finish_with;
    }

    // In call order; an entry does not tell which of the two calls made it.
    std::vector<Start> starts;
    // Stays in force for both calls until reset.
    std::optional<std::error_code> fail_with;
    // An exit_code of 1 here still comes back as a value, not as an error.
    Finished finish_with;  // what every run_and_wait reports
};

}  // namespace platform::testing
