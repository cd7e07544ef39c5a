#pragma once
// Reading a small file that the user may have replaced by anything: a named pipe with no writer,
// a link to a device that never ends ("/dev/zero"), a folder, a file of gigabytes. Only a regular
// file is read, and only up to a bound; everything else is refused at once, before a byte is read
// and without waiting (the open does not block on a pipe or a device). Links are followed: a
// link to a regular file is read like the file. Blocking; any thread.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/expected.hpp"

namespace core {

struct FileReadFailure {
    enum class Kind : unsigned char {
        System,      // the open, the status or a read failed: `error` says why
        NotRegular,  // a folder, a named pipe, a socket or a device
        TooLarge,    // more than the bound
    };
    Kind kind = Kind::System;
    std::error_code error;  // System: the system's reason; NotRegular: is_a_directory for a folder
    std::string what;       // NotRegular: "a folder", "a named pipe", "a socket", "a device"

    bool missing() const { return kind == Kind::System && error == std::errc::no_such_file_or_directory; }
    // "Permission denied", "it is a named pipe", "it is larger than 4 MiB" (for `limit`).
    std::string reason(std::size_t limit) const;
};

// What a file of `mode` that is no regular file is, for a message: "a folder", "a named pipe",
// "a socket", "a device".
const char* kind_of_non_file(mode_t mode);

// The whole file, or why not. The bound is checked from the size before reading and again while
// reading, should the file grow meanwhile.
expected<std::string, FileReadFailure> read_regular_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace core
