#pragma once
// For the tests that must run on two processors, as the smallest machine the desk runs on does.
// Header only; Linux.
#include <sched.h>

namespace core::testing {

// Keeps the calling thread, and whatever it starts afterwards, on the last two processors it may
// use; whether it could.
inline bool pin_to_two_processors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    cpu_set_t two;
    CPU_ZERO(&two);
    int picked = 0;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && picked < 2; --cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        CPU_SET(cpu, &two);
        ++picked;
    }
    return picked == 2 && ::sched_setaffinity(0, sizeof two, &two) == 0;
}

}  // namespace core::testing
