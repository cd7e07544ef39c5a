#pragma once
// A file's identity, cheaply from its metadata (`Fingerprint`) and exactly from its content
// (`Sums`: CRC-32 as zlib computes it and XXH3-64 with seed 0). The analysis cache trusts a
// stored record for a path while the fingerprint is unchanged and keys analyses by the sums; the
// bounce records the checksum of what it wrote. No shared state: call from any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

#include "core/expected.hpp"

namespace tolvane::engine {

struct Fingerprint {
    std::uint64_t size = 0;
    std::uint64_t mtime_ns = 0;  // since 1970-01-01 UTC
    // Status-change time (seconds, nanoseconds) and inode number: a file replaced in place with the
    // same size and modification time (a restored take) still gets a new fingerprint.
    std::int64_t ctime_secs = 0;
    std::int64_t ctime_nanos = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

struct Sums {
    std::uint32_t checksum = 0;  // CRC-32/ISO-HDLC
    std::uint64_t hash = 0;      // XXH3-64, seed 0
    friend bool operator==(const Sums&, const Sums&) = default;
};

// The project's one CRC-32 (IEEE 802.3, the value zlib's crc32 gives): continue `crc` (0 to
// start) over `bytes`. The analysis cache, the sums and the export archive all use it.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::byte> bytes) noexcept;

// From the file's metadata, following links; none when it cannot be read or the file was last
// modified before 1970. Never reads the content. Blocking.
std::optional<Fingerprint> file_fingerprint(const std::filesystem::path& path);

// Reads the whole file once in 1 MiB steps. Fails with the system's error when the file cannot be
// opened or a read fails (no partial sums), and for anything but a regular file (a FIFO or a
// device is never read). Blocking.
core::expected<Sums, std::error_code> file_checksum_and_hash(const std::filesystem::path& path);

}  // namespace tolvane::engine
