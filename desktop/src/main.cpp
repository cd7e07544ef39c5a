// The desk application. Start-up grows here step by step: console logging now; file logging,
// the single-instance hand-over, settings, menus and the windows follow.
#include <cstdio>

#include "core/log.hpp"

namespace {
constexpr const char* log_target = "Tolvane";
}

int main(int argc, char** argv) {
    for (const auto& problem : core::log::install_console_from_env()) {
        std::fprintf(stderr, "TOLVANE_LOG: %s\n", problem.c_str());
    }
    const char* project = argc > 1 ? argv[1] : nullptr;
    TLOG_INFO(log_target, "starting", core::log::kv("project", project != nullptr ? project : "(none)"));
    TLOG_INFO(log_target, "no window shell in this build yet; exiting");
    core::log::flush_all();
    return 0;
}
