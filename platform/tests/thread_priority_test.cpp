#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/realtime_priority.hpp"
#include "platform/testing/without_nice_capability.hpp"
#include "platform/thread_priority.hpp"

namespace {

constexpr int ioprio_who_process = 1;

// Nice 19 and not the idle policy: an idle-class thread gets almost no time on a machine whose
// cores other programs keep busy.
TEST(ThreadPriority, BackgroundModeIsNiceNineteenWithIdleIoOnlyOnTheCallingThread) {
    int policy = -1;
    int nice_value = 0;
    long io_priority = -1;
    bool entered = false;
    std::thread([&] {
        entered = static_cast<bool>(platform::system_thread_priority().enter_background_mode());
        policy = ::sched_getscheduler(0);
        nice_value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        io_priority = ::syscall(SYS_ioprio_get, ioprio_who_process, 0);
    }).join();
    ASSERT_TRUE(entered);
    EXPECT_EQ(policy, SCHED_OTHER);
    EXPECT_EQ(nice_value, 19);
    EXPECT_EQ(io_priority >> 13, 3) << "idle I/O class";
    EXPECT_NE(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), 19) << "the test's own thread is unchanged";
    EXPECT_NE(::syscall(SYS_ioprio_get, ioprio_who_process, 0) >> 13, 3) << "the test's own thread is unchanged";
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

namespace {

// The calling thread's scheduling as sched_getscheduler and sched_getparam give it.
struct Scheduling {
    int policy = -1;
    int priority = -1;
};

Scheduling own_scheduling() {
    sched_param param{};
    (void)::sched_getparam(0, &param);
    return {::sched_getscheduler(0), param.sched_priority};
}

// Sets a resource limit of the process (soft and hard) for the test's length.
class ResourceLimit {
public:
    ResourceLimit(int resource, rlim_t value) : resource_(resource) {
        ::getrlimit(resource_, &saved_);
        const rlimit limit{value, value};
        set_ = ::setrlimit(resource_, &limit) == 0;
    }
    ~ResourceLimit() { ::setrlimit(resource_, &saved_); }
    ResourceLimit(const ResourceLimit&) = delete;
    ResourceLimit& operator=(const ResourceLimit&) = delete;
    bool set() const { return set_; }

private:
    int resource_;
    rlimit saved_{};
    bool set_ = false;
};

int own_nice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

TEST(RealtimePriority, GrantedThreadRunsFifoAndForkedChildrenDoNot) {
    Scheduling got;
    core::expected<platform::RealtimeGrant, std::string> grant = core::unexpected(std::string("not run"));
    Scheduling too_high;
    std::thread([&] {
        grant = platform::enter_realtime_mode(7, "test");
        got = own_scheduling();
    }).join();
    if (!grant) GTEST_SKIP() << "this machine grants no real time: " << grant.error();
    EXPECT_EQ(grant->priority, 7);
    EXPECT_EQ(got.policy, SCHED_FIFO | SCHED_RESET_ON_FORK);
    EXPECT_EQ(got.priority, 7);
    EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER) << "the test's own thread is unchanged";

    std::thread([&] {
        (void)platform::enter_realtime_mode(1000, "test");
        too_high = own_scheduling();
    }).join();
    EXPECT_EQ(too_high.priority, sched_get_priority_max(SCHED_FIFO)) << "a priority past the range is cut to it";
}

// Without the privilege, as an ordinary user's desk: the RLIMIT_RTPRIO a user may be given caps
// the priority; without one, the thread stays as it was and the caller learns why.
TEST(RealtimePriority, WithoutThePrivilegeTheRtprioLimitCapsThePriority) {
    struct Case {
        rlim_t limit;
        bool granted;
        int priority;
        int policy;
    };
    std::string not_run;
    for (const Case c : {Case{0, false, 0, SCHED_OTHER}, Case{3, true, 3, SCHED_FIFO | SCHED_RESET_ON_FORK}}) {
        ResourceLimit limit(RLIMIT_RTPRIO, c.limit);
        if (!limit.set()) {
            // Raising the hard limit needs CAP_SYS_RESOURCE, which a container may withhold.
            not_run += " " + std::to_string(c.limit);
            continue;
        }
        bool dropped = false;
        core::expected<platform::RealtimeGrant, std::string> grant = core::unexpected(std::string("not run"));
        Scheduling got;
        std::thread([&] {
            dropped = platform::testing::drop_nice_capability();
            grant = platform::enter_realtime_mode(10, "test", false);
            got = own_scheduling();
        }).join();
        if (!dropped) GTEST_SKIP() << "cannot drop CAP_SYS_NICE from a thread here";
        SCOPED_TRACE("RLIMIT_RTPRIO " + std::to_string(c.limit));
        ASSERT_EQ(grant.has_value(), c.granted) << (grant ? "" : grant.error());
        if (grant) {
            EXPECT_EQ(grant->priority, c.priority);
            EXPECT_EQ(grant->by, "rtprio limit");
        } else {
            EXPECT_FALSE(grant.error().empty());
        }
        EXPECT_EQ(got.policy, c.policy);
        EXPECT_EQ(got.priority, c.priority);
    }
    if (!not_run.empty()) GTEST_SKIP() << "RLIMIT_RTPRIO cannot be set here to:" << not_run;
}

// With the privilege (root on the test machines) the thread gets what it asks; what it starts
// afterwards inherits it, and asking for less than it has changes nothing.
TEST(RaisedNice, GrantedAsAskedAndInheritedByWhatTheThreadStarts) {
    core::expected<platform::NiceGrant, std::string> grant = core::unexpected(std::string("not run"));
    core::expected<platform::NiceGrant, std::string> less = core::unexpected(std::string("not run"));
    int got = 0;
    int inherited = 0;
    std::thread([&] {
        grant = platform::raise_nice(-10);
        got = own_nice();
        std::thread([&] { inherited = own_nice(); }).join();
        less = platform::raise_nice(-4);
    }).join();
    ASSERT_TRUE(grant) << grant.error();
    EXPECT_EQ(grant->nice, -10);
    EXPECT_EQ(grant->by, "scheduler");
    EXPECT_EQ(got, -10);
    EXPECT_EQ(inherited, -10) << "a thread started afterwards inherits the raised value";
    ASSERT_TRUE(less);
    EXPECT_EQ(less->nice, -10);
    EXPECT_EQ(less->by, "already");
    EXPECT_EQ(own_nice(), platform::ordinary_nice()) << "the test's own thread is unchanged";
}

// Without the privilege, as an ordinary user's desk without rtkit: RLIMIT_NICE caps the value,
// and without one the thread stays as it was and the caller learns why.
TEST(RaisedNice, WithoutThePrivilegeTheNiceLimitCapsIt) {
    // No broker to fall back on, whatever this machine's system bus holds.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tolvane-no-bus", 1);
    struct Case {
        rlim_t limit;  // allows down to 20 - limit
        bool granted;
        int nice;
    };
    std::string not_run;
    for (const Case c : {Case{0, false, 0}, Case{25, true, -5}, Case{35, true, -10}}) {
        ResourceLimit limit(RLIMIT_NICE, c.limit);
        if (!limit.set()) {
            not_run += " " + std::to_string(c.limit);
            continue;
        }
        bool dropped = false;
        core::expected<platform::NiceGrant, std::string> grant = core::unexpected(std::string("not run"));
        int got = 99;
        std::thread([&] {
            dropped = platform::testing::drop_nice_capability();
            grant = platform::raise_nice(-10);
            got = own_nice();
        }).join();
        if (!dropped) GTEST_SKIP() << "cannot drop CAP_SYS_NICE from a thread here";
        SCOPED_TRACE("RLIMIT_NICE " + std::to_string(c.limit));
        ASSERT_EQ(grant.has_value(), c.granted) << (grant ? "" : grant.error());
        if (grant) {
            EXPECT_EQ(grant->nice, c.nice);
            EXPECT_EQ(grant->by, "nice limit");
        } else {
            EXPECT_FALSE(grant.error().empty());
        }
        EXPECT_EQ(got, c.nice);
    }
    if (!not_run.empty()) GTEST_SKIP() << "RLIMIT_NICE cannot be set here to:" << not_run;
}

}  // namespace
