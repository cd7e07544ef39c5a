/*
 * Identifies a file in two ways: one stat call for the fingerprint, or a full read for the sums.
 * The read loop feeds each block to the CRC and the XXH3 state together, so both describe the same
 * bytes from a single pass. Sums are returned only once the end of the file is reached.
 */
#include "engine/tracks/file_sums.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>
#include <libdeflate.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <vector>

#include "core/read_regular_file.hpp"
#include "core/unique_fd.hpp"

namespace tolvane::engine {

namespace {

// Call it directly after the failed system call, since a later call may overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

struct Xxh3Free {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::byte> bytes) noexcept {
    // libdeflate's folding CRC (carry-less multiply where the CPU has it) runs at several GB/s,
    // several times zlib's: an export checksums every byte it copies.
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

std::optional<Fingerprint> file_fingerprint(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // Negative seconds would wrap in the unsigned sum below, where 1 s and 5 ns give
    // 1,000,000,005.
    if (info.st_mtim.tv_sec < 0) return std::nullopt;
    Fingerprint fingerprint;
    fingerprint.size = static_cast<std::uint64_t>(info.st_size);
    fingerprint.mtime_ns = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000u +
                           static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
    fingerprint.ctime_secs = info.st_ctim.tv_sec;
    fingerprint.ctime_nanos = info.st_ctim.tv_nsec;
    fingerprint.inode = info.st_ino;
    return fingerprint;
}

core::expected<Sums, std::error_code> file_checksum_and_hash(const std::filesystem::path& path) {
    // A FIFO or a device never ends.
    auto opened = core::open_regular_file(path);
    if (!opened) {
        const core::FileReadFailure& failure = opened.error();
        // Whatever error code the failure carries is passed on; a refusal without one becomes
        // invalid_argument below.
        if (failure.kind == core::FileReadFailure::Kind::System || failure.error) return core::unexpected(failure.error);
        return core::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    const core::UniqueFd fd = std::move(opened->fd);
    std::unique_ptr<XXH3_state_t, Xxh3Free> hash(XXH3_createState());
    if (!hash || XXH3_64bits_reset(hash.get()) != XXH_OK) {
        return core::unexpected(std::make_error_code(std::errc::not_enough_memory));
    }
    constexpr std::size_t buffer_size = 1 << 20;
    std::vector<std::byte> buffer(buffer_size);
    std::uint32_t crc = 0;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            // A signal interrupted the read before it delivered data, so neither sum has advanced
            // and the read can be repeated.
            if (errno == EINTR) continue;
            return core::unexpected(last_error());
        }
        if (got == 0) break;
        // A read may fill only part of the buffer; the rest still holds older bytes and must stay
        // out of the sums.
        const std::span<const std::byte> bytes(buffer.data(), static_cast<std::size_t>(got));
        crc = crc32_update(crc, bytes);
        XXH3_64bits_update(hash.get(), bytes.data(), bytes.size());
    }
    return Sums{crc, XXH3_64bits_digest(hash.get())};
}

}  // namespace tolvane::engine
