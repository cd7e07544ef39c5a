#include "core/atomic_write.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <string>
#include <utility>

#include <fmt/core.h>

#include "abandoned_files.hpp"

namespace core {

namespace {
namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::generic_category()}; }

// A name that clashes with a leftover of an earlier process with our id, or a file a clean-up
// took from under us, costs one more name; this many in a row is a real fault.
constexpr int max_temp_attempts = 16;

std::error_code write_all(int fd, const std::byte* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

// The mode (and owner) the new file gets: those of the file it replaces, unless told otherwise.
std::error_code apply_mode(int fd, const fs::path& target, AtomicWriteOptions options) {
    mode_t mode = static_cast<mode_t>(options.mode);
    struct stat replaced {};
    if (options.keep_replaced_mode && ::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
        mode = replaced.st_mode & 07777;
        if (replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid()) {
            // Only root may give a file away; a member of the file's group may still keep that.
            if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
        }
    }
    // The creation mode is masked by the umask; secrets must end up exactly as asked. After the
    // owner: a change of owner clears the set-id bits.
    if (::fchmod(fd, mode) != 0) return last_error();
    return {};
}

struct CreatedTemp {
    fs::path path;
    UniqueFd fd;
};

// Creates a fresh temporary file and takes its lock.
expected<CreatedTemp, std::error_code> create_temp(const fs::path& target, AtomicWriteOptions options) {
    std::error_code failure;
    for (int attempt = 0; attempt < max_temp_attempts; ++attempt) {
        fs::path temp = atomic_write_temp_path(target);
        UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(options.mode)));
        if (!fd.valid()) {
            failure = last_error();
            if (errno == EEXIST) continue;
            return unexpected(failure);
        }
        int locked = 0;
        while ((locked = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat st {};
        if (locked != 0 || ::fstat(fd.get(), &st) != 0) {
            failure = last_error();
            ::unlink(temp.c_str());
            return unexpected(failure);
        }
        // A clean-up took the lock between our open and our flock, and removed the file.
        if (st.st_nlink == 0) {
            failure = std::make_error_code(std::errc::no_such_file_or_directory);
            continue;
        }
        return CreatedTemp{std::move(temp), std::move(fd)};
    }
    return unexpected(failure);
}

void sync_folder(const fs::path& folder) {
    // Makes the rename itself durable. Best effort: some file systems refuse it, and the data is
    // already safe on disk under one of the two names.
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

// The longest suffix a temporary name adds: ".<pid>.<counter>.tmp" with a 10-digit pid and a
// 20-digit counter.
constexpr std::size_t max_temp_suffix_bytes = 1 + 10 + 1 + 20 + 4;

// What the target's temporary names begin with. Cut for the longest suffix, whatever this one's
// length, so that every write and clean-up of the target cut alike: a clean-up finds what a
// killed write left.
std::string temp_name_stem(const fs::path& target) { return name_with_room_for(target, max_temp_suffix_bytes); }

// "<pid>.<counter>.tmp" after the stem and its dot; the pid, or none for other names.
std::optional<pid_t> temp_name_pid(std::string_view rest) {
    auto digits = [&rest](std::uint64_t& value) {
        auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (ec != std::errc() || end == rest.data() || !(rest.front() >= '0' && rest.front() <= '9')) return false;
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        return true;
    };
    std::uint64_t pid = 0;
    std::uint64_t counter = 0;
    if (!digits(pid) || !rest.starts_with('.')) return std::nullopt;
    rest.remove_prefix(1);
    if (!digits(counter) || rest != ".tmp" || pid == 0 || pid > static_cast<std::uint64_t>(INT32_MAX)) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

}  // namespace

std::optional<FileIdentity> file_identity(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

expected<fs::path, std::error_code> link_target(const fs::path& path) {
    // The kernel's own limit on links followed in one lookup.
    constexpr int max_links = 40;
    fs::path at = path;
    for (int followed = 0;; ++followed) {
        std::error_code ec;
        const auto status = fs::symlink_status(at, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) return unexpected(ec);
        if (!fs::is_symlink(status)) return at;
        if (followed == max_links) return unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
        fs::path next = fs::read_symlink(at, ec);
        if (ec) return unexpected(ec);
        at = next.is_absolute() ? std::move(next) : at.parent_path() / next;
    }
}

std::string name_with_room_for(const fs::path& target, std::size_t suffix_bytes) {
    std::string name = target.filename().string();
    const std::size_t room = max_name_bytes > suffix_bytes ? max_name_bytes - suffix_bytes : 0;
    if (name.size() <= room) return name;
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    return name;
}

fs::path atomic_write_temp_path(const fs::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    const auto n = counter.fetch_add(1, std::memory_order_relaxed);
    return target.parent_path() / fmt::format("{}.{}.{}.tmp", temp_name_stem(target), ::getpid(), n);
}

expected<PreparedReplacement, std::error_code> PreparedReplacement::write(const fs::path& target,
                                                                          std::span<const std::byte> bytes,
                                                                          AtomicWriteOptions options) {
    auto created = create_temp(target, options);
    if (!created) return unexpected(created.error());
    PreparedReplacement prepared;
    prepared.target_ = target;
    prepared.temp_ = std::move(created->path);
    prepared.fd_ = std::move(created->fd);
    const int fd = prepared.fd_.get();
    if (options.notes) prepared.note_ = UnfinishedFileNote::write(*options.notes, prepared.temp_, fd);
    if (auto e = apply_mode(fd, target, options)) return unexpected(e);
    if (auto e = write_all(fd, bytes.data(), bytes.size())) return unexpected(e);
    if (::fsync(fd) != 0) return unexpected(last_error());
    struct stat st {};
    if (::fstat(fd, &st) != 0) return unexpected(last_error());
    prepared.identity_ = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return prepared;
}

PreparedReplacement::PreparedReplacement(PreparedReplacement&& other) noexcept
    : note_(std::move(other.note_)),
      target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, fs::path())),
      fd_(std::move(other.fd_)),
      identity_(other.identity_) {}

PreparedReplacement::~PreparedReplacement() {
    if (temp_.empty()) return;
    std::error_code ignored;
    fs::remove(temp_, ignored);
}

expected<void, std::error_code> PreparedReplacement::commit() {
    if (temp_.empty()) return unexpected(std::make_error_code(std::errc::invalid_argument));
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return unexpected(last_error());
    temp_.clear();
    note_ = {};
    // A late write-back failure shows only at close.
    const int closed = fd_.close();
    sync_folder(target_.parent_path());
    if (closed != 0) return unexpected(std::error_code(closed, std::generic_category()));
    return {};
}

expected<void, std::error_code> atomic_write(const fs::path& target, std::span<const std::byte> bytes,
                                             AtomicWriteOptions options) {
    auto prepared = PreparedReplacement::write(target, bytes, options);
    if (!prepared) return unexpected(prepared.error());
    return prepared->commit();
}

expected<void, std::error_code> atomic_write(const fs::path& target, std::string_view text,
                                             AtomicWriteOptions options) {
    return atomic_write(target, std::as_bytes(std::span(text.data(), text.size())), options);
}

std::vector<fs::path> remove_stale_temp_files(const fs::path& target) {
    std::vector<fs::path> removed;
    const std::string prefix = temp_name_stem(target) + ".";
    if (prefix.size() == 1) return removed;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const auto pid = temp_name_pid(std::string_view(name).substr(prefix.size()));
        if (!pid || detail::another_copy_of_us(*pid)) continue;
        if (detail::remove_if_abandoned(it->path()) == detail::Abandoned::Removed) removed.push_back(it->path());
    }
    return removed;
}

}  // namespace core
