#pragma once
// Tests only. What a user may leave where the desk expects one of its files: a named pipe with no
// writer, a link to /dev/zero, a folder, a sparse file larger than the reader's bound. A reader
// must refuse each at once, naming the file, without hanging or filling memory; `Deadline` turns
// a hang into a failure that says what it waited for instead of a test killed from outside.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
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

// Aborts the test program, saying what it waited for, unless it is destroyed within `limit`.
class Deadline {
public:
    Deadline(std::string waiting_for, std::chrono::seconds limit = std::chrono::seconds(20))
        : waiting_for_(std::move(waiting_for)), watcher_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "deadline: still waiting after %llds for %s\n",
                               static_cast<long long>(limit.count()), waiting_for_.c_str());
                  std::abort();
              }
          }) {}
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
        watcher_.join();
    }

private:
    std::string waiting_for_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread watcher_;
};

}  // namespace core::testing
