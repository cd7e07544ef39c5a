#pragma once
// Raising the calling thread to a real-time class, for the threads that keep sound flowing (the
// audio callbacks' threads, the feeders, the timecode clocks), or to a raised nice value, for the
// user interface and for those threads where real time is refused. Acts on the calling thread only.
//
// Linux grants it in one of three ways, tried in this order:
//   1. sched_setscheduler with the privilege (root, CAP_SYS_NICE);
//   2. within RLIMIT_RTPRIO, which a user may be given (limits.conf, systemd): the priority is cut
//      to the limit;
//   3. rtkit, the desktop's broker on the system bus (only where `allow_rtkit`): rtkit insists on a
//      bound RLIMIT_RTTIME for the process, past which the kernel signals a thread that runs
//      without ever sleeping, so it suits threads whose every wake is short.
// The policy is SCHED_FIFO with SCHED_RESET_ON_FORK, so that a program the desk starts never
// inherits it. When nothing grants it, the thread keeps its normal priority; the first refusal is
// logged once per process.
#include <string>
#include <string_view>

#include "core/expected.hpp"

namespace platform {

struct RealtimeGrant {
    int priority = 0;     // what the thread got, at most what was asked
    std::string_view by;  // "scheduler", "rtprio limit" or "rtkit"
};

// Every refusal's reason is in the error; `thread_role` names the thread in the one log line.
core::expected<RealtimeGrant, std::string> enter_realtime_mode(int priority, std::string_view thread_role,
                                                               bool allow_rtkit = true);

// Real-time priorities of the desk's threads: an audio callback outranks the feeder that fills its
// rings, since a late callback is a gap at once while a feeder has its ring's length to catch up.
inline constexpr int audio_callback_priority = 10;
inline constexpr int audio_feeder_priority = 8;

// A raised nice value: more of the processor than ordinary programs get, without a real-time class,
// for the calling thread and whatever it starts afterwards (threads and processes inherit it).
// Granted in the same order: setpriority with the privilege; within RLIMIT_NICE (its soft limit
// raised to the hard one first), the value cut to what it allows; rtkit's MakeThreadHighPriority,
// cut to its MinNiceLevel. A thread already at `nice` or above is left as it is.
struct NiceGrant {
    int nice = 0;         // what the thread got, at most as high as asked
    std::string_view by;  // "scheduler", "nice limit", "rtkit" or "already"
};
core::expected<NiceGrant, std::string> raise_nice(int nice);

// The nice value the process started with, which a program the desk starts gets back (see
// ProgramLauncher): it must not inherit the interface's raised priority.
int ordinary_nice();

// Nice values of the desk's threads: the user interface thread, and the web processes it starts,
// above every ordinary program, so that a busy machine still paints what the operator does within
// a frame or two; an audio thread that was refused real time a step above the interface.
inline constexpr int interface_nice = -10;
inline constexpr int audio_nice = -11;

}  // namespace platform
