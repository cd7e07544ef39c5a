/*
 * Hands a folder or a file to another program for display. A folder goes straight to the launcher.
 * A file is first offered over D-Bus on a private connection, where a failed step comes back as
 * text; that text is logged at debug level and the file's folder goes to the launcher instead. A
 * failed launch is logged as an error, and neither entry point returns a result.
 */
#include "process/explorer.hpp"

#include <gio/gio.h>

#include "core/expected.hpp"
#include "core/log.hpp"
#include "platform/session_bus.hpp"
#include "process/glib_handles.hpp"

namespace tolvane {

namespace {
constexpr const char* explorer_log_target = "Tolvane";
constexpr const char* opener = "xdg-open";
constexpr const char* file_manager_name = "org.freedesktop.FileManager1";
constexpr const char* file_manager_path = "/org/freedesktop/FileManager1";
// A file manager started by bus activation answers well within it.
constexpr int show_items_timeout_ms = 5'000;

// An absolute path never starts with "-", so the opener cannot take it for an option.
std::string opener_argument(const std::filesystem::path& path) {
    std::error_code ignored;
    auto absolute = std::filesystem::absolute(path, ignored);
    return (absolute.empty() ? path : absolute).string();
}

// Takes over `error`: the text is copied before the free, so the caller's pointer must not be used
// afterwards.
std::string take_message(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

// Asks the file manager on the bus to show `file` selected in its folder.
core::expected<void, std::string> show_item(const std::filesystem::path& file, const std::string& bus_address) {
    std::string address = bus_address;
    if (address.empty()) {
        auto session = platform::session_bus_address();
        if (!session) return core::unexpected(session.error());
        address = std::move(*session);
    }
    // One slot serves the GLib calls below. GLib wants it null on entry, which holds because a
    // failure returns at once.
    GError* error = nullptr;
    // A connection of our own: the shared one ends the process when the bus goes away.
    glib::Connection bus(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (!bus) return core::unexpected(take_message(error));
    glib::Text uri(g_filename_to_uri(opener_argument(file).c_str(), nullptr, &error));
    if (!uri) return core::unexpected(take_message(error));

    // "(ass)" reads as an array of strings, then one string. g_variant_new consumes the builder
    // and the call takes over the floating tuple, so neither is freed here.
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri.get());
    glib::Variant reply(g_dbus_connection_call_sync(
        bus.get(), file_manager_name, file_manager_path, file_manager_name, "ShowItems",
        g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, show_items_timeout_ms, nullptr, &error));
    // Closed before the reply is checked, so both outcomes close it; passing no error slot keeps
    // the call's own error in `error`.
    g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    if (!reply) return core::unexpected(take_message(error));
    return {};
}

}  // namespace

void open_folder_in_explorer(const std::optional<std::filesystem::path>& folder, platform::ProgramLauncher& launcher) {
    if (!folder) return;
    if (auto started = launcher.start(opener, {opener_argument(*folder)}); !started) {
        TLOG_ERROR(explorer_log_target, "failed to open folder {}: {}", folder->string(), started.error().message());
    }
}

void reveal_in_explorer(const std::filesystem::path& file, platform::ProgramLauncher& launcher,
                        const std::string& bus_address) {
    auto shown = show_item(file, bus_address);
    if (shown) return;
    TLOG_DEBUG(explorer_log_target, "no file manager showed {} ({}); opening its folder", file.string(), shown.error());
    // A bare "take.wav" has no parent, so "." is made absolute instead; "/music/take.wav" gives
    // "/music".
    const auto folder = opener_argument(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
    if (auto started = launcher.start(opener, {folder}); !started) {
        TLOG_ERROR(explorer_log_target, "failed to reveal {}: {}", file.string(), started.error().message());
    }
}

}  // namespace tolvane
