#pragma once
// Raising the calling thread to a real-time class, for the threads that keep sound flowing (the
// audio callbacks' threads, the feeders, the timecode clocks). Acts on the calling thread only.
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

}  // namespace platform
