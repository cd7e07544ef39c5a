#pragma once
// The update client's records: the build's own identity (`UpdateClientConfig`), the
// product/platform identifiers (`UpdatePlatform`), the manifest the maker's service sends for
// the latest release (`UpdateInfo`) and the exact text a manifest signature covers. Plain values;
// no network and no crypto here (update_crypto.hpp, update_client.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/expected.hpp"

namespace api {

// In table order: unknown-identifier errors list them so.
enum class UpdatePlatform : std::uint8_t {
    Macos,
    Windows,
    OrrinlinkPluginMacos,
    OrrinlinkPluginWindows,
    QuenbyMacos,
    QuenbyWindows,
    SalteraMacos,
    SalteraWindows,
    // This desk on Linux. Appended, so the maker's identifiers keep their places in the list.
    Linux,
};
inline constexpr int update_platform_count = 9;

std::string_view platform_identifier(UpdatePlatform platform);
std::optional<UpdatePlatform> platform_from_identifier(std::string_view text);

struct UpdateClientConfig {
    std::string product_name;
    std::string product_id;
    std::string server_url_variable;
    std::string version_display;
    std::uint64_t version_epoch = 0;
    // What the service is asked for and what a manifest must name: the system this build runs on.
    UpdatePlatform platform = UpdatePlatform::Linux;
    // Standard base64 of the 32-byte Ed25519 key releases are signed with; empty when the build
    // was made without one (then nothing can be installed).
    std::string release_public_key;
    // The maker's service: scheme and host, no trailing solidus.
    std::string built_in_server_url;
};

// This build's identity, fixed when it was configured (api/CMakeLists.txt).
const UpdateClientConfig& update_client_config();

struct UpdateInfo {
    std::uint64_t version_epoch = 0;
    std::string version_display;
    std::string filename;
    std::uint64_t size = 0;
    std::string sha256;
    std::string signature;
    std::string notes;
    std::optional<UpdatePlatform> platform;
    std::optional<std::string> manifest_signature;
    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

// Reads a response body (UTF-8 JSON, an object or the array form). The error names the fault
// and where it is ("missing field `size` at line 1 column 80").
core::expected<UpdateInfo, std::string> read_update_info(std::string_view body);

// Compact JSON of platform, version_epoch, version_display, filename, size and sha256, in that
// order; none without a platform.
std::optional<std::string> manifest_signing_text(const UpdateInfo& info);

// Quotation mark, ampersand, less-than and greater-than as entities; nothing else changes.
std::string html_escape(std::string_view text);
// The release notes' small Markdown subset (paragraphs, "- "/"* " lists, "#".."###" headings)
// as HTML; everything else stays literal, escaped.
std::string release_notes_html(std::string_view notes);

}  // namespace api
