/*
 * Keeps a small note on disk beside the work on a file, so that a later call can remove what a
 * killed process left half written. UnfinishedFileNote::write records the open file's device,
 * inode and absolute path under a name that holds the writer's pid, and the returned object
 * unlinks the note when it is destroyed. remove_unfinished_files walks the folder, picks the notes
 * by name, and hands the path and identity of each readable one to remove_if_abandoned before it
 * drops the note.
 */
#include "core/unfinished_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "abandoned_files.hpp"
#include "core/unique_fd.hpp"

namespace core {

namespace {
namespace fs = std::filesystem;

constexpr std::string_view note_extension = ".note";
// A path the system opens is at most 4,096 bytes; anything longer is no note of ours.
constexpr std::size_t max_note_size = 4096 + 64;

// The writer's pid of a note named "<pid>.<counter>.note"; none for other names.
std::optional<pid_t> note_pid(std::string_view name) {
    std::uint64_t pid = 0;
    std::uint64_t counter = 0;
    const char* end = name.data() + name.size();
    auto [after_pid, pid_error] = std::from_chars(name.data(), end, pid);
    if (pid_error != std::errc() || after_pid == name.data() || after_pid == end || *after_pid != '.') return std::nullopt;
    auto [after_counter, counter_error] = std::from_chars(after_pid + 1, end, counter);
    if (counter_error != std::errc() || after_counter == after_pid + 1) return std::nullopt;
    if (std::string_view(after_counter, static_cast<std::size_t>(end - after_counter)) != note_extension) return std::nullopt;
    // The upper bound keeps the cast to pid_t from changing the value, and 0 names no process.
    if (pid == 0 || pid > static_cast<std::uint64_t>(INT32_MAX) || name.front() == '+') return std::nullopt;
    return static_cast<pid_t>(pid);
}

struct Note {
    FileIdentity identity;
    fs::path file;
};

// "<device> <inode>\n<path>"; none when the note is not of that form.
std::optional<Note> read_note(const fs::path& path) {
    // O_NOFOLLOW refuses a symbolic link in the note's place, and O_NONBLOCK keeps the open from
    // waiting for a writer if the name belongs to a FIFO.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    // One byte more than is allowed, so that an overlong note shows as too big below instead of
    // being cut to fit.
    std::string text(max_note_size + 1, '\0');
    std::size_t size = 0;
    for (ssize_t n = 0; size < text.size(); size += static_cast<std::size_t>(n)) {
        n = ::read(fd.get(), text.data() + size, text.size() - size);
        // An interrupted read counts as zero bytes and goes round again; end of file and real
        // errors leave the loop.
        if (n < 0 && errno == EINTR) n = 0;
        else if (n <= 0) break;
    }
    if (size > max_note_size) return std::nullopt;
    text.resize(size);
    const auto newline = text.find('\n');
    if (newline == std::string::npos || newline + 1 >= text.size()) return std::nullopt;
    Note note;
    const char* end = text.data() + newline;
    auto [after_device, device_error] = std::from_chars(text.data(), end, note.identity.device);
    if (device_error != std::errc() || after_device == end || *after_device != ' ') return std::nullopt;
    auto [after_inode, inode_error] = std::from_chars(after_device + 1, end, note.identity.inode);
    if (inode_error != std::errc() || after_inode != end) return std::nullopt;
    note.file = text.substr(newline + 1);
    // A relative path would resolve against this process's working directory, not the writer's.
    if (!note.file.is_absolute()) return std::nullopt;
    return note;
}

std::error_code write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return {errno, std::generic_category()};
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

UnfinishedFileNote UnfinishedFileNote::write(const fs::path& folder, const fs::path& file, int fd) {
    static std::atomic<std::uint64_t> counter{0};
    struct stat st {};
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    if (ec || ::fstat(fd, &st) != 0) return {};
    UnfinishedFileNote made;
    made.note_ = folder / fmt::format("{}.{}{}", ::getpid(), counter.fetch_add(1, std::memory_order_relaxed), note_extension);
    UniqueFd out(::open(made.note_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid()) return {};
    // The form read_note parses, for example "2049 131", a newline, then "/shows/a.mov". The
    // identity comes from the open descriptor, not from looking the path up again.
    const std::string text = fmt::format("{} {}\n", static_cast<std::uint64_t>(st.st_dev),
                                         static_cast<std::uint64_t>(st.st_ino)) + absolute.native();
    // A note cut short (a full disk) still goes with `made`, or as unreadable after a kill.
    (void)write_all(out.get(), text);
    return made;
}

// The exchange leaves the source's path empty, so its destructor unlinks nothing and the note has
// one owner.
UnfinishedFileNote::UnfinishedFileNote(UnfinishedFileNote&& other) noexcept
    : note_(std::exchange(other.note_, fs::path())) {}

UnfinishedFileNote& UnfinishedFileNote::operator=(UnfinishedFileNote&& other) noexcept {
    if (this != &other) {
        // Takes over the note held so far and unlinks it when the block ends.
        UnfinishedFileNote dropped(std::move(*this));
        note_ = std::exchange(other.note_, fs::path());
    }
    return *this;
}

UnfinishedFileNote::~UnfinishedFileNote() {
    if (!note_.empty()) ::unlink(note_.c_str());
}

std::vector<fs::path> remove_unfinished_files(const fs::path& folder) {
    std::vector<fs::path> removed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto pid = note_pid(it->path().filename().native());
        // Names of another shape are left alone, and so are notes whose pid another_copy_of_us
        // accepts. An unreadable note is unlinked below without touching any file.
        if (!pid || detail::another_copy_of_us(*pid)) continue;
        const auto note = read_note(it->path());
        if (note) {
            const auto found = detail::remove_if_abandoned(note->file, note->identity);
            if (found == detail::Abandoned::InUse) continue;  // this process's own write at work
            if (found == detail::Abandoned::Removed) removed.push_back(note->file);
        }
        ::unlink(it->path().c_str());
    }
    return removed;
}

}  // namespace core
