#pragma once
// Replacing a file so that a reader, a crash or a power cut sees either the old or the new
// content, never a torn mix: write a temporary file beside the target, flush it to disk, rename
// it over the target, then flush the folder.
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "core/expected.hpp"

namespace core {

struct AtomicWriteOptions {
    // Permission bits of the new file; 0600 for files that hold secrets.
    unsigned mode = 0644;
};

// The temporary file's name: the target's name, the process id and a per-process counter, with
// the extension ".tmp" ("settings.ron.4711.3.tmp"), in the target's folder.
std::filesystem::path atomic_write_temp_path(const std::filesystem::path& target);

// On failure the target is untouched and no temporary file is left behind.
expected<void, std::error_code> atomic_write(const std::filesystem::path& target, std::span<const std::byte> bytes,
                                             AtomicWriteOptions options = {});
expected<void, std::error_code> atomic_write(const std::filesystem::path& target, std::string_view text,
                                             AtomicWriteOptions options = {});

}  // namespace core
