#pragma once
// Takes CAP_SYS_NICE out of the calling thread's effective set (capabilities are per thread), so
// that a root test sees what an ordinary user's desk sees. False where the kernel refuses.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::testing {

inline bool drop_nice_capability() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace platform::testing
