/*
 * Stores bytes under a new name beside the source: an exclusive create claims the name, a part
 * file takes the bytes and is flushed and closed, and a rename puts it over the empty claim.
 * write_part_file leaves its partial file behind on failure; write_bounce_file removes it together
 * with the claim.
 */
#include "engine/bounce/bounce_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/read_regular_file.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"

namespace tolvane::engine::bounce {
namespace {

namespace fs = std::filesystem;

// Call it straight after the failing call, before anything else can change errno.
std::error_code last_error() { return {errno, std::system_category()}; }

core::expected<void, std::error_code> write_part_file(const fs::path& part, std::span<const std::byte> bytes) {
    // O_TRUNC empties a part file left over from an interrupted write.
    auto opened = core::open_regular_file(part, O_WRONLY | O_CREAT | O_TRUNC, 0666, core::Links::Refuse);
    if (!opened) {
        const core::FileReadFailure& failure = opened.error();
        if (failure.kind == core::FileReadFailure::Kind::System || failure.error) return core::unexpected(failure.error);
        return core::unexpected(std::make_error_code(std::errc::invalid_argument));  // a pipe, a device or a link
    }
    core::UniqueFd fd = std::move(opened->fd);
    const std::byte* data = bytes.data();
    std::size_t left = bytes.size();
    // write() may take fewer bytes than asked, so the loop continues from where it stopped; an
    // interrupted call is repeated unchanged.
    while (left > 0) {
        const ssize_t n = ::write(fd.get(), data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return core::unexpected(last_error());
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // On disk before the name points at it: a crash leaves the old empty file, never a torn one.
    if (::fsync(fd.get()) != 0) return core::unexpected(last_error());
    // Closed by hand because some file systems report a write error only here, and a destructor
    // could not return it.
    if (const int error = fd.close(); error != 0) return core::unexpected(std::error_code(error, std::system_category()));
    return {};
}

}  // namespace

std::string bounce_base_name(const fs::path& source) {
    const std::string name = source.filename().string();
    if (name.empty() || !core::is_valid_utf8(name)) return "track";
    std::string base = name;
    const std::size_t dot = name.rfind('.');
    // A leading dot is part of the name: ".take" stays whole. ".." has its last dot at 1, so it
    // needs its own test.
    if (dot != std::string::npos && dot != 0 && name != "..") base = name.substr(0, dot);
    constexpr std::string_view marker = " bounced ";
    const std::size_t at = base.rfind(marker);
    if (at != std::string::npos) {
        // "Song bounced 2" becomes "Song", while "Song bounced 2b" stays. Only the last marker
        // goes: "A bounced 1 bounced 2" gives "A bounced 1".
        const std::string_view digits = std::string_view(base).substr(at + marker.size());
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) base.resize(at);
    }
    return base;
}

core::expected<fs::path, std::error_code> write_bounce_file(const fs::path& source, std::span<const std::byte> bytes) {
    const fs::path folder = source.parent_path();
    const std::string base = bounce_base_name(source);
    fs::path target;
    for (std::uint64_t n = 1;; ++n) {
        target = folder / fmt::format("{} bounced {}.flac", base, n);
        // O_EXCL tests and creates in one step, so two bounces cannot claim the same name. The
        // descriptor closes at once; the empty file holds the name.
        core::UniqueFd reserved(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (reserved.valid()) break;
        // Only a taken name moves on to the next number; another error could recur for every n and
        // never end the loop.
        if (errno != EEXIST) return core::unexpected(last_error());
    }
    fs::path part = target;
    // "Song bounced 1.flac" gives "Song bounced 1.flac.part", in the same folder, as rename()
    // cannot cross file systems.
    part.replace_extension("flac.part");
    auto written = write_part_file(part, bytes);
    if (written && ::rename(part.c_str(), target.c_str()) != 0) written = core::unexpected(last_error());
    if (!written) {
        // unlink, not remove: whatever stood in the part file's way (a folder) is not ours.
        ::unlink(part.c_str());
        ::unlink(target.c_str());
        return core::unexpected(written.error());
    }
    return target;
}

}  // namespace tolvane::engine::bounce
