// A raised nice value asked of rtkit, as an ordinary user's desk gets it: the calling thread without
// CAP_SYS_NICE or an RLIMIT_NICE, and a fake broker on the private bus that dbus-run-session gives
// this program, standing in for the system bus. The broker is asked for the calling thread by its
// id, at the value asked or cut to its MinNiceLevel, and the thread holds what was granted.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/realtime_priority.hpp"
#include "platform/testing/without_nice_capability.hpp"
#include "support/fake_bus_service.hpp"

namespace {

constexpr const char* introspection =
    "<node><interface name='org.freedesktop.RealtimeKit1'>"
    "<method name='MakeThreadHighPriority'><arg type='t' direction='in'/><arg type='i' direction='in'/></method>"
    "<property name='MinNiceLevel' type='i' access='read'/>"
    "</interface></node>";

// rtkit's MakeThreadHighPriority, done by this thread, which keeps the privilege; each call recorded
// as "thread id:nice".
class FakeRtkit {
public:
    explicit FakeRtkit(int min_nice)
        : min_nice_(min_nice),
          service_("org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1", introspection,
                   [this](const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
                       on_call(method, parameters, invocation);
                   }) {}
    bool ready() const { return service_.ready(); }
    void set_min_nice(int nice) { min_nice_ = nice; }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void on_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
        // Properties.Get reaches the handler too, the fake giving no property getter.
        if (std::string_view(method) == "Get") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_int32(min_nice_)));
            return;
        }
        guint64 thread = 0;
        gint32 nice = 0;
        g_variant_get(parameters, "(ti)", &thread, &nice);
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::to_string(thread) + ":" + std::to_string(nice));
        }
        if (nice < min_nice_ || ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice) != 0) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied", "refused");
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    std::atomic<int> min_nice_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
    test_support::FakeBusService service_;
};

TEST(RtkitNice, TheBrokerRaisesTheCallingThreadWithinItsLeast) {
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(session, nullptr) << "run under dbus-run-session";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", session, 1);
    const rlimit none{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_NICE, &none), 0) << "no RLIMIT_NICE to grant it";
    FakeRtkit rtkit(-15);
    ASSERT_TRUE(rtkit.ready());

    struct Case {
        int min_nice;
        int nice;  // what the thread gets when asking for -10
    };
    std::vector<std::string> expected_calls;
    for (const Case c : {Case{-15, -10}, Case{-5, -5}}) {
        SCOPED_TRACE("MinNiceLevel " + std::to_string(c.min_nice));
        rtkit.set_min_nice(c.min_nice);
        bool dropped = false;
        core::expected<platform::NiceGrant, std::string> grant = core::unexpected(std::string("not run"));
        int got = 99;
        pid_t tid = 0;
        std::thread([&] {
            tid = ::gettid();
            dropped = platform::testing::drop_nice_capability();
            grant = platform::raise_nice(-10);
            got = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        }).join();
        ASSERT_TRUE(dropped) << "cannot drop CAP_SYS_NICE from a thread here";
        ASSERT_TRUE(grant) << grant.error();
        EXPECT_EQ(grant->by, "rtkit");
        EXPECT_EQ(grant->nice, c.nice);
        EXPECT_EQ(got, c.nice);
        expected_calls.push_back(std::to_string(tid) + ":" + std::to_string(c.nice));
    }
    EXPECT_EQ(rtkit.calls(), expected_calls);
}

}  // namespace
