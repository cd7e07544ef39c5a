#include "platform/thread_priority.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// From linux/ioprio.h, which glibc does not wrap.
constexpr int ioprio_who_process = 1;
constexpr int ioprio_class_shift = 13;
constexpr int ioprio_class_idle = 3;

std::error_code last_error() { return {errno, std::generic_category()}; }

class LinuxThreadPriority final : public ThreadPriority {
public:
    core::expected<void, std::error_code> enter_background_mode() override {
        // Nice 19 rather than SCHED_IDLE: an idle-class thread gets almost no time on a core that
        // anything else wants (a weight of 3), so on a machine kept busy by other programs an analysis
        // did not end for minutes, and a cue whose audio is still being analysed cannot be played. At nice 19 the thread still gives way to
        // every ordinary thread (a weight of 15 against 1,024) but always moves on.
        if (auto lowered = set_lowest_priority(); !lowered) return lowered;
        // Who 0 with IOPRIO_WHO_PROCESS is the calling thread: I/O priorities are per thread.
        if (::syscall(SYS_ioprio_set, ioprio_who_process, 0, ioprio_class_idle << ioprio_class_shift) != 0) {
            return core::unexpected(last_error());
        }
        return {};
    }

    core::expected<void, std::error_code> set_lowest_priority() override {
        // On Linux the nice value belongs to the thread when given its id.
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19) != 0) return core::unexpected(last_error());
        return {};
    }
};

}  // namespace

ThreadPriority& system_thread_priority() {
    static LinuxThreadPriority priority;
    return priority;
}

}  // namespace platform
