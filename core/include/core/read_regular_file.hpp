#pragma once
// Opening and reading a file that the user may have replaced by anything: a named pipe with no
// writer, a link to a device that never ends ("/dev/zero"), a folder, a file of gigabytes. Only a
// regular file is opened, and a whole read only up to a bound; everything else is refused at
// once, before a byte is read or written and without waiting (the open does not block on a pipe
// or a device). Every file the desk opens by name goes through `open_regular_file`, or through
// `read_regular_file` when it is read whole. Blocking; any thread.
#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/expected.hpp"
#include "core/unique_fd.hpp"

namespace core {

struct FileReadFailure {
    enum class Kind : unsigned char {
        System,      // the open, the status or a read failed: `error` says why
        NotRegular,  // a folder, a named pipe, a socket, a device or (not followed) a link
        TooLarge,    // more than the bound
    };
    Kind kind = Kind::System;
    std::error_code error;  // System: the system's reason; NotRegular: is_a_directory for a folder
    std::string what;       // NotRegular: "a folder", "a named pipe", "a socket", "a device", "a link"

    bool missing() const { return kind == Kind::System && error == std::errc::no_such_file_or_directory; }
    // "Permission denied", "it is a named pipe", "it is larger than 4 MiB" (for `limit`).
    std::string reason(std::size_t limit) const;
};

// What a file of `mode` that is no regular file is, for a message: "a folder", "a named pipe",
// "a socket", "a device".
const char* kind_of_non_file(mode_t mode);

enum class Links : unsigned char {
    Follow,  // a link to a regular file is opened like the file
    Refuse,  // a link is refused as "a link" (for the desk's own files, which are never links)
};

struct OpenedFile {
    UniqueFd fd;
    std::uint64_t size = 0;  // at the open
};

// `flags` as for open(2) (O_RDONLY, O_WRONLY | O_APPEND | O_CREAT, ...); O_CLOEXEC, O_NOCTTY and
// O_NONBLOCK are added, the last being without effect on the regular file that is kept.
// `create_mode` applies with O_CREAT.
expected<OpenedFile, FileReadFailure> open_regular_file(const std::filesystem::path& path, int flags = O_RDONLY,
                                                        mode_t create_mode = 0644, Links links = Links::Follow);

// The whole file, or why not. The bound is checked from the size before reading and again while
// reading, should the file grow meanwhile.
expected<std::string, FileReadFailure> read_regular_file(const std::filesystem::path& path, std::size_t limit,
                                                         Links links = Links::Follow);

}  // namespace core
