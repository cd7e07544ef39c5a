#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "cdp/browser.hpp"

namespace cdp {

// The browser's processes (one process group) and its folders. Going, it kills
// the group, reaps the browser and removes its working folder (with the profile
// unless the caller gave one).
struct Browser::Process {
    pid_t pid = 0;
    std::filesystem::path work;     // temporary: the log, and the profile when none was given
    std::filesystem::path profile;  // --user-data-dir
    std::filesystem::path log;

    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();
};

}  // namespace cdp
