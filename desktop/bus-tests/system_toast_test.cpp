// The system toast against a fake notification server on the private session bus that
// dbus-run-session gives this program: what the server is asked, the body as text for servers
// that read markup, and one WARN per failed attempt (no server, an error reply, no bus).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "engine/state/notifications.hpp"
#include "reactive/component.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/blocking_pool.hpp"
#include "support/fake_bus_service.hpp"
#include "support/recording_sink.hpp"
#include "ui/components/notifications/notifications.hpp"
#include "ui/components/notifications/system_toast.hpp"

namespace {

using tolvane::ui::components::notifications::show_system_toast;

// Most tests put a fake server on the bus under the real service's name, call the toast code in
// this process, then compare what the server recorded with what was sent. Calls arrive through a
// handler that appends to a list under a mutex and signals a condition variable, and the test
// thread waits on that before it looks. Failures are judged from the captured log instead. The
// signatures in this XML have to agree with the format strings the handler unpacks and replies
// with.
constexpr const char* introspection =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "</interface></node>";

// One Notify call as the server saw it.
struct Notified {
    std::string app_name;
    std::uint32_t replaces_id = 0;
    std::string icon;
    std::string summary;
    std::string body;
    // Only the number of entries is kept for actions and hints, which is enough to show that none
    // were sent.
    std::size_t actions = 0;
    std::size_t hints = 0;
    std::int32_t expire_timeout = 0;
};

// A notification server on the bus, owning the well-known name until destroyed. `capabilities`
// is what GetCapabilities answers; with `refuse` every Notify fails.
class FakeServer {
public:
    // The handler captures `this`, so the service has to be built after the members it uses.
    // Declaring it last ensures that, since members are initialised in declaration order.
    explicit FakeServer(std::vector<std::string> capabilities, bool refuse = false)
        : capabilities_(std::move(capabilities)),
          refuse_(refuse),
          service_("org.freedesktop.Notifications", "/org/freedesktop/Notifications", introspection,
                   [this](const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
                       on_call(method, parameters, invocation);
                   }) {}
    bool ready() const { return service_.ready(); }
    // Waits (generously) until `count` calls arrived.
    std::vector<Notified> calls(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before sleeping, so calls that came in earlier return at once.
        // On timeout the list is returned as it stands, so callers check its size before indexing.
        arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return notified_.size() >= count; });
        return notified_;
    }

private:
    // Answers both declared methods, and each path must end in exactly one reply, value or error,
    // which also uses up the invocation.
    void on_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
        if (std::string_view(method) == "GetCapabilities") {
            GVariantBuilder list;
            g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
            for (const std::string& c : capabilities_) g_variant_builder_add(&list, "s", c.c_str());
            // Building the tuple from `as` consumes the builder, so it needs no clearing
            // afterwards.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
            return;
        }
        Notified n;
        const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        GVariant* actions = nullptr;
        GVariant* hints = nullptr;
        // The `&s` strings are borrowed from `parameters` and must not be freed, so they are
        // copied into `n` below. The `@` values come back as new references, which is why both are
        // unreferenced after counting.
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &n.replaces_id, &icon, &summary, &body, &actions, &hints,
                      &n.expire_timeout);
        n.app_name = app;
        n.icon = icon;
        n.summary = summary;
        n.body = body;
        n.actions = g_variant_n_children(actions);
        n.hints = g_variant_n_children(hints);
        g_variant_unref(actions);
        g_variant_unref(hints);
        {
            // The call is recorded before any reply goes out, so a caller that has its answer can
            // already be found in the list. The lock ends before the notify, so a woken waiter
            // need not block on it.
            std::lock_guard lock(mutex_);
            notified_.push_back(n);
        }
        arrived_.notify_all();
        if (refuse_) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Notifications.Error.Refused",
                                                       "the test server refuses");
        } else {
            // The reply type must match the `u` declared for Notify; no test looks at the number
            // itself.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
        }
    }

    std::vector<std::string> capabilities_;
    bool refuse_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Notified> notified_;
    test_support::FakeBusService service_;  // last: its thread stops before the members above go
};

// Counts only warnings with this target and prefix, so zero means no toast failure was logged, not
// that the log is empty.
std::size_t failure_lines(test_support::RecordingSink& log) {
    std::size_t n = 0;
    for (const auto& line : log.lines()) {
        if (line.level == core::log::Level::Warn && line.target == "Tolvane::ui::components::notifications" &&
            line.text.starts_with("system notification failed: "))
            ++n;
    }
    return n;
}

}  // namespace

TEST(SystemToast, TheServerGetsTheTitleAndTheTextAsTextAndNothingElse) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    struct Case {
        const char* what;
        std::vector<std::string> capabilities;
        std::string text;
        std::string body;  // as the server receives it
    };
    // With `body-markup` announced, `<b>` must arrive as `&lt;b&gt;` and `&` as `&amp;`; without
    // it the same text arrives unchanged. The byte `\xff` cannot occur in UTF-8, which D-Bus
    // strings must be, so U+FFFD (`\xef\xbf\xbd`) is expected in its place.
    const std::vector<Case> cases = {
        {"plain-text server", {"body"}, "Output <b>1</b> & 2 missing", "Output <b>1</b> & 2 missing"},
        {"markup server", {"body", "body-markup"}, "Output <b>1</b> & 2 missing",
         "Output &lt;b&gt;1&lt;/b&gt; &amp; 2 missing"},
        {"empty message", {"body"}, "", ""},
        {"a file name that is not UTF-8", {"body"}, "Not found: take\xff.wav", "Not found: take\xef\xbf\xbd.wav"},
    };
    for (const Case& c : cases) {
        test_support::RecordedLog log;
        // A new server for each case starts with an empty list and its own capabilities, and gives
        // the name up before the next case claims it.
        FakeServer server(c.capabilities);
        ASSERT_TRUE(server.ready()) << c.what;
        show_system_toast(c.text);
        const std::vector<Notified> calls = server.calls(1);
        ASSERT_EQ(calls.size(), 1u) << c.what;
        const Notified& n = calls[0];
        EXPECT_EQ(n.summary, "Tolvane") << c.what;
        EXPECT_EQ(n.body, c.body) << c.what;
        EXPECT_EQ(n.app_name, "") << c.what;
        EXPECT_EQ(n.icon, "") << c.what;
        EXPECT_EQ(n.replaces_id, 0u) << c.what;
        EXPECT_EQ(n.actions, 0u) << c.what;
        EXPECT_EQ(n.hints, 0u) << c.what;
        EXPECT_EQ(n.expire_timeout, -1) << c.what << ": the server's default";
        EXPECT_EQ(failure_lines(*log), 0u) << c.what;
    }
}

TEST(SystemToast, EqualMessagesAreNotThrottled) {
    FakeServer server({"body"});
    ASSERT_TRUE(server.ready());
    show_system_toast("Cue not played");
    show_system_toast("Cue not played");
    // Waiting for two means a dropped second toast shows up as a size of 1 once the wait runs out.
    EXPECT_EQ(server.calls(2).size(), 2u);
}

TEST(SystemToast, EachFailedAttemptLogsOneWarningAndIsNotRetried) {
    {
        test_support::RecordedLog log;
        show_system_toast("nobody owns the name");
        // The log is read without waiting, so the warning has to be written before
        // `show_system_toast` returns.
        EXPECT_EQ(failure_lines(*log), 1u);
    }
    {
        test_support::RecordedLog log;
        FakeServer server({"body"}, true);
        ASSERT_TRUE(server.ready());
        show_system_toast("refused");
        EXPECT_EQ(server.calls(1).size(), 1u) << "no retry";
        EXPECT_EQ(failure_lines(*log), 1u);
        // The server's own error text must reach the log, not just the fact of a failure.
        EXPECT_TRUE(log->mentions("the test server refuses"));
    }
}

TEST(SystemToast, WithoutASessionBusItWarnsOnceAndStartsNone) {
    const std::string saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    // Copied, because the environment is changed below, and optional, so that an unset variable
    // can be unset again rather than restored as empty.
    const std::optional<std::string> saved_runtime = runtime_dir ? std::optional<std::string>(runtime_dir) : std::nullopt;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime-dir", 1);
    {
        // With the address unset, GLib can still look for a `bus` socket in the runtime directory,
        // so that variable points at a path that does not exist.
        test_support::RecordedLog log;
        show_system_toast("no bus");
        EXPECT_EQ(failure_lines(*log), 1u);
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-runtime-dir/bus", 1);
    {
        // Here an address is given but nothing listens there, so connecting fails rather than
        // finding the bus.
        test_support::RecordedLog log;
        show_system_toast("a bus that is gone");
        EXPECT_EQ(failure_lines(*log), 1u);
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    // The environment belongs to the whole process, and later tests need the real bus again.
    if (saved_runtime) ::setenv("XDG_RUNTIME_DIR", saved_runtime->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(SystemToast, TheBellHandsTheNewestLoudEntryToTheServerFromAWorkerWhileUnfocused) {
    using namespace tolvane::engine::state;
    using tolvane::ui::components::notifications::NotificationsProps;
    FakeServer server({"body"});
    ASSERT_TRUE(server.ready());
    runtime::BlockingPool pool(1);  // one worker: jobs reach the server in the order they were handed over
    AppStore store(GlobalStore{}, Services{});
    reactive::TestRenderer r(reactive::component(tolvane::ui::components::notifications::notifications,
                                                 NotificationsProps{&store, {}}));
    // The pool is declared before the renderer that holds its address, so it is destroyed after
    // it.
    r.executor().set_blocking_pool(&pool);
    r.render();
    push_notification(store, NotificationLevel::Info, "while focused", false);
    r.render();
    store.field(&GlobalStore::main_window_focused, StoreField::main_window_focused).write(false);
    push_notification(store, NotificationLevel::Info, "Project saved", true);
    r.render();
    push_notification(store, NotificationLevel::Warning, "Output 2 has no device", false);
    r.render();
    // The toast is sent from the worker, hence the wait. Had "while focused" or "Project saved"
    // been handed over, the single worker would have sent it first and `calls[0]` would hold that
    // text instead.
    const std::vector<Notified> calls = server.calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].summary, "Tolvane");
    EXPECT_EQ(calls[0].body, "Output 2 has no device");
}
