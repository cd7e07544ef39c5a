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

expected<std::string, FileReadFailure> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    // Without O_NONBLOCK the open of a named pipe waits for a writer, and that of a device may
    // wait on the device. A regular file ignores the flag.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) return unexpected(system_failure(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return unexpected(system_failure(errno));
    if (!S_ISREG(info.st_mode)) {
        const std::error_code error = S_ISDIR(info.st_mode) ? std::make_error_code(std::errc::is_a_directory) : std::error_code();
        return unexpected(FileReadFailure{FileReadFailure::Kind::NotRegular, error, kind_of_non_file(info.st_mode)});
    }
    if (static_cast<std::uint64_t>(info.st_size) > limit) return unexpected(FileReadFailure{FileReadFailure::Kind::TooLarge, {}, {}});
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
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
