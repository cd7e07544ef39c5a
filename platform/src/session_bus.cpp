/*
 * Works out the address of the D-Bus session bus from the environment, reading it afresh on each
 * call. A non-empty DBUS_SESSION_BUS_ADDRESS wins and is returned untouched; otherwise the socket
 * "bus" in XDG_RUNTIME_DIR is used, its path escaped.
 */
#include "platform/session_bus.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include <fmt/format.h>

namespace platform {
namespace {

// D-Bus address values may keep these bytes as they are; any byte may be written as %XX.
std::string escape_address_value(const std::string& value) {
    std::string out;
    // Unsigned, so a byte above 0x7F prints as two hex digits, not as a negative number: a space
    // becomes %20, 0xC3 becomes %c3.
    for (const unsigned char c : value) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                           c == '_' || c == '/' || c == '.' || c == '*';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("%{:02x}", c);
        }
    }
    return out;
}

}  // namespace

core::expected<std::string, std::string> session_bus_address() {
    if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS"); env != nullptr && *env != '\0') return std::string(env);
    if (const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR"); runtime_dir != nullptr && *runtime_dir != '\0') {
        const std::string socket = std::string(runtime_dir) + "/bus";
        struct stat st {};
        // A missing path or a plain file falls through to the error.
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + escape_address_value(socket);
    }
    return core::unexpected(std::string("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)"));
}

}  // namespace platform
