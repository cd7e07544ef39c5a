#include "core/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include <fmt/core.h>

namespace core {

namespace {
std::error_code last_error() { return {errno, std::generic_category()}; }

// A descriptor closed on every path out of the write.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    std::error_code close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? std::error_code{} : last_error();
    }

private:
    int fd_;
};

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

std::error_code write_temp(const std::filesystem::path& temp, std::span<const std::byte> bytes, unsigned mode) {
    Descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (fd.get() < 0) return last_error();
    // The creation mode is masked by the umask; secrets must end up exactly as asked.
    if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return last_error();
    if (auto e = write_all(fd.get(), bytes.data(), bytes.size())) return e;
    if (::fsync(fd.get()) != 0) return last_error();
    return fd.close();
}

void sync_folder(const std::filesystem::path& folder) {
    // Makes the rename itself durable. Best effort: some file systems refuse it, and the data is
    // already safe on disk under one of the two names.
    Descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}
}  // namespace

std::filesystem::path atomic_write_temp_path(const std::filesystem::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    const auto n = counter.fetch_add(1, std::memory_order_relaxed);
    std::filesystem::path temp = target;
    temp += fmt::format(".{}.{}.tmp", ::getpid(), n);
    return temp;
}

expected<void, std::error_code> atomic_write(const std::filesystem::path& target, std::span<const std::byte> bytes,
                                             AtomicWriteOptions options) {
    const auto temp = atomic_write_temp_path(target);
    if (auto e = write_temp(temp, bytes, options.mode)) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return unexpected(e);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const auto e = last_error();
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return unexpected(e);
    }
    sync_folder(target.parent_path());
    return {};
}

expected<void, std::error_code> atomic_write(const std::filesystem::path& target, std::string_view text,
                                             AtomicWriteOptions options) {
    return atomic_write(target, std::as_bytes(std::span(text.data(), text.size())), options);
}

}  // namespace core
