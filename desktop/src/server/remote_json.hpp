#pragma once
// Reading the JSON bodies of the remote routes into the shared records, and writing the small
// JSON texts the server sends (the discovery ping, JSON strings and numbers of the snapshot).
// The reader follows the rules clients rely on: unknown members are ignored, a known member
// given twice is refused, and each failure carries its HTTP status and a reason whose beginning
// is fixed ("Failed to parse the request body as JSON", "Failed to deserialize the JSON body into
// the target type").
#include <string>
#include <string_view>

#include "core/expected.hpp"
#include "engine/json_text.hpp"
#include "remote_protocol/remote_messages.hpp"

namespace tolvane::server {

struct BodyRefusal {
    int status = 400;
    std::string reason;
};

inline constexpr std::size_t json_body_limit = 2 * 1024 * 1024;
inline constexpr std::string_view reason_content_type = "Expected request with `Content-Type: application/json`";
inline constexpr std::string_view reason_buffer = "Failed to buffer the request body";
inline constexpr std::string_view reason_syntax = "Failed to parse the request body as JSON";
inline constexpr std::string_view reason_shape = "Failed to deserialize the JSON body into the target type";

core::expected<remote_protocol::RemoteAction, BodyRefusal> read_remote_action(std::string_view body);
core::expected<remote_protocol::DezuVodoAdd, BodyRefusal> read_dezuvodo_add(std::string_view body);
core::expected<remote_protocol::DezuVodoFolder, BodyRefusal> read_dezuvodo_folder(std::string_view body);

// Compact JSON of the ping: {"name":…,"port":…,"version":…}; invalid UTF-8 in the name becomes
// U+FFFD.
std::string ping_text(const remote_protocol::Ping& ping);

// Appends `text` as a JSON string (shared with the desk that sends a project).
using engine::append_json_string;
// Appends a double in its shortest round-trip form, always with a fraction or exponent
// (24 -> 24.0); a value that is not finite becomes null.
void append_json_double(std::string& out, double value);

}  // namespace tolvane::server
