/*
 * Asks the update service for the latest release, and fetches, verifies, stores and hands over an
 * installer. A check runs `http_get`, `read_update_info` and `verify_manifest` before it compares
 * versions. A download verifies the manifest again, then tests size, digest and digest signature
 * on the bytes in memory, and touches the disk only when all of them hold. Both kinds of request
 * pass through `http_get`, which applies the address rule first. Failures travel back as text, and
 * the show is wound down only after the launcher has agreed.
 */
#include "api/update_client.hpp"

#include <curl/curl.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "api/update_crypto.hpp"
#include "core/read_regular_file.hpp"

namespace api {
namespace {

namespace fs = std::filesystem;

// The manifest is a few signed lines; a body beyond this is no manifest, however long the
// server goes on sending.
constexpr std::uint64_t max_manifest_size = std::uint64_t{1} << 20;

// State of one request, shared by `http_get` and the two libcurl callbacks. The flags keep the
// reason a callback stopped the transfer, because libcurl itself reports only a write error.
struct Transfer {
    std::string body;
    std::optional<std::uint64_t> expected_length;
    bool size_mismatch = false;
    bool too_large = false;
    CURL* curl = nullptr;
};

// Returning anything but the number of bytes offered makes libcurl abort. With 1000 bytes expected
// and 900 held, a piece of 200 is refused whole; a body that ends exactly on the limit passes.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    // A download may not outgrow its signed size, nor anything else the manifest's bound.
    const std::uint64_t limit = transfer->expected_length.value_or(max_manifest_size);
    if (transfer->body.size() + size * count > limit) {
        transfer->too_large = true;
        return 0;  // ends the transfer
    }
    transfer->body.append(data, size * count);
    return size * count;
}

// At the end of each response head: a stated length that differs from the signed size stops
// the transfer before its body is taken.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    // libcurl calls this once for each header line, and the blank line marks the end of a head.
    // After redirects there are several heads, each tested in its turn.
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (transfer->expected_length && (line == "\r\n" || line == "\n")) {
        long status = 0;
        curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t length = -1;
        curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // A redirect or an error answer has a length of its own that says nothing about the
        // installer, so only 2xx heads are compared. A length of -1 means none was stated; the
        // limit in `on_body` and the final size test then decide.
        if (status >= 200 && status < 300 && length >= 0 &&
            static_cast<std::uint64_t>(length) != *transfer->expected_length) {
            transfer->size_mismatch = true;
            return 0;
        }
    }
    return size * count;
}

bool is_loopback_host(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    in_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// The client's own reading of an address (absolute URLs only; characters a path cannot hold
// are percent-encoded).
class ParsedUrl {
public:
    // Unknown schemes are let through here so that `check_server_url` can judge the scheme itself.
    // No default scheme is supplied, so an address without one does not parse.
    explicit ParsedUrl(const std::string& url) : handle_(curl_url()) {
        ok_ = handle_ != nullptr &&
              curl_url_set(handle_, CURLUPART_URL, url.c_str(), CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    }
    ~ParsedUrl() { curl_url_cleanup(handle_); }
    // The handle has one owner; a copy would release it twice.
    ParsedUrl(const ParsedUrl&) = delete;
    ParsedUrl& operator=(const ParsedUrl&) = delete;
    bool ok() const { return ok_; }
    CURLU* handle() const { return handle_; }
    // A part that is absent reads as empty text. libcurl allocates the string, so it has to go
    // back through `curl_free`.
    std::string part(CURLUPart which) const {
        char* text = nullptr;
        if (curl_url_get(handle_, which, &text, 0) != CURLUE_OK) return {};
        std::string out(text);
        curl_free(text);
        return out;
    }

private:
    CURLU* handle_;
    bool ok_ = false;
};

// Two digits for each byte, so 8 bytes give 16 digits; 0xA7 becomes "a7". One draw from the device
// supplies one byte.
std::string random_hex(std::size_t bytes) {
    std::random_device device;
    std::string out;
    static constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto b = static_cast<unsigned>(device()) & 0xFF;
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// Writes the whole text or reports why not. The file is readable and writable by its owner only,
// and a failure can leave a partial file behind in the download folder, which the next
// `prepare_update_download` clears away.
core::expected<void, std::string> write_update_file(const fs::path& path, const std::string& bytes) {
    auto opened = core::open_regular_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0600, core::Links::Refuse);
    if (!opened) return core::unexpected(path.string() + ": " + opened.error().reason(0));
    // From here on this function closes the descriptor itself on each way out.
    const int fd = opened->fd.release();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal before any byte was written is no failure; the same write is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since `close` may overwrite `errno`.
            const int error = errno;
            ::close(fd);
            return core::unexpected(std::error_code(error, std::generic_category()).message());
        }
        // `write` may take fewer bytes than offered, so the loop goes on from where it stopped.
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at closing, so a failure here counts as one.
    if (::close(fd) != 0) return core::unexpected(std::error_code(errno, std::generic_category()).message());
    return {};
}

// Refuses in `can_launch`, so `launch_verified_update` returns the file's location before any
// wind-down step has run. `launch` gives the same text if called directly.
class LinuxInstallerLauncher final : public InstallerLauncher {
public:
    core::expected<void, std::string> can_launch(const fs::path& installer) override {
        return core::unexpected(
            fmt::format("installing updates is not supported here; the verified file is at {}", installer.string()));
    }
    std::string launch(const fs::path& installer) override { return can_launch(installer).error(); }
};

}  // namespace

std::string server_base_url(const UpdateClientConfig& config) {
    // A variable set to nothing yields an address without scheme and host, which
    // `check_server_url` then refuses; it does not fall back to the built-in one.
    if (const char* value = std::getenv(config.server_url_variable.c_str())) return value;
    return config.built_in_server_url;
}

core::expected<void, std::string> check_server_url(const std::string& url) {
    auto refused = [&] { return core::unexpected(fmt::format("the update service address must use https: {}", url)); };
    ParsedUrl parsed(url);
    if (!parsed.ok()) return refused();
    const std::string scheme = parsed.part(CURLUPART_SCHEME);
    if (scheme == "https") return {};
    if (scheme == "http" && is_loopback_host(parsed.part(CURLUPART_HOST))) return {};
    return refused();
}

core::expected<std::string, std::string> http_get(const std::string& url, const HttpOptions& options,
                                                  std::optional<std::uint64_t> expected_length) {
    // Comes before any libcurl handle for the transfer exists, so a refused address causes no
    // traffic.
    if (auto allowed = check_server_url(url); !allowed) return core::unexpected(allowed.error());
    // Initialisation of a local static runs once even with several threads calling. Its result is
    // kept, so a failure here fails later requests too.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return core::unexpected(std::string("HTTP client could not start"));
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return core::unexpected(std::string("HTTP client could not start"));
    Transfer transfer;
    transfer.expected_length = expected_length;
    transfer.curl = curl;
    char error_text[CURL_ERROR_SIZE] = {};
    // The transfer uses this handle rather than a copy, so it must live until the transfer is
    // over. `error_text` and `transfer` are lent to libcurl in the same way.
    ParsedUrl parsed(url);
    curl_easy_setopt(curl, CURLOPT_CURLU, parsed.handle());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    // Keeps libcurl from using signals for its timeouts, which does not go together with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // A redirect never leaves https, whatever the first address was.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Plain http is possible for the first request only, and `check_server_url` has already
    // limited that to loopback hosts.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // Fails a transfer that stays below 1 byte a second for the given time. A slow but steady one
    // goes on, unlike with the total limit below.
    if (options.read_timeout.count() > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.read_timeout.count()));
    }
    if (options.connect_timeout.count() > 0) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
    }
    if (options.total_timeout.count() > 0) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(options.total_timeout.count()));
    }
    if (options.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file->c_str());
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // The status has to be read before the handle is cleaned up.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // The flags come before `code`: a transfer stopped by a callback also ends in a libcurl error,
    // whose text would hide the real reason.
    if (transfer.size_mismatch) return core::unexpected(std::string("update size mismatch"));
    if (transfer.too_large) {
        if (expected_length) return core::unexpected(std::string("update size mismatch"));
        return core::unexpected(fmt::format("the answer from ({}) is larger than {} bytes", url, max_manifest_size));
    }
    if (code != CURLE_OK) {
        const std::string detail = error_text[0] != 0 ? error_text : curl_easy_strerror(code);
        return core::unexpected(fmt::format("error sending request for url ({}): {}", url, detail));
    }
    // libcurl counts a 404 as a successful transfer unless told otherwise, so the status is tested
    // here.
    if (status >= 400 && status <= 599) {
        return core::unexpected(fmt::format("HTTP status {} for url ({})", status, url));
    }
    return std::move(transfer.body);
}

// Order matters: key, signature, then platform. A missing signature, a missing platform and a
// wrong signature all give the same text.
core::expected<void, std::string> verify_manifest(const UpdateInfo& info, const UpdateClientConfig& config) {
    auto key = parse_public_key(config.release_public_key);
    if (!key) return core::unexpected(std::string("no release public key baked into this build"));
    auto text = manifest_signing_text(info);
    if (!info.manifest_signature || !text ||
        !verify_signature_b64(bytes_of(*text), *info.manifest_signature, *key)) {
        return core::unexpected(std::string("update manifest signature verification failed"));
    }
    // `platform` has a value at this point, because without one there is no signing text and the
    // test above has failed.
    if (*info.platform != config.platform) {
        return core::unexpected(std::string("update is for a different product or platform"));
    }
    return {};
}

UpdateCheckOutcome check_for_update(const UpdateClientConfig& config, const HttpOptions& options) {
    const std::string url = fmt::format("{}/api/update/latest?platform={}", server_base_url(config),
                                        platform_identifier(config.platform));
    auto body = http_get(url, options);
    if (!body) return UpdateCheckFailed{body.error()};
    auto info = read_update_info(*body);
    if (!info) return UpdateCheckFailed{info.error()};
    if (auto verified = verify_manifest(*info, config); !verified) return UpdateCheckFailed{verified.error()};
    // Only a strictly higher epoch is newer: against a build of 12, a manifest with 13 is offered,
    // while 12 or 11 counts as current. The display version plays no part.
    if (info->version_epoch > config.version_epoch) return UpdateNewer{std::move(*info)};
    return UpdateCurrent{};
}

InstallerLauncher& system_installer_launcher() {
    static LinuxInstallerLauncher launcher;
    return launcher;
}

// Clears out earlier download folders, then makes a new one. A path returned by an earlier
// download therefore no longer holds after the next call for the same product.
core::expected<fs::path, std::string> prepare_update_download(const fs::path& temp_folder, const std::string& product_id) {
    const std::string prefix = product_id + "-dl-";
    std::error_code ec;
    // The clearing is best effort: a folder that cannot be listed ends the loop, and a failed
    // removal is ignored. Only the `mkdir` below can fail the call.
    for (fs::directory_iterator it(temp_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        // lstat: a link named like ours is never followed, and only this user's folders go.
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
    const fs::path folder = temp_folder / (prefix + random_hex(8));
    // `mkdir` fails if the name exists in any form, a link included, so success means the folder
    // was made by this call.
    if (::mkdir(folder.c_str(), 0700) != 0) return core::unexpected(std::error_code(errno, std::generic_category()).message());
    return folder;
}

// Cuts at the last separator of either kind: "dir\app.exe" gives "app.exe", and "dir/" leaves
// nothing and so gives none.
std::optional<std::string> update_file_name(const std::string& filename) {
    const auto cut = filename.find_last_of("/\\");
    std::string name = cut == std::string::npos ? filename : filename.substr(cut + 1);
    // A drive prefix alone ("C:") names no file either.
    if (name.empty() || name == ".." || name == "." || (name.size() == 2 && name[1] == ':')) return std::nullopt;
    return name;
}

core::expected<fs::path, std::string> download_verified_update(const UpdateInfo& info, const UpdateClientConfig& config,
                                                               const InstallContext& context) {
    auto fail = [](std::string text) { return core::unexpected(std::move(text)); };
    // The manifest is believed only once its signature holds.
    if (auto verified = verify_manifest(info, config); !verified) return fail(verified.error());
    // Rejects a correctly signed manifest of an older or equal release. The caller may pass any
    // record, so the result of an earlier check is not relied on.
    if (info.version_epoch <= config.version_epoch) return fail("update is not newer than this version");
    const std::string url = fmt::format("{}/api/download/{}/{}/{}", server_base_url(config),
                                        platform_identifier(config.platform), info.version_display, info.filename);
    auto bytes = http_get(url, context.http, info.size);
    if (!bytes) return fail(bytes.error());
    // A body that is too long was stopped in `http_get`; this catches one that is too short when
    // no length was stated.
    if (bytes->size() != info.size) return fail("update size mismatch");
    const Sha256 digest = sha256_digest(bytes_of(*bytes));
    // Compares text exactly, so the manifest's digest has to be in lower-case hex.
    if (hex_lower(digest) != info.sha256) return fail("update checksum mismatch");
    auto key = parse_public_key(config.release_public_key);
    // The signature covers the 32 raw digest bytes, not their hex text or the file. `key` has a
    // value, since `verify_manifest` parsed the same text before.
    if (!verify_signature_b64(digest, info.signature, *key)) return fail("update signature verification failed");
    auto name = update_file_name(info.filename);
    if (!name) return fail("update has no usable file name");
    // Done only after all the checks, so a failed download leaves the file kept by an earlier one
    // in place.
    auto folder = prepare_update_download(context.temp_folder, config.product_id);
    if (!folder) return fail(folder.error());
    const fs::path installer = *folder / *name;
    if (auto written = write_update_file(installer, *bytes); !written) return fail(written.error());
    return installer;
}

std::string launch_verified_update(const fs::path& installer, const InstallContext& context) {
    // Has to come before the steps below, which stop a running show and are not undone here.
    if (auto can = context.launcher->can_launch(installer); !can) return can.error();
    const WindDown& down = context.wind_down;
    // Runs the steps in the listed order, each finishing before the next. Pointers are used so
    // that the functions are not copied.
    for (const auto* step : {&down.cancel_export, &down.flush_settings, &down.close_network_midi_sessions,
                             &down.announce_link_shutdown, &down.stop_all_cues, &down.wait_export_finished}) {
        // A step that was not set is skipped; calling an empty `std::function` would throw.
        if (*step) (*step)();
    }
    return context.launcher->launch(installer);
}

// The text returned is not always a failed download: with the Linux launcher, a verified and
// stored update also ends here, with the text that says where the file is.
std::string install_update(const UpdateInfo& info, const UpdateClientConfig& config, const InstallContext& context) {
    auto installer = download_verified_update(info, config, context);
    if (!installer) return installer.error();
    return launch_verified_update(*installer, context);
}

}  // namespace api
