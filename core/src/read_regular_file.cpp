#include "core/read_regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/core.h>

#include "core/unique_fd.hpp"

namespace core {

namespace {

FileReadFailure system_failure(int error) { return {FileReadFailure::Kind::System, {error, std::generic_category()}, {}}; }

FileReadFailure not_regular(mode_t mode) {
    const std::error_code error = S_ISDIR(mode) ? std::make_error_code(std::errc::is_a_directory) : std::error_code();
    return {FileReadFailure::Kind::NotRegular, error, S_ISLNK(mode) ? "a link" : kind_of_non_file(mode)};
}

std::string size_text(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return fmt::format("{} KiB", bytes >> 10);
    return fmt::format("{} bytes", bytes);
}

}  // namespace

const char* kind_of_non_file(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "no regular file";
}

std::string FileReadFailure::reason(std::size_t limit) const {
    switch (kind) {
        case Kind::System: return error.message();
        case Kind::NotRegular: return error == std::errc::is_a_directory ? error.message() : "it is " + what;
        case Kind::TooLarge: return "it is larger than " + size_text(limit);
    }
    return error.message();
}

expected<OpenedFile, FileReadFailure> open_regular_file(const std::filesystem::path& path, int flags,
                                                        mode_t create_mode, Links links) {
    // Without O_NONBLOCK the open of a named pipe waits for the other end, and that of a device
    // may wait on the device.
    flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (links == Links::Refuse) flags |= O_NOFOLLOW;
    // A device is not even opened where the look tells (opening some has effects of its own);
    // the status of what was opened decides all the same, for what was swapped in after the look.
    struct stat info {};
    const int looked = links == Links::Refuse ? ::lstat(path.c_str(), &info) : ::stat(path.c_str(), &info);
    if (looked == 0 && !S_ISREG(info.st_mode)) return unexpected(not_regular(info.st_mode));
    UniqueFd fd(::open(path.c_str(), flags, create_mode));
    if (!fd.valid()) {
        const int error = errno;
        // A pipe with no reader refuses a writer (ENXIO), as does a socket any open; a link not to
        // be followed gives ELOOP. Say what stands there instead of the system's riddle.
        if ((error == ENXIO || error == ELOOP) && ::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
            (!S_ISLNK(info.st_mode) || links == Links::Refuse)) {
            return unexpected(not_regular(info.st_mode));
        }
        return unexpected(system_failure(error));
    }
    if (::fstat(fd.get(), &info) != 0) return unexpected(system_failure(errno));
    if (!S_ISREG(info.st_mode)) return unexpected(not_regular(info.st_mode));
    return OpenedFile{std::move(fd), static_cast<std::uint64_t>(info.st_size)};
}

expected<std::string, FileReadFailure> read_regular_file(const std::filesystem::path& path, std::size_t limit, Links links) {
    auto opened = open_regular_file(path, O_RDONLY, 0, links);
    if (!opened) return unexpected(std::move(opened.error()));
    if (opened->size > limit) return unexpected(FileReadFailure{FileReadFailure::Kind::TooLarge, {}, {}});
    const UniqueFd fd = std::move(opened->fd);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(opened->size));
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected(system_failure(errno));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > limit) return unexpected(FileReadFailure{FileReadFailure::Kind::TooLarge, {}, {}});
    }
    return bytes;
}

}  // namespace core
