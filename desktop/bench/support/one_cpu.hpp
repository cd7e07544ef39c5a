#pragma once
// Pins the whole process (and what it starts later) to the CPU it runs on now, so that a
// benchmark of work that would spread over threads (the analysis, ffmpeg beside it) measures one
// CPU's worth and a busy machine moves it less. Returns that CPU, or -1 if it could not be pinned.
#include <sched.h>

namespace bench_support {

inline int pin_to_one_cpu() {
    const int cpu = ::sched_getcpu();
    if (cpu < 0) return -1;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return ::sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
}

}  // namespace bench_support
