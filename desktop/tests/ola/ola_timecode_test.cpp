// Art-Net timecode input against an implementation nobody here wrote: OLA's `ola_timecode` sends
// through a private `olad` whose Art-Net node listens on loopback, and the desk's input task
// takes every rate's packet into the clock of the source at that rate.
//
// Art-Net has a fixed port (6454) and olad announces itself by broadcast, so the test runs again
// in a child process inside a network namespace of its own, where only the loopback exists:
// nothing it sends leaves that namespace and no other test's port is touched. It is skipped where
// OLA is not installed (Debian's `ola` starts a system-wide olad when installed, so the package
// list leaves it out) or where no namespace can be made (not root).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/timecode/artnet_input.hpp"
#include "engine/timecode/clock.hpp"
#include "support/artnet_listener.hpp"
#include "support/private_network.hpp"
#include "support/wait_for.hpp"

extern char** environ;

namespace tolvane::engine::timecode {
namespace {

using namespace std::chrono_literals;

bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    return false;
}

// Starts a program with its output appended to `log`; `as` non-null: under that user (olad
// refuses to run as root).
pid_t spawn(std::vector<std::string> args, const passwd* as, const std::string& log) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const uid_t uid = as ? as->pw_uid : 0;
    const gid_t gid = as ? as->pw_gid : 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (as != nullptr && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (out >= 0) ::close(out);
    return pid;
}

int wait_exit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls `done` for up to `limit` without failing the test: a miss is for the caller to retry.
template <class F>
bool arrived_within(F done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// olad's configuration: every plugin off but Art-Net, which binds the loopback.
void write_olad_config(const std::filesystem::path& folder) {
    for (const char* plugin : {"dummy", "e131", "espnet", "ftdidmx", "gpio", "karate", "kinet", "milinst", "opendmx",
                               "openpixelcontrol", "osc", "pathport", "renard", "sandnet", "shownet", "spi",
                               "stageprofi", "uartdmx", "usbdmx", "usbserial"}) {
        std::ofstream(folder / (std::string("ola-") + plugin + ".conf")) << "enabled = false\n";
    }
    std::ofstream(folder / "ola-artnet.conf") << "enabled = true\nip = 127.0.0.1\nuse_loopback = true\n";
}

TEST(OlaTimecode, ArtnetInputTakesOlasTimecodeAtEveryRate) {
    if (!on_path("olad") || !on_path("ola_timecode")) GTEST_SKIP() << "OLA is not installed (apt-get install ola)";
    if (!test_support::run_in_private_network()) return;

    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    char folder_name[] = "/tmp/tolvane-ola-XXXXXX";
    ASSERT_NE(::mkdtemp(folder_name), nullptr);
    const std::filesystem::path folder(folder_name);
    write_olad_config(folder);
    // olad keeps its settings up to date in these files.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ASSERT_EQ(::chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ASSERT_EQ(::chown(folder_name, nobody->pw_uid, nobody->pw_gid), 0);
    const std::string log = (folder / "olad.log").string();
    // Ends olad however the test ends: a daemon left behind would keep the namespace alive.
    struct Daemon {
        pid_t pid;
        ~Daemon() {
            if (pid <= 0) return;
            ::kill(pid, SIGTERM);
            wait_exit(pid);
        }
    } olad{spawn({"olad", "-c", folder.string(), "--no-http", "--no-register-with-dns-sd", "-l", "2"}, nobody, log)};
    ASSERT_GT(olad.pid, 0);

    const std::vector<TimecodeSource> sources{
        {.id = "film", .fps = TimecodeFps::Fps24, .kind = TimecodeKind::Input, .host = "Art-Net"},
        {.id = "ebu", .fps = TimecodeFps::Fps25, .kind = TimecodeKind::Input, .host = "Art-Net"},
        {.id = "df", .fps = TimecodeFps::Fps2997Df, .kind = TimecodeKind::Input, .host = "Art-Net"},
        {.id = "smpte", .fps = TimecodeFps::Fps30, .kind = TimecodeKind::Input, .host = "Art-Net"},
    };
    sync_timecode_registries(sources);
    // Both sockets take address reuse, and a datagram to the node's own address reaches only the
    // socket bound last: bind the desk's after olad's node is up (its RPC answers once it is).
    const std::string client_log = (folder / "ola_timecode.log").string();
    ASSERT_TRUE(test_support::wait_for(
        [&] { return wait_exit(spawn({"ola_timecode", "00:00:00:00"}, nullptr, client_log)) == 0; },
        "olad to answer; see " + log, 20s));
    test_support::ArtnetListener input(
        {.port = 6454, .lister = test_support::ArtnetListener::no_adapters, .tick = 100ms, .bind_retry = 200ms});
    ASSERT_TRUE(input.wait_until_listening());

    struct Row {
        const char* format;
        const char* label;
        const char* source;
        std::int64_t count;
    };
    const Row rows[] = {
        {"FILM", "00:00:10:12", "film", 252},
        {"EBU", "10:00:00:05", "ebu", 900005},
        {"DF", "00:01:00:02", "df", 1800},
        {"SMPTE", "01:00:00:00", "smpte", 108000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        const auto clock = find_timecode_clock(row.source);
        // A datagram lost on the way is sent again.
        auto delivered = [&] {
            if (wait_exit(spawn({"ola_timecode", "-f", row.format, row.label}, nullptr, client_log)) != 0) return false;
            return arrived_within([&] { return clock->read_anchor().frame == row.count; }, 1s);
        };
        EXPECT_TRUE(test_support::wait_for(delivered, "the clock to take the frame", 20s))
            << "anchor " << clock->read_anchor().frame << ", expected " << row.count << "; see " << log;
    }

    input.shutdown();
    sync_timecode_registries({});
    std::error_code ec;
    if (!HasFailure()) std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace tolvane::engine::timecode
