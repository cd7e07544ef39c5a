#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "platform/thread_priority.hpp"

namespace {

constexpr int ioprio_who_process = 1;

TEST(ThreadPriority, BackgroundModeLowersOnlyTheCallingThread) {
    const int caller_policy = ::sched_getscheduler(0);
    int policy = -1;
    long io_priority = -1;
    bool entered = false;
    std::thread([&] {
        entered = static_cast<bool>(platform::system_thread_priority().enter_background_mode());
        policy = ::sched_getscheduler(0);
        io_priority = ::syscall(SYS_ioprio_get, ioprio_who_process, 0);
    }).join();
    ASSERT_TRUE(entered);
    EXPECT_EQ(policy, SCHED_IDLE);
    EXPECT_EQ(io_priority >> 13, 3) << "idle I/O class";
    EXPECT_EQ(::sched_getscheduler(0), caller_policy) << "the test's own thread is unchanged";
}

TEST(ThreadPriority, LowestPriorityIsNiceNineteenOnTheThread) {
    int nice_value = 0;
    bool lowered = false;
    std::thread([&] {
        lowered = static_cast<bool>(platform::system_thread_priority().set_lowest_priority());
        nice_value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    }).join();
    ASSERT_TRUE(lowered);
    EXPECT_EQ(nice_value, 19);
    EXPECT_NE(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), 19);
}

}  // namespace
