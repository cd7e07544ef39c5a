#include "platform/realtime_priority.hpp"

#include <gio/gio.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/log.hpp"

namespace platform {
namespace {

constexpr std::string_view log_target = "Tolvane::platform::realtime";
// rtkit answers at once or not at all; a missing broker must not hold a stream's start for long.
constexpr int rtkit_timeout_ms = 1000;

bool set_fifo(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    return ::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

// The highest priority RLIMIT_RTPRIO lets this process take, its soft limit raised to the hard
// one first (which needs no privilege); 0 when it allows none.
int rtprio_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTPRIO, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        const rlimit raised{limit.rlim_max, limit.rlim_max};
        if (::setrlimit(RLIMIT_RTPRIO, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? sched_get_priority_max(SCHED_FIFO) : static_cast<int>(limit.rlim_cur);
}

std::string take_message(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

class Rtkit {
public:
    // Once the bus or the broker proved missing, later threads do not ask again.
    static std::atomic<bool>& missing() {
        static std::atomic<bool> flag{false};
        return flag;
    }

    core::expected<int, std::string> make_realtime(int priority) {
        GError* error = nullptr;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        if (bus_ == nullptr) {
            missing() = true;
            return core::unexpected("no system bus: " + take_message(error));
        }
        const auto max_priority = property("MaxRealtimePriority");
        if (!max_priority) {
            missing() = true;
            return core::unexpected(max_priority.error());
        }
        const auto max_rttime = property("RTTimeUSecMax");
        if (!max_rttime) return core::unexpected(max_rttime.error());
        // rtkit refuses a process whose threads could run real-time without bound.
        rlimit rttime{};
        if (::getrlimit(RLIMIT_RTTIME, &rttime) == 0 &&
            (rttime.rlim_max == RLIM_INFINITY || rttime.rlim_max > static_cast<rlim_t>(*max_rttime))) {
            const rlimit bounded{static_cast<rlim_t>(*max_rttime), static_cast<rlim_t>(*max_rttime)};
            if (::setrlimit(RLIMIT_RTTIME, &bounded) != 0) return core::unexpected("cannot bound RLIMIT_RTTIME");
        }
        const int granted = std::min<int>(priority, static_cast<int>(*max_priority));
        if (granted < 1) return core::unexpected(std::string("rtkit allows no real-time priority"));
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1", "org.freedesktop.RealtimeKit1",
            "MakeThreadRealtime",
            g_variant_new("(tu)", static_cast<guint64>(::gettid()), static_cast<guint32>(granted)), nullptr,
            G_DBUS_CALL_FLAGS_NONE, rtkit_timeout_ms, nullptr, &error);
        if (reply == nullptr) return core::unexpected("rtkit: " + take_message(error));
        g_variant_unref(reply);
        return granted;
    }

    ~Rtkit() {
        if (bus_ != nullptr) g_object_unref(bus_);
    }

private:
    // An integer property of rtkit's ("i" or "x").
    core::expected<gint64, std::string> property(const char* name) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1", "org.freedesktop.DBus.Properties",
            "Get", g_variant_new("(ss)", "org.freedesktop.RealtimeKit1", name), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, rtkit_timeout_ms, nullptr, &error);
        if (reply == nullptr) return core::unexpected("rtkit: " + take_message(error));
        GVariant* inner = nullptr;
        g_variant_get(reply, "(v)", &inner);
        gint64 value = -1;
        if (g_variant_is_of_type(inner, G_VARIANT_TYPE_INT32)) value = g_variant_get_int32(inner);
        if (g_variant_is_of_type(inner, G_VARIANT_TYPE_INT64)) value = g_variant_get_int64(inner);
        g_variant_unref(inner);
        g_variant_unref(reply);
        if (value < 0) return core::unexpected(std::string("rtkit: unexpected value of ") + name);
        return value;
    }

    GDBusConnection* bus_ = nullptr;
};

void log_refusal_once(std::string_view thread_role, const std::string& reason) {
    static std::atomic<bool> logged{false};
    if (logged.exchange(true)) return;
    TLOG_INFO(log_target, "real-time scheduling not granted; audio threads run at normal priority",
              core::log::kv("thread", thread_role), core::log::kv("reason", reason));
}

}  // namespace

core::expected<RealtimeGrant, std::string> enter_realtime_mode(int priority, std::string_view thread_role,
                                                               bool allow_rtkit) {
    priority = std::clamp(priority, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
    if (set_fifo(priority)) return RealtimeGrant{priority, "scheduler"};
    std::string reason = std::strerror(errno);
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

}  // namespace platform
