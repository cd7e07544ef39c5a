/*
 * Gathers a file's bytes unchanged through POSIX calls; one that cannot be opened gives an empty
 * string.
 */
#pragma once
// Whole-file reads for tests.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace test_support {

inline std::string read_file(const std::filesystem::path& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[8192];
    // A read error ends the loop as end of file does, keeping the bytes already read.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

}  // namespace test_support
