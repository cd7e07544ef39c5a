/*
 * Finds the sample data of WAV files by walking their chunk headers, without reading the samples.
 * read_wav_layout checks one file: the format chunk must come before the data chunk, and the first
 * data chunk ends the walk. check_split_inputs runs it over a list and demands one common format,
 * so split_recording can use the first layout as the format of all. The limits enforced here are
 * what its block and header arithmetic rests on.
 */
#include "engine/split/wav_layout.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "core/unique_fd.hpp"
#include "core/read_regular_file.hpp"
#include "engine/export/file_names.hpp"

namespace tolvane::engine::split {
namespace {

// Bounds the walk, so a file made of many tiny chunks cannot keep it going; after 64 chunks
// without data the file counts as having none.
constexpr int max_chunks = 64;
constexpr std::uint32_t max_sample_rate = 768'000;
constexpr std::uint16_t tag_pcm = 1;
constexpr std::uint16_t tag_float = 3;
// With this tag the real one stands in the first two bytes of the sub-format field, at byte 24 of
// the chunk body.
constexpr std::uint16_t tag_extensible = 0xFFFE;

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const unsigned char* p) {
    // Widened before shifting: a byte promotes to signed int, and one of 0x80 or more shifted by
    // 24 would run into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Reads up to `size` bytes at `offset`; the count read, or -1 with errno set.
ssize_t read_at(int fd, void* out, std::size_t size, std::uint64_t offset) {
    // Loops over short reads and stops at end of file, so a count below `size` means the file
    // ended there. pread takes the offset as an argument and leaves the descriptor's position
    // alone.
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, static_cast<char*>(out) + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

std::string format_text(const WavLayout& l) {
    return fmt::format("{} ch, {} Hz, {}-bit{}", l.channels, l.sample_rate, l.bits_per_sample, l.is_float ? " float" : "");
}

}  // namespace

std::string file_name_text(const std::filesystem::path& path) {
    return path.has_filename() ? exporting::path_text(path.filename()) : std::string();
}

core::expected<WavLayout, std::string> read_wav_layout(const std::filesystem::path& path) {
    const std::string name = file_name_text(path);
    auto opened = core::open_regular_file(path);
    if (!opened) return core::unexpected(fmt::format("{}: {}", name, opened.error().reason(0)));
    const core::UniqueFd file = std::move(opened->fd);
    const std::uint64_t file_size = opened->size;

    unsigned char riff[12];
    // A file shorter than 12 bytes and a failed read get the same message as a wrong signature.
    // The RIFF size in bytes 4-7 is not used; limits come from the real file size.
    if (read_at(file.get(), riff, 12, 0) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return core::unexpected(fmt::format("{} is not a WAV file", name));

    // Stays empty until a format chunk has passed all checks, which is how a data chunk that comes
    // too early is noticed.
    std::optional<WavLayout> format;
    std::uint64_t offset = 12;
    for (int chunk = 0; chunk < max_chunks; ++chunk) {
        unsigned char header[8];
        const ssize_t got = read_at(file.get(), header, 8, offset);
        if (got < 0) return core::unexpected(errno_text(errno));
        if (got != 8) return core::unexpected(fmt::format("{} has no audio data", name));
        const std::uint32_t size = u32(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            // Room for more than the 26 bytes looked at below; a longer chunk is read in part and
            // still skipped by its full size.
            std::array<unsigned char, 64> body{};
            const std::size_t want = std::min<std::size_t>(size, body.size());
            const ssize_t read = read_at(file.get(), body.data(), want, offset + 8);
            if (read < 0) return core::unexpected(errno_text(errno));
            const std::size_t have = std::min<std::size_t>(want, static_cast<std::size_t>(read));
            // The basic fields take 16 bytes; the extensible tag ends at byte 26, hence the second
            // length check.
            if (have < 16) return core::unexpected(fmt::format("{} has a broken header", name));
            std::uint16_t tag = u16(body.data());
            if (tag == tag_extensible) {
                if (have < 26) return core::unexpected(fmt::format("{} is not PCM audio", name));
                tag = u16(body.data() + 24);
            }
            if (tag != tag_pcm && tag != tag_float) return core::unexpected(fmt::format("{} is not PCM audio", name));
            const std::uint16_t bits = u16(body.data() + 14);
            // Samples are moved as whole bytes, so a depth such as 12 or 20 bits is refused.
            if (bits == 0 || bits % 8 != 0) return core::unexpected(fmt::format("{} is not PCM audio", name));
            const std::uint32_t rate = u32(body.data() + 4);
            if (rate == 0 || rate > max_sample_rate)
                return core::unexpected(fmt::format("{} has an unsupported sample rate ({} Hz)", name, rate));
            const std::uint16_t channels = u16(body.data() + 2);
            // The stored block size must equal the computed one: 6 channels of 24 bits need 18.
            // This also rules out empty frames, by which data_size is divided later, and frames
            // above 65535 bytes.
            if (channels == 0 || u16(body.data() + 12) != bits / 8 * channels)
                return core::unexpected(fmt::format("{} has a broken header", name));
            // Offset and size are filled in when the data chunk is reached.
            format = WavLayout{0, 0, rate, channels, bits, tag == tag_float};
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!format) return core::unexpected(fmt::format("{} has a broken header", name));
            WavLayout layout = *format;
            layout.data_offset = offset + 8;
            // Guards the unsigned subtraction, which would wrap if the file ended before the data
            // offset.
            const std::uint64_t available = file_size > layout.data_offset ? file_size - layout.data_offset : 0;
            // With a stated size of 4294967295, 1003 bytes available and 4-byte frames, the length
            // is 1003 and the data size 1000; the 3 bytes of a broken last frame are dropped.
            const std::uint64_t length = size != 0 && size <= available ? size : available;
            layout.data_size = length - length % layout.frame_bytes();
            return layout;
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte: size 5 moves on
        // by 14. The 64-bit sum keeps a huge size from wrapping back to an earlier offset.
        offset += 8 + std::uint64_t{size} + (size % 2);
    }
    return core::unexpected(fmt::format("{} has no audio data", name));
}

core::expected<std::vector<WavLayout>, std::string> check_split_inputs(const std::vector<std::filesystem::path>& paths) {
    if (paths.empty()) return core::unexpected(std::string("No files"));
    std::vector<WavLayout> layouts;
    for (const auto& p : paths) {
        auto layout = read_wav_layout(p);
        if (!layout) return core::unexpected(layout.error());
        layouts.push_back(*layout);
    }
    const WavLayout& first = layouts.front();
    // Testing the first file is enough, since the loop below holds the others to the same channel
    // count.
    if (first.channels < 2) return core::unexpected(std::string("Mono files have nothing to split"));
    // Offsets and lengths may differ between files; only the format has to match. The message
    // names the first file that differs and shows both formats, as in "b.wav is 2 ch, 44100 Hz,
    // 16-bit, a.wav is 2 ch, 48000 Hz, 16-bit".
    for (std::size_t i = 1; i < layouts.size(); ++i) {
        const WavLayout& l = layouts[i];
        if (l.channels != first.channels || l.sample_rate != first.sample_rate ||
            l.bits_per_sample != first.bits_per_sample || l.is_float != first.is_float)
            return core::unexpected(fmt::format("{} is {}, {} is {}", file_name_text(paths[i]), format_text(l),
                                                file_name_text(paths[0]), format_text(first)));
    }
    return layouts;
}

}  // namespace tolvane::engine::split
