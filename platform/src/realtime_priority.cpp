/*
 * Raises the calling thread's scheduling, either to real-time FIFO or to a lower nice value. Both
 * entry points climb the same ladder: ask the kernel directly, then retry within the process's
 * resource limit after lifting its soft part, then ask rtkit over the system bus, and return what
 * was granted together with the step that granted it. The nice value seen at the first raise is
 * kept for the whole process, so ordinary_nice() can later give it to threads that start other
 * programs.
 */
#include "platform/realtime_priority.hpp"

#include <gio/gio.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "core/log.hpp"

namespace platform {
namespace {

constexpr std::string_view realtime_priority_log_target = "Tolvane::platform::realtime";
// rtkit answers at once or not at all; a missing broker must not hold a stream's start for long.
constexpr int rtkit_timeout_ms = 1000;

// Pid 0 means the calling thread. SCHED_RESET_ON_FORK keeps threads and processes created by it
// from inheriting the real-time policy.
bool set_fifo(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    return ::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

// A limit of the process's, its soft limit raised to the hard one first (which needs no
// privilege); none when it cannot be read.
rlim_t soft_limit_raised(int resource) {
    // With a soft limit of 0 and a hard limit of 20 this returns 20, and the raised soft limit
    // stays in force for the process. If raising fails, the old soft limit is returned.
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        const rlimit raised{limit.rlim_max, limit.rlim_max};
        if (::setrlimit(resource, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur;
}

// The highest priority RLIMIT_RTPRIO lets this process take; 0 when it allows none.
int rtprio_limit() {
    const rlim_t limit = soft_limit_raised(RLIMIT_RTPRIO);
    // RLIM_INFINITY is tested apart because it does not fit an int; it stands for the top FIFO
    // priority.
    return limit == RLIM_INFINITY ? sched_get_priority_max(SCHED_FIFO) : static_cast<int>(limit);
}

int own_nice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

bool set_nice(int nice) { return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice) == 0; }

// The lowest nice value RLIMIT_NICE lets this process take: a limit of n allows down to 20 - n.
int nice_floor() {
    const rlim_t limit = soft_limit_raised(RLIMIT_NICE);
    // A limit of 30 gives 20 - 30 = -10, and 0 gives 20, which no thread can be above. Capping at
    // 40 keeps the result from falling below -20.
    return limit == RLIM_INFINITY ? -20 : 20 - static_cast<int>(std::min<rlim_t>(limit, 40));
}

// Lies outside the valid range of -20 to 19, so it cannot be mistaken for a recorded value.
constexpr int nice_unknown = std::numeric_limits<int>::min();

std::atomic<int>& nice_at_first_raise() {
    static std::atomic<int> nice{nice_unknown};
    return nice;
}

// Takes ownership of the error and frees it; null is accepted.
std::string take_message(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

// One object serves one request: connect() stores a bus reference in bus_ and the destructor drops
// it, so a second connect() on the same object would leak the first. Only missing() is shared
// between objects and threads.
class Rtkit {
public:
    // Once the bus or the broker proved missing, later threads do not ask again.
    static std::atomic<bool>& missing() {
        static std::atomic<bool> flag{false};
        return flag;
    }

    core::expected<int, std::string> make_realtime(int priority) {
        if (auto connected = connect(); !connected) return core::unexpected(connected.error());
        const auto max_priority = property("MaxRealtimePriority");
        if (!max_priority || *max_priority < 0) {
            missing() = true;
            return core::unexpected(max_priority ? "rtkit: unexpected MaxRealtimePriority" : max_priority.error());
        }
        const auto max_rttime = property("RTTimeUSecMax");
        if (!max_rttime) return core::unexpected(max_rttime.error());
        if (*max_rttime < 0) return core::unexpected(std::string("rtkit: unexpected RTTimeUSecMax"));
        // rtkit refuses a process whose threads could run real-time without bound.
        rlimit rttime{};
        // Applied before the request, since rtkit checks it. A hard limit already at or below
        // rtkit's maximum is left alone. The change covers the whole process, and without
        // privilege a lowered hard limit cannot be raised again, even if the request below fails.
        if (::getrlimit(RLIMIT_RTTIME, &rttime) == 0 &&
            (rttime.rlim_max == RLIM_INFINITY || rttime.rlim_max > static_cast<rlim_t>(*max_rttime))) {
            const rlimit bounded{static_cast<rlim_t>(*max_rttime), static_cast<rlim_t>(*max_rttime)};
            if (::setrlimit(RLIMIT_RTTIME, &bounded) != 0) return core::unexpected("cannot bound RLIMIT_RTTIME");
        }
        // A wish for 50 under a maximum of 20 is granted as 20; a maximum of 0 leaves nothing to
        // ask for.
        const int granted = std::min<int>(priority, static_cast<int>(*max_priority));
        if (granted < 1) return core::unexpected(std::string("rtkit allows no real-time priority"));
        // rtkit is told the kernel's thread id, so it is this thread that gets raised and not the
        // process's main one.
        if (auto made = call("MakeThreadRealtime", g_variant_new("(tu)", static_cast<guint64>(::gettid()),
                                                                 static_cast<guint32>(granted)));
            !made) {
            return core::unexpected(made.error());
        }
        return granted;
    }

    core::expected<int, std::string> make_high_priority(int nice) {
        if (auto connected = connect(); !connected) return core::unexpected(connected.error());
        const auto min_nice = property("MinNiceLevel");
        if (!min_nice) {
            missing() = true;
            return core::unexpected(min_nice.error());
        }
        // Lower means stronger here, so the larger value is the weaker wish: -19 under a minimum
        // of -15 becomes -15. A result of 0 or more would be no raise and is refused without a
        // call.
        const int granted = std::max<int>(nice, static_cast<int>(*min_nice));
        if (granted >= 0) return core::unexpected(std::string("rtkit allows no raised priority"));
        if (auto made = call("MakeThreadHighPriority",
                             g_variant_new("(ti)", static_cast<guint64>(::gettid()), static_cast<gint32>(granted)));
            !made) {
            return core::unexpected(made.error());
        }
        return granted;
    }

    ~Rtkit() {
        if (bus_ != nullptr) g_object_unref(bus_);
    }

private:
    core::expected<void, std::string> connect() {
        GError* error = nullptr;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        if (bus_ != nullptr) return {};
        missing() = true;
        return core::unexpected("no system bus: " + take_message(error));
    }

    // parameters comes in as a floating reference, which the D-Bus call consumes, so it is not
    // released here.
    core::expected<void, std::string> call(const char* method, GVariant* parameters) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                                                      "org.freedesktop.RealtimeKit1", method, parameters, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, rtkit_timeout_ms, nullptr, &error);
        if (reply == nullptr) return core::unexpected("rtkit: " + take_message(error));
        g_variant_unref(reply);
        return {};
    }

    // An integer property of rtkit's ("i" or "x").
    core::expected<gint64, std::string> property(const char* name) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1", "org.freedesktop.DBus.Properties",
            "Get", g_variant_new("(ss)", "org.freedesktop.RealtimeKit1", name), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, rtkit_timeout_ms, nullptr, &error);
        if (reply == nullptr) return core::unexpected("rtkit: " + take_message(error));
        GVariant* inner = nullptr;
        // Properties.Get wraps its answer in a variant; unpacking gives a reference of its own, so
        // inner and reply are both released.
        g_variant_get(reply, "(v)", &inner);
        std::optional<gint64> value;
        if (g_variant_is_of_type(inner, G_VARIANT_TYPE_INT32)) value = g_variant_get_int32(inner);
        if (g_variant_is_of_type(inner, G_VARIANT_TYPE_INT64)) value = g_variant_get_int64(inner);
        g_variant_unref(inner);
        g_variant_unref(reply);
        if (!value) return core::unexpected(std::string("rtkit: ") + name + " is not an integer");
        return *value;
    }

    GDBusConnection* bus_ = nullptr;
};

void log_refusal_once(std::string_view thread_role, const std::string& reason) {
    static std::atomic<bool> logged{false};
    // exchange() lets exactly one thread through, even when several are refused at the same
    // moment. Later reasons reach only the caller.
    if (logged.exchange(true)) return;
    TLOG_INFO(realtime_priority_log_target, "real-time scheduling not granted; audio threads run at normal priority",
              core::log::kv("thread", thread_role), core::log::kv("reason", reason));
}

}  // namespace

core::expected<RealtimeGrant, std::string> enter_realtime_mode(int priority, std::string_view thread_role,
                                                               bool allow_rtkit) {
    priority = std::clamp(priority, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
    if (set_fifo(priority)) return RealtimeGrant{priority, "scheduler"};
    // errno has to be read before the next call can overwrite it.
    std::string reason = std::strerror(errno);
    // rtprio_limit() may just have lifted the soft limit, so even the same priority can succeed
    // now: with a limit of 20, a wish for 10 is retried at 10 and a wish for 50 at 20.
    if (const int limit = std::min(rtprio_limit(), priority); limit >= 1) {
        if (set_fifo(limit)) return RealtimeGrant{limit, "rtprio limit"};
        reason = std::strerror(errno);
    }
    if (allow_rtkit && !Rtkit::missing()) {
        auto granted = Rtkit().make_realtime(priority);
        if (granted) return RealtimeGrant{*granted, "rtkit"};
        reason += "; " + granted.error();
    }
    log_refusal_once(thread_role, reason);
    return core::unexpected(std::move(reason));
}

core::expected<NiceGrant, std::string> raise_nice(int nice) {
    nice = std::clamp(nice, -20, 19);
    const int current = own_nice();
    int unknown = nice_unknown;
    // Recorded before any change, and only by the first caller: once a value is stored the
    // exchange fails and leaves it alone, so an already raised thread cannot replace it.
    nice_at_first_raise().compare_exchange_strong(unknown, current);
    // A thread already at or below the wanted value is left as it is, so this function never
    // weakens a priority.
    if (current <= nice) return NiceGrant{current, "already"};
    if (set_nice(nice)) return NiceGrant{nice, "scheduler"};
    std::string reason = std::strerror(errno);
    // At nice 0 with a wish for -11 and a floor of -5, the thread gets -5, and rtkit is not asked
    // for the rest. With a floor of 20 nothing is gained, and the request goes on to rtkit.
    if (const int allowed = std::max(nice, nice_floor()); allowed < current) {
        if (set_nice(allowed)) return NiceGrant{allowed, "nice limit"};
        reason = std::strerror(errno);
    }
    if (!Rtkit::missing()) {
        auto granted = Rtkit().make_high_priority(nice);
        if (granted) return NiceGrant{*granted, "rtkit"};
        reason += "; " + granted.error();
    }
    return core::unexpected(std::move(reason));
}

// Until some thread has called raise_nice(), the caller's own nice value is the answer.
int ordinary_nice() {
    const int nice = nice_at_first_raise().load();
    return nice == nice_unknown ? own_nice() : nice;
}

}  // namespace platform
