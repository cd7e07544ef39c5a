// The desk application. Start-up grows here step by step: the log file and the crash record now;
// the single-instance hand-over, settings, menus and the windows follow.
#include <cstdio>

#include "core/log.hpp"
#include "log_file.hpp"
#include "panic_hook.hpp"

namespace {
constexpr const char* log_target = "Tolvane";
}

int main(int argc, char** argv) {
    // The file log first, so that everything after it (the crash record included) lands there.
    const auto file_log = tolvane::install_file_logging();
    tolvane::install_panic_hook();
    // The console only when there is no log file: the file's filter is fixed, the console's comes
    // from TOLVANE_LOG.
    if (!file_log) {
        for (const auto& problem : core::log::install_console_from_env()) {
            std::fprintf(stderr, "TOLVANE_LOG: %s\n", problem.c_str());
        }
    }
    const char* project = argc > 1 ? argv[1] : nullptr;
    TLOG_INFO(log_target, "starting", core::log::kv("project", project != nullptr ? project : "(none)"));
    TLOG_INFO(log_target, "no window shell in this build yet; exiting");
    core::log::flush_all();
    return 0;
}
