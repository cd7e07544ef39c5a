#pragma once
// Lowering the calling thread's priority so that background work (file analysis, export, bounce)
// gives way to playback and the user interface. Both steps act on the calling thread only.
//
// Linux: the background mode is nice 19 on the thread's id plus the idle I/O class (ioprio_set);
// the lower priority is nice 19 alone. Lowering needs no privilege.
#include <system_error>

#include "core/expected.hpp"

namespace platform {

class ThreadPriority {
public:
    virtual ~ThreadPriority() = default;
    // The strongest background setting: the least CPU time of any ordinary thread, and disk access
    // only when nothing else wants it.
    virtual core::expected<void, std::error_code> enter_background_mode() = 0;
    // The fallback: the lowest ordinary priority.
    virtual core::expected<void, std::error_code> set_lowest_priority() = 0;
};

ThreadPriority& system_thread_priority();

}  // namespace platform
