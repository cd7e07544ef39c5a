#include "abandoned_files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/core.h>

#include "core/unique_fd.hpp"

namespace core::detail {

namespace {

std::optional<std::string> executable_of(const std::string& proc_entry) {
    char buffer[4096];
    const ssize_t n = ::readlink(proc_entry.c_str(), buffer, sizeof buffer);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

bool another_copy_of_us(pid_t pid) {
    if (pid == ::getpid()) return false;
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    const auto ours = executable_of("/proc/self/exe");
    const auto theirs = executable_of(fmt::format("/proc/{}/exe", pid));
    // A process we may not even inspect does not run as us, so it writes none of our files.
    return ours && theirs && *ours == *theirs;
}

Abandoned remove_if_abandoned(const std::filesystem::path& path, std::optional<FileIdentity> identity) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return Abandoned::NotThere;
    struct stat held {};
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) return Abandoned::NotThere;
    if (identity && (held.st_dev != identity->device || held.st_ino != identity->inode)) return Abandoned::NotThere;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return Abandoned::InUse;  // its writer is at work
    // Still the file we locked: a writer renames its file only while holding the lock, so under
    // our lock the name can no longer change.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        return Abandoned::NotThere;
    }
    return ::unlink(path.c_str()) == 0 ? Abandoned::Removed : Abandoned::NotThere;
}

}  // namespace core::detail
