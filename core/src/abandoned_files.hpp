#pragma once
// What the clean-ups of killed writers share (atomic_write.cpp, unfinished_files.cpp): whether a
// process may still be writing, and the removal of a file under its writer's lock.
#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "core/atomic_write.hpp"

namespace core::detail {

// Whether a running process with this id might still be writing: it is another running copy of
// this program. This process's own writes, and everyone's, are told apart by their lock.
bool another_copy_of_us(pid_t pid);

enum class Abandoned : unsigned char { Removed, InUse, NotThere };

// Removes `path` when it is a plain file (not followed), nobody holds its flock and, when given,
// it is the file `identity` names. InUse: its writer holds the lock; NotThere: no such file, or
// another one.
Abandoned remove_if_abandoned(const std::filesystem::path& path, std::optional<FileIdentity> identity = std::nullopt);

}  // namespace core::detail
