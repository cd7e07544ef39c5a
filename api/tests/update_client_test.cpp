/*
 * Drives install_update and check_for_update against a local HTTPS server, then tests the download
 * folder, file name and crypto helpers directly. Release builds installer bytes and a signed
 * manifest; a test changes a detail, serves the result and looks at the outcome. The fixture
 * passes the server's address through TOLVANE_SERVER_URL, so serve_from must run before the call
 * under test. Wind-down steps and RecordingInstaller write to one shared journal_, which shows
 * their order or, when empty, that a refusal came before any of them.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "api/update_client.hpp"
#include "api/update_crypto.hpp"
#include "https_test_server.hpp"

namespace fs = std::filesystem;
using namespace api;

namespace {

// Binary mode keeps the bytes as they are, which matters when a downloaded file is compared with
// the installer. A file that cannot be opened reads as empty text.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Signs with the test release key of tests/data (its public half is release-test-key.pub.b64).
std::string sign_b64(std::span<const std::uint8_t> message) {
    FILE* file = std::fopen(TOLVANE_TEST_DATA "/release-test-key.pem", "r");
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // An Ed25519 signature is 64 bytes. In base64 that is 22 groups of 4, so 88 characters plus
    // the terminating NUL, which fits the 100 bytes of text below.
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    // The null digest type is required for Ed25519, which signs the message in one call without a
    // separate hash.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(context, signature, &length, message.data(), message.size());
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    unsigned char text[100];
    // The returned count leaves out the NUL, so the string is built from exactly the base64
    // characters.
    const int n = EVP_EncodeBlock(text, signature, static_cast<int>(length));
    return std::string(reinterpret_cast<char*>(text), static_cast<std::size_t>(n));
}

// Adds quotes but escapes nothing, so it suits only values without quotes, backslashes or control
// characters.
std::string json_text(const std::string& s) { return "\"" + s + "\""; }

// A release: the installer bytes and a manifest for them, signed as the maker signs.
struct Release {
    std::string installer = "installer bytes of the new release";
    std::string platform = "linux";
    // Above the 1000 that SetUp gives the running version, so an unchanged Release counts as
    // newer.
    std::uint64_t epoch = 2000;
    std::string filename = "Tolvane Setup.exe";
    std::optional<std::uint64_t> size;  // none: the installer's
    std::optional<std::string> sha256;  // none: the right digest
    std::optional<std::string> signature;
    bool sign_manifest = true;
    // When false, the platform is left out of the manifest although the manifest signature still
    // covers it.
    bool name_platform = true;

    // Fills in what the test left unset, then signs. Overrides of size, digest or signature go in
    // before the manifest is signed, so the manifest signature stays valid for the size and digest
    // and the test reaches the later check it aims at.
    UpdateInfo info() const {
        UpdateInfo info;
        info.version_epoch = epoch;
        info.version_display = "2027.01.02-0304";
        info.filename = filename;
        info.size = size.value_or(installer.size());
        const Sha256 digest = sha256_digest(bytes_of(installer));
        info.sha256 = sha256.value_or(hex_lower(digest));
        // The file signature covers the 32 raw digest bytes, neither the hex text nor the file
        // itself; two rows of InstallRefusals depend on that difference.
        info.signature = signature.value_or(sign_b64(digest));
        info.notes = "- faster";
        if (name_platform) info.platform = platform_from_identifier(platform);
        if (sign_manifest) {
            // Signs a copy that has its platform set, because manifest_signing_text gives nullopt
            // without one and the result is dereferenced here.
            UpdateInfo signed_form = info;
            signed_form.platform = platform_from_identifier(platform);
            info.manifest_signature = sign_b64(bytes_of(*manifest_signing_text(signed_form)));
        }
        return info;
    }
    // Writes the manifest as the server would send it. Unset optional members are left out instead
    // of being written as null, and the notes must match those in info, since a test compares the
    // parsed result with it.
    std::string manifest_json() const {
        const UpdateInfo i = info();
        std::string out = "{\"version_epoch\":" + std::to_string(i.version_epoch) +
                          ",\"version_display\":" + json_text(i.version_display) + ",\"filename\":" + json_text(i.filename) +
                          ",\"size\":" + std::to_string(i.size) + ",\"sha256\":" + json_text(i.sha256) +
                          ",\"signature\":" + json_text(i.signature) + ",\"notes\":\"- faster\"";
        if (i.platform) out += ",\"platform\":" + json_text(platform);
        if (i.manifest_signature) out += ",\"manifest_signature\":" + json_text(*i.manifest_signature);
        return out + "}";
    }
};

// Test double that keeps a reference to the fixture's journal, so a launch lands in the same list
// as the wind-down steps and their order can be compared. The journal must outlive it.
class RecordingInstaller final : public InstallerLauncher {
public:
    explicit RecordingInstaller(std::vector<std::string>& journal) : journal_(journal) {}
    // An empty expected means success, so install_update goes on to the wind-down and the launch.
    core::expected<void, std::string> can_launch(const fs::path&) override { return {}; }
    // Where the real one ends the process with code 0, the double records it and returns "".
    std::string launch(const fs::path& installer) override {
        // Records the bare file name, because the folder above it contains the process id and
        // differs between runs.
        journal_.push_back("launch " + installer.filename().string() + " /S");
        journal_.push_back("exit 0");
        return "";
    }

private:
    std::vector<std::string>& journal_;
};

class UpdateClient : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side apart. Removing the folder
        // first clears what an aborted run with the same id left behind.
        temp_ = fs::temp_directory_path() / ("update-client-" + std::to_string(::getpid()));
        fs::remove_all(temp_);
        fs::create_directories(temp_);
        config_ = update_client_config();
        // The epoch that releases are compared with: 2000 is newer, 1000 is the same, 999 is
        // older.
        config_.version_epoch = 1000;
        // Public half of the key sign_b64 uses, so signatures made here verify.
        config_.release_public_key = read_text(TOLVANE_TEST_DATA "/release-test-key.pub.b64");
    }
    // The environment belongs to the whole process; without the reset the next test would start
    // with the address of a server that is gone.
    void TearDown() override {
        ::unsetenv("TOLVANE_SERVER_URL");
        fs::remove_all(temp_);
    }
    // Needed again for every new server, because the port changes with each one.
    void serve_from(const api_test::HttpsTestServer& server) {
        ::setenv("TOLVANE_SERVER_URL", server.base_url().c_str(), 1);
    }
    HttpOptions http(std::chrono::seconds read_timeout = std::chrono::seconds(15)) const {
        HttpOptions options;
        options.read_timeout = read_timeout;
        options.total_timeout = std::chrono::seconds(60);
        // The server's own certificate serves as the CA file, so the connection does not depend on
        // the system's certificate store.
        options.ca_file = TOLVANE_TEST_DATA "/server-cert.pem";
        return options;
    }
    // Keeps a pointer to the launcher, which must therefore outlive the returned context. Each
    // wind-down step just writes its name to journal_.
    InstallContext context(InstallerLauncher& launcher) {
        InstallContext c;
        c.http = http();
        c.temp_folder = temp_;
        c.launcher = &launcher;
        // The inner lambda stores the char pointer, not a copy of the text; this holds because
        // string literals live for the whole program.
        auto note = [this](const char* step) { return [this, step] { journal_.push_back(step); }; };
        c.wind_down = {note("cancel export"), note("flush settings"), note("close network midi"),
                       note("announce link shutdown"), note("stop all cues"), note("wait export")};
        return c;
    }

    fs::path temp_;
    UpdateClientConfig config_;
    std::vector<std::string> journal_;
};

TEST_F(UpdateClient, GoodUpdateIsVerifiedKeptAndLaunchedAfterTheWindDown) {
    Release release;
    api_test::HttpsTestServer server([&](const std::string&) { return api_test::Reply{.body = release.installer}; });
    serve_from(server);
    RecordingInstaller launcher(journal_);
    EXPECT_EQ(install_update(release.info(), config_, context(launcher)), "");
    // Exactly one request is expected, with the space in the file name sent as %20.
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/api/download/linux/2027.01.02-0304/Tolvane%20Setup.exe"});
    const std::vector<std::string> expected = {"cancel export", "flush settings", "close network midi",
                                               "announce link shutdown", "stop all cues", "wait export",
                                               "launch Tolvane Setup.exe /S", "exit 0"};
    // The launch has to follow the last wind-down step, and the exit entry has to be the final
    // one.
    EXPECT_EQ(journal_, expected);
}

TEST_F(UpdateClient, LinuxKeepsTheVerifiedFileAndStopsNothing) {
    Release release;
    api_test::HttpsTestServer server([&](const std::string&) { return api_test::Reply{.body = release.installer}; });
    serve_from(server);
    // Uses the system launcher instead of the double. Its refusal is expected after the download
    // was verified, so the file is kept and the failure text says where.
    InstallContext c = context(system_installer_launcher());
    const std::string failure = install_update(release.info(), config_, c);
    const std::string prefix = "installing updates is not supported here; the verified file is at ";
    ASSERT_TRUE(failure.starts_with(prefix)) << failure;
    // What follows the prefix is the path itself.
    const fs::path kept = failure.substr(prefix.size());
    EXPECT_EQ(read_text(kept), release.installer);
    struct stat info {};
    ASSERT_EQ(::stat(kept.parent_path().c_str(), &info), 0);
    // The mask drops the file type bits; 0700 means that only the owner can enter the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(journal_.empty()) << "no show is wound down for an update that cannot be installed";
}

// Each row spoils one thing in an otherwise good release or reply and names a piece of the failure
// text it must cause. No row may reach the wind-down or leave a file behind.
TEST_F(UpdateClient, InstallRefusals) {
    struct Case {
        const char* name;
        Release release;
        api_test::Reply reply;  // empty body: the release's installer
        const char* failure;
    };
    // Applies a change to a fresh default Release, so rows cannot affect one another.
    auto with = [](auto change) {
        Release r;
        change(r);
        return r;
    };
    const Release good;
    const Sha256 digest = sha256_digest(bytes_of(good.installer));
    std::string upper = hex_lower(digest);
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The installer has 34 bytes. The first row states 3 and then holds the connection, so the
    // refusal must come from the header alone; the second claims 34 + 5 = 39 in the manifest while
    // 34 arrive. The upper-case digest has the right value, which shows that the comparison is by
    // exact text. Epochs 999 and 1000 are both refused against 1000, so a release must be strictly
    // newer.
    const Case cases[] = {
        {"stated length differs (before the body)", good, {.stated_length = 3, .head_only = true}, "update size mismatch"},
        {"short body", with([](Release& r) { r.size = r.installer.size() + 5; }), {}, "update size mismatch"},
        {"upper-case digest", with([&](Release& r) { r.sha256 = upper; }), {}, "update checksum mismatch"},
        {"signature over the hex digest",
         with([&](Release& r) { r.signature = sign_b64(bytes_of(hex_lower(digest))); }), {},
         "update signature verification failed"},
        {"signature over the file", with([&](Release& r) { r.signature = sign_b64(bytes_of(good.installer)); }), {},
         "update signature verification failed"},
        {"unsigned manifest", with([](Release& r) { r.sign_manifest = false; }), {}, "update manifest signature verification failed"},
        {"signed manifest without platform", with([](Release& r) { r.name_platform = false; }), {},
         "update manifest signature verification failed"},
        {"replayed older release", with([](Release& r) { r.epoch = 999; }), {}, "update is not newer than this version"},
        {"same release", with([](Release& r) { r.epoch = 1000; }), {}, "update is not newer than this version"},
        {"another product", with([](Release& r) { r.platform = "saltera-windows"; }), {},
         "update is for a different product or platform"},
        {"this product for Windows", with([](Release& r) { r.platform = "windows"; }), {},
         "update is for a different product or platform"},
        {"file name ..", with([](Release& r) { r.filename = ".."; }), {}, "update has no usable file name"},
        {"404", good, {.status = 404}, "HTTP status 404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal_.clear();
        api_test::Reply reply = c.reply;
        // The 404 row keeps its empty body; the others get the installer they would download.
        if (reply.body.empty() && reply.status == 200) reply.body = c.release.installer;
        // A server per row gives a fresh port and ends the held connection of the first row when
        // it is destroyed.
        api_test::HttpsTestServer server([&](const std::string&) { return reply; });
        serve_from(server);
        RecordingInstaller launcher(journal_);
        const std::string failure = install_update(c.release.info(), config_, context(launcher));
        EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
        EXPECT_TRUE(journal_.empty());
    }
    EXPECT_TRUE(fs::is_empty(temp_)) << "nothing is written for a refused update";
}

TEST_F(UpdateClient, AddressesThatAreNotHttpsAreRefused) {
    Release release;
    RecordingInstaller launcher(journal_);
    for (const char* base : {"http://updates.example.invalid", "ftp://127.0.0.1", "", "updates"}) {
        ::setenv("TOLVANE_SERVER_URL", base, 1);
        // The ftp address shows that a loopback host does not excuse another scheme.
        EXPECT_NE(install_update(release.info(), config_, context(launcher)).find("must use https"), std::string::npos) << base;
    }
    // Plain http passes for loopback, but the whole host has to match: 127.0.0.1.example.com
    // merely begins like a loopback address, and in the last address the name before the @ is user
    // information, not a host.
    EXPECT_TRUE(check_server_url("http://127.0.0.1:8080/x"));
    EXPECT_TRUE(check_server_url("http://localhost/"));
    EXPECT_FALSE(check_server_url("http://127.0.0.1.example.com/"));
    EXPECT_FALSE(check_server_url("http://evil.example@/"));
    // A redirect from https to http is not followed.
    api_test::HttpsTestServer server([&](const std::string&) {
        return api_test::Reply{.status = 302, .location = "http://127.0.0.1:9/x"};
    });
    serve_from(server);
    EXPECT_FALSE(install_update(release.info(), config_, context(launcher)).empty());
    EXPECT_TRUE(journal_.empty());
}

TEST_F(UpdateClient, NoReleaseKeyNoUpdate) {
    const Release release;
    api_test::HttpsTestServer server([&](const std::string&) { return api_test::Reply{.body = release.manifest_json()}; });
    serve_from(server);
    config_.release_public_key = "";
    // The default context carries neither the fixture's launcher nor its steps; the refusal has to
    // be the same text that the check gives below.
    EXPECT_EQ(install_update(release.info(), config_, InstallContext{}), "no release public key baked into this build");
    EXPECT_EQ(std::get<UpdateCheckFailed>(check_for_update(config_, http())).text,
              "no release public key baked into this build");
}

// A check has three outcomes: an offer, nothing newer, or a failure with text. Unlike an install,
// an equal or older release is no failure here.
TEST_F(UpdateClient, CheckOffersOnlyAVerifiedNewerRelease) {
    struct Case {
        const char* name;
        Release release;
        int status;
        const char* outcome;  // "newer", "current" or the failure text
    };
    auto with = [](auto change) {
        Release r;
        change(r);
        return r;
    };
    // Against the running 1000, the default 2000 is newer, while 1000 and 10 are current.
    const Case cases[] = {
        {"newer", Release(), 200, "newer"},
        {"equal", with([](Release& r) { r.epoch = 1000; }), 200, "current"},
        {"older", with([](Release& r) { r.epoch = 10; }), 200, "current"},
        {"unsigned", with([](Release& r) { r.sign_manifest = false; }), 200, "update manifest signature verification failed"},
        {"other platform", with([](Release& r) { r.platform = "macos"; }), 200, "update is for a different product or platform"},
        {"404", Release(), 404, "HTTP status 404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api_test::HttpsTestServer server([&](const std::string&) {
            return api_test::Reply{.status = c.status, .body = c.release.manifest_json()};
        });
        serve_from(server);
        const auto outcome = check_for_update(config_, http());
        if (std::string(c.outcome) == "newer") {
            ASSERT_TRUE(std::holds_alternative<UpdateNewer>(outcome));
            // Compares a parsed manifest with a second call of info. This works because Ed25519
            // signing is deterministic, so both calls give the same signatures.
            EXPECT_EQ(std::get<UpdateNewer>(outcome).info, c.release.info());
        } else if (std::string(c.outcome) == "current") {
            EXPECT_TRUE(std::holds_alternative<UpdateCurrent>(outcome));
        } else {
            ASSERT_TRUE(std::holds_alternative<UpdateCheckFailed>(outcome));
            EXPECT_NE(std::get<UpdateCheckFailed>(outcome).text.find(c.outcome), std::string::npos)
                << std::get<UpdateCheckFailed>(outcome).text;
        }
        // One request per check, also after a 404, so there is no retry.
        EXPECT_EQ(server.targets(), std::vector<std::string>{"/api/update/latest?platform=linux"});
    }
}

TEST_F(UpdateClient, AnAnswerBeyondTheManifestsBoundIsRefusedNamingTheAddress) {
    // 2 << 20 is 2097152 spaces, twice the 1048576 bytes named in the expected text.
    api_test::HttpsTestServer server([](const std::string&) { return api_test::Reply{.body = std::string(2u << 20, ' ')}; });
    serve_from(server);
    const auto outcome = check_for_update(config_, http());
    ASSERT_TRUE(std::holds_alternative<UpdateCheckFailed>(outcome));
    EXPECT_EQ(std::get<UpdateCheckFailed>(outcome).text,
              "the answer from (" + server.base_url() + "/api/update/latest?platform=linux) is larger than 1048576 bytes");
}

TEST_F(UpdateClient, SilentServerFailsAfterTheReadTimeOut) {
    api_test::HttpsTestServer server([](const std::string&) { return api_test::Reply{.silent = true}; });
    serve_from(server);
    // One second replaces the helper's default of 15 to keep the test short. The server holds the
    // connection until its destructor runs.
    const auto outcome = check_for_update(config_, http(std::chrono::seconds(1)));
    ASSERT_TRUE(std::holds_alternative<UpdateCheckFailed>(outcome));
}

// Surrounds one genuine leftover folder with near misses: a file with the prefix, a folder in
// another case, and a link with the prefix to a folder elsewhere. The leftover must go with its
// contents, and what the link points to must survive.
TEST_F(UpdateClient, DownloadFolderCleanUpRemovesOnlyOwnFolders) {
    fs::create_directories(temp_ / "tolvane-dl-0011223344556677" / "inner");
    std::ofstream(temp_ / "tolvane-dl-file") << "kept";
    fs::create_directories(temp_ / "Tolvane-dl-case");
    fs::create_directories(temp_ / "elsewhere");
    std::ofstream(temp_ / "elsewhere" / "precious") << "kept";
    fs::create_directory_symlink(temp_ / "elsewhere", temp_ / "tolvane-dl-link");
    auto folder = prepare_update_download(temp_, "tolvane");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_FALSE(fs::exists(temp_ / "tolvane-dl-0011223344556677"));
    EXPECT_TRUE(fs::exists(temp_ / "tolvane-dl-file"));
    EXPECT_TRUE(fs::exists(temp_ / "Tolvane-dl-case"));
    EXPECT_TRUE(fs::exists(temp_ / "elsewhere" / "precious"));
    // The prefix has 11 characters, so the name is 11 + 16 = 27 long.
    EXPECT_EQ(folder->filename().string().size(), std::string("tolvane-dl-").size() + 16);
    EXPECT_TRUE(fs::is_empty(*folder));
    auto second = prepare_update_download(temp_, "tolvane");
    ASSERT_TRUE(second);
    EXPECT_FALSE(fs::exists(*folder)) << "an earlier attempt's folder goes at the next attempt";
}

// Both kinds of slash separate components, whatever the platform. Input that leaves no usable last
// component gives nullopt, and so does a bare drive such as "C:".
TEST(UpdateFileName, LastComponentOnly) {
    EXPECT_EQ(update_file_name("setup.exe"), "setup.exe");
    EXPECT_EQ(update_file_name("2027/setup.exe"), "setup.exe");
    EXPECT_EQ(update_file_name("a\\b\\setup.exe"), "setup.exe");
    EXPECT_EQ(update_file_name(".."), std::nullopt);
    EXPECT_EQ(update_file_name("a/.."), std::nullopt);
    EXPECT_EQ(update_file_name(""), std::nullopt);
    EXPECT_EQ(update_file_name("/"), std::nullopt);
    EXPECT_EQ(update_file_name("C:"), std::nullopt);
}

TEST(UpdateCrypto, Vectors) {
    EXPECT_EQ(hex_lower(sha256_digest(bytes_of("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(decode_base64("aGk="), std::vector<std::uint8_t>({'h', 'i'}));
    EXPECT_EQ(decode_base64("aGk"), std::nullopt);
    EXPECT_EQ(decode_base64("aG=k"), std::nullopt);
    // The last letter of "aGk=" is 36, binary 100100, whose two low bits are unused and zero. In
    // "aGl=" it is 37, binary 100101, so a spare bit is set and strict decoding refuses it.
    EXPECT_EQ(decode_base64("aGl="), std::nullopt) << "non-zero padding bits";
    // Valid base64, but it decodes to 2 bytes where a key needs 32.
    EXPECT_FALSE(parse_public_key("aGk="));
    // Blanks and line ends around the key text are trimmed before decoding.
    auto key = parse_public_key("  " + read_text(TOLVANE_TEST_DATA "/release-test-key.pub.b64") + "\n");
    ASSERT_TRUE(key);
    const std::string signature = sign_b64(bytes_of("message"));
    EXPECT_TRUE(verify_signature_b64(bytes_of("message"), signature, *key));
    EXPECT_FALSE(verify_signature_b64(bytes_of("messagE"), signature, *key));
    // 84 characters are still valid base64 but decode to 63 bytes, one short of a signature.
    EXPECT_FALSE(verify_signature_b64(bytes_of("message"), signature.substr(0, 84), *key));
}

}  // namespace
