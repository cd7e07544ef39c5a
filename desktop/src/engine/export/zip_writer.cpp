/*
 * Builds a ZIP archive of uncompressed entries as one forward stream, going back only to correct
 * header fields. Headers are assembled in a small little-endian byte list and pass, like the data,
 * through one function that appends to the sink and advances the archive offset. Starting an entry
 * or finishing first closes the entry still open, which patches its checksum and sizes. The entry
 * list collected on the way becomes the central directory. The file sink may still hold the tail
 * in its buffer after that, so its owner has to flush it last.
 */
#include "engine/export/zip_writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/tracks/file_sums.hpp"

namespace tolvane::engine::exporting {
namespace {

// Stored low byte first, so this one appears in the file as 50 4B 03 04, which begins with the
// letters PK.
constexpr std::uint32_t local_signature = 0x04034b50;
constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint16_t zip64_extra_id = 0x0001;
constexpr std::uint16_t utf8_flag = 1 << 11;
constexpr std::uint16_t version_classic = 20;
constexpr std::uint16_t version_zip64 = 45;
// Both limits double as markers: a classic field holding all ones sends the reader to the ZIP64
// field, so a real value equal to the limit needs ZIP64 too.
constexpr std::uint32_t max32 = 0xFFFFFFFFu;
constexpr std::uint16_t max16 = 0xFFFFu;

// Collects header fields in the little-endian order ZIP prescribes, whatever the byte order of the
// machine.
class Bytes {
public:
    void u16(std::uint16_t v) {
        out_.push_back(static_cast<std::byte>(v & 0xFF));
        out_.push_back(static_cast<std::byte>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v & 0xFFFF));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v & max32));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void text(const std::string& s) {
        for (char c : s) out_.push_back(static_cast<std::byte>(c));
    }
    std::span<const std::byte> span() const { return out_; }
    std::size_t size() const { return out_.size(); }

private:
    std::vector<std::byte> out_;
};

// Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative and
// pass for ASCII.
bool is_ascii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::uint16_t flags_of(const std::string& name) { return is_ascii(name) ? 0 : utf8_flag; }

std::uint32_t clamp32(std::uint64_t v) { return v >= max32 ? max32 : static_cast<std::uint32_t>(v); }

std::string system_text(std::error_code ec) { return ec.message(); }

}  // namespace

BufferedFileSink::BufferedFileSink(int fd, std::size_t capacity) : fd_(fd), buffer_(capacity) {}

// Loops because write may take only part of the bytes, and starts again when a signal interrupts
// it before anything was written.
std::error_code BufferedFileSink::write_out(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return {errno, std::generic_category()};
        }
        // A write that takes nothing without an error would otherwise keep this loop running
        // forever.
        if (n == 0) return std::make_error_code(std::errc::io_error);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

// With a capacity of 1000 and 900 bytes used, appending 300 flushes the 900, moves buffer_start_
// to 900 and leaves the 300 in the buffer.
std::error_code BufferedFileSink::append(std::span<const std::byte> bytes) {
    if (bytes.empty()) return {};
    if (bytes.size() <= buffer_.size() - used_) {
        std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
        return {};
    }
    // The older bytes must reach the file before the new ones, or the archive would be out of
    // order.
    if (auto ec = flush()) return ec;
    if (bytes.size() >= buffer_.size()) {
        if (auto ec = write_out(bytes)) return ec;
        // The buffer is empty here, so its first byte now stands for the file position after the
        // bytes just written.
        buffer_start_ += bytes.size();
        return {};
    }
    std::memcpy(buffer_.data(), bytes.data(), bytes.size());
    used_ = bytes.size();
    return {};
}

// Offsets count from the first appended byte and are used as file positions, so the descriptor
// must start at position 0. A patch may straddle the border: with buffer_start_ at 1000, four
// bytes at 998 put two on disk and two at the front of the buffer.
std::error_code BufferedFileSink::patch(std::uint64_t offset, std::span<const std::byte> bytes) {
    // The part before the buffer is on disk already; the rest is still in the buffer.
    if (offset < buffer_start_) {
        const auto on_disk = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), buffer_start_ - offset));
        auto piece = bytes.first(on_disk);
        auto at = static_cast<off_t>(offset);
        while (!piece.empty()) {
            // pwrite leaves the file position alone, so later appends still continue at the end.
            const ssize_t n = ::pwrite(fd_, piece.data(), piece.size(), at);
            if (n < 0) {
                if (errno == EINTR) continue;
                return {errno, std::generic_category()};
            }
            piece = piece.subspan(static_cast<std::size_t>(n));
            at += n;
        }
        bytes = bytes.subspan(on_disk);
        offset += on_disk;
    }
    // No bounds check: the range must lie within bytes already appended.
    if (!bytes.empty()) std::memcpy(buffer_.data() + (offset - buffer_start_), bytes.data(), bytes.size());
    return {};
}

std::error_code BufferedFileSink::flush() {
    if (used_ == 0) return {};
    if (auto ec = write_out(std::span(buffer_).first(used_))) return ec;
    buffer_start_ += used_;
    used_ = 0;
    return {};
}

DosTime dos_time(std::time_t when) {
    std::tm local{};
    if (!::localtime_r(&when, &local)) return {};
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107) return {};
    DosTime t;
    // Seven bits of year, four of month, five of day: 15 March 2024 gives (44 << 9) | (3 << 5) |
    // 15 = 22639. The year check above keeps the first part within 0 to 127.
    t.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    // Seconds are halved to fit five bits, so 13:45:31 is stored as 13:45:30.
    t.time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return t;
}

core::expected<void, std::string> StoredZipWriter::put(std::span<const std::byte> bytes) {
    if (auto ec = sink_.append(bytes)) return core::unexpected(system_text(ec));
    // Advances only after a successful append, since entry and directory offsets are taken from
    // it.
    offset_ += bytes.size();
    return {};
}

core::expected<void, std::string> StoredZipWriter::start_entry(std::string name, DosTime time,
                                                               std::uint64_t expected_size, bool large) {
    if (auto ended = end_entry(); !ended) return ended;
    if (name.size() > max16) return core::unexpected("entry name too long: " + name);
    // offset_ is still the position of the local header here; the patches and the central record
    // rely on that.
    Entry entry{std::move(name), time, large, 0, 0, expected_size, offset_};
    // A size that does not fit is written as 0; end_entry then finds it differs from the real one
    // and patches it.
    const bool known32 = !large && expected_size < max32;
    Bytes h;
    h.u32(local_signature);
    h.u16(large ? version_zip64 : version_classic);
    h.u16(flags_of(entry.name));
    h.u16(0);  // stored
    h.u16(time.time);
    h.u16(time.date);
    h.u32(0);  // CRC-32, patched when the entry ends
    h.u32(large ? max32 : known32 ? static_cast<std::uint32_t>(expected_size) : 0);
    h.u32(large ? max32 : known32 ? static_cast<std::uint32_t>(expected_size) : 0);
    // A large entry's ZIP64 field also carries its offset, as its central record does (below):
    // Info-ZIP's unzip reads the local field by the central record's overflowed fields, and
    // other readers take only the sizes from it.
    h.u16(static_cast<std::uint16_t>(entry.name.size()));
    // Four bytes of id and length, then three 8-byte values.
    h.u16(large ? 28 : 0);
    h.text(entry.name);
    if (large) {
        h.u16(zip64_extra_id);
        h.u16(24);
        h.u64(expected_size);
        h.u64(expected_size);
        h.u64(offset_);
    }
    if (auto written = put(h.span()); !written) return written;
    // Listed only once its header is written, so a failed header leaves no entry for the
    // directory.
    entries_.push_back(std::move(entry));
    open_ = true;
    return {};
}

// Needs a started entry. The checksum carries over between calls, so the data may come in pieces.
core::expected<void, std::string> StoredZipWriter::write(std::span<const std::byte> bytes) {
    Entry& entry = entries_.back();
    entry.crc = crc32_update(entry.crc, bytes);
    entry.size += bytes.size();
    return put(bytes);
}

core::expected<void, std::string> StoredZipWriter::end_entry() {
    if (!open_) return {};
    open_ = false;
    Entry& entry = entries_.back();
    // 4,294,967,295 itself is refused because it is the ZIP64 marker; one byte less still fits.
    if (!entry.large && entry.size >= max32)
        return core::unexpected(entry.name + ": the file grew past 4 GiB while it was copied");
    Bytes fix;
    fix.u32(entry.crc);
    // The checksum follows 14 bytes: the signature (4) and five 2-byte fields.
    if (auto ec = sink_.patch(entry.offset + 14, fix.span())) return core::unexpected(system_text(ec));
    if (entry.size != entry.expected_size) {
        Bytes sizes;
        if (entry.large) {
            sizes.u64(entry.size);
            sizes.u64(entry.size);
            // Skips the 30 fixed bytes, the name and the 4-byte id and length; for a 9-byte name
            // the sizes begin 43 bytes into the header.
            if (auto ec = sink_.patch(entry.offset + 30 + entry.name.size() + 4, sizes.span()))
                return core::unexpected(system_text(ec));
        } else {
            sizes.u32(static_cast<std::uint32_t>(entry.size));
            sizes.u32(static_cast<std::uint32_t>(entry.size));
            // The classic sizes directly follow the 4-byte checksum at 14.
            if (auto ec = sink_.patch(entry.offset + 18, sizes.span())) return core::unexpected(system_text(ec));
        }
    }
    return {};
}

core::expected<void, std::string> StoredZipWriter::finish() {
    if (auto ended = end_entry(); !ended) return ended;
    const std::uint64_t directory_offset = offset_;
    for (const Entry& entry : entries_) {
        // A record that needs ZIP64 for any field moves all three there. Info-ZIP's unzip decides
        // which fields a central ZIP64 field holds partly by the previous entry's local header,
        // so a record after a large entry holding only its offset would be misread.
        const bool zip64 = entry.large || entry.size >= max32 || entry.offset >= max32;
        Bytes extra;
        if (zip64) {
            extra.u16(zip64_extra_id);
            extra.u16(24);
            extra.u64(entry.size);
            extra.u64(entry.size);
            extra.u64(entry.offset);
        }
        const std::uint16_t version = extra.size() > 0 ? version_zip64 : version_classic;
        Bytes c;
        c.u32(central_signature);
        // Made on a Unix host with the mode rw-r--r--: unzip would read names of an MS-DOS host as
        // code page 437 despite the UTF-8 flag; Windows readers go by the flag.
        c.u16(static_cast<std::uint16_t>((3 << 8) | version));
        c.u16(version);
        c.u16(flags_of(entry.name));
        c.u16(0);
        c.u16(entry.time.time);
        c.u16(entry.time.date);
        c.u32(entry.crc);
        c.u32(zip64 ? max32 : static_cast<std::uint32_t>(entry.size));
        c.u32(zip64 ? max32 : static_cast<std::uint32_t>(entry.size));
        c.u16(static_cast<std::uint16_t>(entry.name.size()));
        c.u16(static_cast<std::uint16_t>(extra.size()));
        c.u16(0);  // comment
        c.u16(0);  // disk
        c.u16(0);  // internal attributes
        c.u32(0100644u << 16);  // external attributes: a regular file, rw-r--r--
        c.u32(zip64 ? max32 : static_cast<std::uint32_t>(entry.offset));
        c.text(entry.name);
        if (auto written = put(c.span()); !written) return written;
        if (auto written = put(extra.span()); !written) return written;
    }
    const std::uint64_t directory_size = offset_ - directory_offset;
    const std::uint64_t count = entries_.size();
    // 65,535 entries already need ZIP64, because that count is the marker in the 16-bit field.
    const bool zip64_end = count >= max16 || directory_size >= max32 || directory_offset >= max32;
    Bytes e;
    if (zip64_end) {
        const std::uint64_t record_offset = offset_;
        e.u32(zip64_end_signature);
        // Length of the rest of this record: 2 + 2 + 4 + 4 + 4 * 8 bytes. The locator after it is
        // not counted.
        e.u64(44);
        e.u16(version_zip64);
        e.u16(version_zip64);
        e.u32(0);
        e.u32(0);
        e.u64(count);
        e.u64(count);
        e.u64(directory_size);
        e.u64(directory_offset);
        e.u32(zip64_locator_signature);
        e.u32(0);
        // The locator has a fixed size and sits right before the classic end record, so a reader
        // working back from the end finds the ZIP64 record through it.
        e.u64(record_offset);
        e.u32(1);
    }
    e.u32(end_signature);
    e.u16(0);
    e.u16(0);
    // Each field is clamped on its own: 70,000 entries give 65,535 here and 70,000 in the ZIP64
    // record, while a small directory size stays exact.
    e.u16(count >= max16 ? max16 : static_cast<std::uint16_t>(count));
    e.u16(count >= max16 ? max16 : static_cast<std::uint16_t>(count));
    e.u32(clamp32(directory_size));
    e.u32(clamp32(directory_offset));
    e.u16(0);
    return put(e.span());
}

}  // namespace tolvane::engine::exporting
