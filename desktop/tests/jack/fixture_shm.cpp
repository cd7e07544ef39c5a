// Under the `jack` fixture this program sees the fixture server's /dev/shm (FOLDER/shm beside the
// file TOLVANE_JACK_SERVER_FILE names, see scripts/jack-fixture): it is bound over /dev/shm in a
// mount namespace of the program's own, before main, while the program has one thread. JACK keeps
// its servers' sockets and the metadata database every client opens there, and a client killed
// inside jack_client_open (as a desk that another test kills can be) leaves that database locked
// for every later client; the machine's /dev/shm is shared with such programs, this one is not.
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

bool bind_fixture_shm() {
    const char* file = std::getenv("TOLVANE_JACK_SERVER_FILE");
    if (file == nullptr) return false;  // listing the tests, or run by hand without a server
    const auto shm = std::filesystem::path(file).parent_path() / "shm";
    const auto fail = [&](const char* step) {
        std::fprintf(stderr, "cannot see the JACK fixture's /dev/shm (%s): %s: %s\n", shm.c_str(), step,
                     std::strerror(errno));
        std::_Exit(1);
    };
    if (::unshare(CLONE_NEWNS) != 0) fail("unshare");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("make the mounts private");
    if (::mount(shm.c_str(), "/dev/shm", nullptr, MS_BIND, nullptr) != 0) fail("bind");
    return true;
}

[[maybe_unused]] const bool in_fixture_shm = bind_fixture_shm();

}  // namespace
