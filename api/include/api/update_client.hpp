#pragma once
// Talking to the maker's update service: the check for the latest release and the download,
// verification and keeping of an accepted one. Blocking calls over libcurl; the desk runs them
// on its blocking pool and shows the outcome. Every failure is one text.
//
// What is trusted: nothing in a manifest is believed before its `manifest_signature` has been
// verified with the release key over the signing text, which needs the `platform`; so a replayed
// older signed manifest is "not newer" and another product's is refused. The installer then has
// to match the signed size, digest and digest signature. The service address must be https
// (http only to this machine) and redirects stay on https.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "api/update.hpp"
#include "core/expected.hpp"

namespace api {

struct HttpOptions {
    // No progress for this long fails the request (0: no limit).
    std::chrono::seconds read_timeout{0};
    std::chrono::seconds connect_timeout{0};
    std::chrono::seconds total_timeout{0};
    // Trust these certificates instead of the system's (tests).
    std::optional<std::filesystem::path> ca_file{};
};

inline HttpOptions check_http_options() { return HttpOptions{.read_timeout = std::chrono::seconds(15)}; }
inline HttpOptions download_http_options() {
    return HttpOptions{.connect_timeout = std::chrono::seconds(30), .total_timeout = std::chrono::seconds(30)};
}

// The environment variable's value exactly as it stands when set (an empty value too), else the
// built-in address.
std::string server_base_url(const UpdateClientConfig& config);
// Refuses an address that is not https (http only to a loopback host).
core::expected<void, std::string> check_server_url(const std::string& url);

// GET; a status of 400 to 599 fails. With `expected_length`, a stated body length that differs
// fails with "update size mismatch" before the body is read, as does a body that outgrows it;
// without, a body beyond 1 MiB (the manifest's bound) fails naming the address.
core::expected<std::string, std::string> http_get(const std::string& url, const HttpOptions& options,
                                                  std::optional<std::uint64_t> expected_length = std::nullopt);

// The manifest's signature over its signing text, with the release key; the only gate before
// `version_epoch` and `platform` are believed.
core::expected<void, std::string> verify_manifest(const UpdateInfo& info, const UpdateClientConfig& config);

struct UpdateCurrent {};
struct UpdateNewer {
    UpdateInfo info;
};
struct UpdateCheckFailed {
    std::string text;
};
using UpdateCheckOutcome = std::variant<UpdateNewer, UpdateCurrent, UpdateCheckFailed>;

// Asks "{base}/api/update/latest?platform={id}" and compares with this build.
UpdateCheckOutcome check_for_update(const UpdateClientConfig& config, const HttpOptions& options);

// Starting the installer. On Linux there is none to run: the verified file is kept and the user
// told where; the test double records the start instead.
class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // Asked before the show is wound down: a launcher that cannot install fails here, so nothing
    // stops for nothing.
    virtual core::expected<void, std::string> can_launch(const std::filesystem::path& installer) = 0;
    // Starts the installer with "/S"; does not return when it started (the process ends).
    virtual std::string launch(const std::filesystem::path& installer) = 0;
};
InstallerLauncher& system_installer_launcher();

// The show's wind-down before an installer starts, in this order.
struct WindDown {
    std::function<void()> cancel_export;
    std::function<void()> flush_settings;
    std::function<void()> close_network_midi_sessions;
    std::function<void()> announce_link_shutdown;
    std::function<void()> stop_all_cues;  // and wait for the stop fade, at most 2 s
    std::function<void()> wait_export_finished;
};

// A new 0700 folder "{product_id}-dl-{16 hex}" in `temp_folder`, after removing this user's
// own folders of earlier attempts (links are never followed, files and others' folders stay).
core::expected<std::filesystem::path, std::string> prepare_update_download(const std::filesystem::path& temp_folder,
                                                                           const std::string& product_id);
// The last component of `filename` (solidus and reverse solidus separate); none when there is
// no usable name ("", "..", a bare root).
std::optional<std::string> update_file_name(const std::string& filename);

struct InstallContext {
    HttpOptions http = download_http_options();
    std::filesystem::path temp_folder = std::filesystem::temp_directory_path();
    InstallerLauncher* launcher = &system_installer_launcher();
    WindDown wind_down;
};

// Blocking: verifies the manifest, downloads and verifies the installer and keeps it in a new
// folder; the kept file's path, or the failure text.
core::expected<std::filesystem::path, std::string> download_verified_update(const UpdateInfo& info,
                                                                           const UpdateClientConfig& config,
                                                                           const InstallContext& context);
// After the download: asks the launcher first, then winds the show down and launches. Returns
// only on failure, with the text to show (success ends the process). The desk runs this part on
// its UI thread, where the wind-down steps belong.
std::string launch_verified_update(const std::filesystem::path& installer, const InstallContext& context);
// Both in turn.
std::string install_update(const UpdateInfo& info, const UpdateClientConfig& config, const InstallContext& context);

}  // namespace api
