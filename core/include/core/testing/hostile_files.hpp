#pragma once
// Tests only. What a user may leave where the desk expects one of its files: a named pipe with no
// writer, a link to /dev/zero, a folder, a sparse file larger than the reader's bound. A reader
// must refuse each at once, naming the file, without hanging or filling memory; `within_deadline`
// turns a hang into a failure instead of a test killed from outside.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace core::testing {

enum class Hostile : unsigned char { Fifo, LinkToDevZero, Folder, Oversize };

inline constexpr Hostile all_hostile[] = {Hostile::Fifo, Hostile::LinkToDevZero, Hostile::Folder, Hostile::Oversize};

inline const char* name_of(Hostile kind) {
    switch (kind) {
        case Hostile::Fifo: return "a named pipe";
        case Hostile::LinkToDevZero: return "a link to /dev/zero";
        case Hostile::Folder: return "a folder";
        case Hostile::Oversize: return "an oversize sparse file";
    }
    return "?";
}

// Puts `kind` at `path` (whatever stood there is removed first); the oversize file is sparse,
// `oversize` bytes long and costs no disk.
inline void make_hostile(const std::filesystem::path& path, Hostile kind, std::uint64_t oversize) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    std::filesystem::create_directories(path.parent_path(), ignored);
    bool made = false;
    switch (kind) {
        case Hostile::Fifo: made = ::mkfifo(path.c_str(), 0600) == 0; break;
        case Hostile::LinkToDevZero: made = ::symlink("/dev/zero", path.c_str()) == 0; break;
        case Hostile::Folder: made = std::filesystem::create_directory(path, ignored); break;
        case Hostile::Oversize: {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            made = file != nullptr && ::ftruncate(::fileno(file), static_cast<off_t>(oversize)) == 0;
            if (file != nullptr) std::fclose(file);
            break;
        }
    }
    if (!made) {
        std::fprintf(stderr, "could not make %s at %s\n", name_of(kind), path.c_str());
        std::abort();
    }
}

// Runs `work` on a thread of its own and gives its value, or none when it has not ended within
// 20 s. A writer then opens `fifo`, which releases an open waiting for one; a thread still busy
// after that (an endless read) is left behind, the test having failed, with all it uses owned.
template <class Work>
auto within_deadline(Work work, const std::filesystem::path& fifo) -> std::optional<decltype(work())> {
    struct Shared {
        std::atomic<bool> done{false};
        std::optional<decltype(work())> value;
    };
    auto shared = std::make_shared<Shared>();
    std::thread thread([shared, work = std::move(work)]() mutable {
        shared->value.emplace(work());
        shared->done = true;
    });
    const auto wait_until = [&](std::chrono::steady_clock::time_point deadline, auto between) {
        while (!shared->done && std::chrono::steady_clock::now() < deadline) {
            between();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(20), [] {});
    if (shared->done) {
        thread.join();
        return std::move(shared->value);
    }
    wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(2), [&] {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    });
    if (shared->done) {
        thread.join();
    } else {
        thread.detach();
    }
    return std::nullopt;
}

}  // namespace core::testing
