/*
 * Shows a desktop notification by calling the freedesktop notification server over the session bus
 * with GIO. Each send opens a private connection, asks the server whether it reads markup,
 * prepares the texts to suit, sends Notify and closes the connection. Failures come back as
 * message strings, which show_system_toast turns into a log line.
 */
#include "ui/components/notifications/system_toast.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "core/log.hpp"
#include "platform/session_bus.hpp"
#include "process/glib_handles.hpp"

namespace tolvane::ui::components::notifications {
namespace {

constexpr std::string_view system_toast_log_target = "Tolvane::ui::components::notifications";
constexpr const char* server_name = "org.freedesktop.Notifications";
constexpr const char* server_path = "/org/freedesktop/Notifications";
// Each call's bound; a server started by bus activation answers well within it.
constexpr int call_timeout_ms = 10'000;

using glib::Connection;
using glib::Error;
using glib::Text;
using glib::Variant;

// Takes over the GError and copies its message out before the wrapper goes; the caller must not
// use the raw pointer afterwards. Null gives "unknown error".
std::string take_message(GError* raw) {
    Error error(raw);
    return error ? std::string(error->message) : std::string("unknown error");
}

// Blocks until the reply or the time limit. A floating `arguments` is consumed by the call, so
// callers do not release it. The server name doubles as the interface name.
core::expected<Variant, std::string> call(GDBusConnection* connection, const char* method, GVariant* arguments,
                                          const GVariantType* reply_type) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, server_name, server_path, server_name, method, arguments,
                                                  reply_type, G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, &error);
    if (reply == nullptr) return core::unexpected(take_message(error));
    return Variant(reply);
}

// Whether the server reads bodies as markup (then "<b>&" must be escaped to show as typed).
bool reads_body_markup(GDBusConnection* connection) {
    auto reply = call(connection, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"));
    // A server that does not answer is treated as reading plain text, so the body goes out
    // unescaped and the send is still tried.
    if (!reply) return false;
    // The reply is a tuple holding a single array, hence child 0.
    Variant list(g_variant_get_child_value(reply->get(), 0));
    for (gsize i = 0, n = g_variant_n_children(list.get()); i < n; ++i) {
        const gchar* capability = nullptr;
        // "&s" borrows the string from the variant, so it is not freed here.
        g_variant_get_child(list.get(), i, "&s", &capability);
        if (capability != nullptr && std::string_view(capability) == "body-markup") return true;
    }
    return false;
}

}  // namespace

// Must run off the UI thread: its two calls may take up to 10 s each, besides the time to connect.
core::expected<void, std::string> send_desktop_notification(std::string_view summary, std::string_view body) {
    auto address = platform::session_bus_address();
    if (!address) return core::unexpected(std::move(address.error()));
    GError* error = nullptr;
    // A connection of our own: the shared one ends the process when the bus goes away.
    Connection connection(g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (!connection) return core::unexpected(take_message(error));

    // Bus strings must be UTF-8; file names in texts need not be.
    Text valid_summary(g_utf8_make_valid(summary.data(), static_cast<gssize>(summary.size())));
    // The size is passed because a string_view need not end in a null byte; the result does, which
    // the -1 below relies on.
    Text valid_body(g_utf8_make_valid(body.data(), static_cast<gssize>(body.size())));
    // The escaped copy is made before reset frees the old text. The summary is left as it is,
    // since the capability concerns bodies only.
    if (reads_body_markup(connection.get())) valid_body.reset(g_markup_escape_text(valid_body.get(), -1));

    // Both builders stay empty, for no actions and no hints; g_variant_new consumes them.
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The 0 replaces no earlier notification, and -1 leaves the expiry to the server.
    GVariant* arguments = g_variant_new("(susssasa{sv}i)", "", 0u, "", valid_summary.get(), valid_body.get(), &actions,
                                        &hints, -1);
    auto reply = call(connection.get(), "Notify", arguments, G_VARIANT_TYPE("(u)"));
    // Closed before the reply is checked, so a failed Notify closes the connection too.
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    if (!reply) return core::unexpected(std::move(reply.error()));
    return {};
}

void show_system_toast(std::string text) {
    // Nobody waits for this job, so the log is the only place a failure shows.
    auto shown = send_desktop_notification(system_toast_title, text);
    if (!shown) TLOG_WARN(system_toast_log_target, "system notification failed: {}", shown.error());
}

}  // namespace tolvane::ui::components::notifications
