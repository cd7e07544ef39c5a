#pragma once
// A ZIP writer of stored (uncompressed) entries, which is all an export needs: audio does not
// compress, and storing costs one read and one write of each file.
//
// Each entry's local header is written with the size the caller announces and patched with the
// CRC-32 (and the real size, should the file have changed) once its data is through, so no data
// descriptors are needed. ZIP64 fields are written for an entry announced as large, and for any
// offset, size or entry count that does not fit the classic 32- or 16-bit field: an archive past
// 4 GiB made of smaller files stays readable. Names are "/"-separated and flagged as UTF-8 when
// they are not ASCII. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "core/expected.hpp"

namespace tolvane::engine::exporting {

// Where the archive's bytes go. `patch` overwrites bytes already appended (never past the end).
class ZipSink {
public:
    virtual ~ZipSink() = default;
    virtual std::error_code append(std::span<const std::byte> bytes) = 0;
    virtual std::error_code patch(std::uint64_t offset, std::span<const std::byte> bytes) = 0;
};

// A sink on an open file descriptor (not owned) with an output buffer of `capacity` bytes.
// Appends that do not fit bypass the buffer once it is flushed.
class BufferedFileSink final : public ZipSink {
public:
    BufferedFileSink(int fd, std::size_t capacity);
    std::error_code append(std::span<const std::byte> bytes) override;
    std::error_code patch(std::uint64_t offset, std::span<const std::byte> bytes) override;
    std::error_code flush();

private:
    std::error_code write_out(std::span<const std::byte> bytes);

    int fd_;
    std::vector<std::byte> buffer_;
    std::size_t used_ = 0;
    std::uint64_t buffer_start_ = 0;  // file offset of buffer_[0]
};

// An MS-DOS date and time (two-second steps) in local time; 1980-01-01 00:00:00 for a time
// whose year lies outside 1980-2107.
struct DosTime {
    std::uint16_t time = 0;
    std::uint16_t date = (1 << 5) | 1;
};
DosTime dos_time(std::time_t when);

// Size from which an entry must be announced as large (4,294,967,295 bytes).
inline constexpr std::uint64_t zip64_entry_size = 0xFFFFFFFFu;

class StoredZipWriter {
public:
    explicit StoredZipWriter(ZipSink& sink) : sink_(sink) {}

    // Starts an entry of about `expected_size` bytes; `large` asks for ZIP64 sizes (required
    // when the data may reach zip64_entry_size). Ends the previous entry first.
    core::expected<void, std::string> start_entry(std::string name, DosTime time, std::uint64_t expected_size,
                                                  bool large);
    core::expected<void, std::string> write(std::span<const std::byte> bytes);
    // Ends the last entry and writes the central directory and end records.
    core::expected<void, std::string> finish();

    std::uint64_t bytes_written() const noexcept { return offset_; }

private:
    struct Entry {
        std::string name;
        DosTime time;
        bool large = false;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        std::uint64_t expected_size = 0;
        std::uint64_t offset = 0;
    };
    core::expected<void, std::string> end_entry();
    core::expected<void, std::string> put(std::span<const std::byte> bytes);

    ZipSink& sink_;
    std::vector<Entry> entries_;
    bool open_ = false;
    std::uint64_t offset_ = 0;
};

}  // namespace tolvane::engine::exporting
