#pragma once
// One test run again in a mount namespace of its own, with a small empty tmpfs mounted on a
// folder: a disk that fills up after a few kilobytes, or that can be made read-only, without
// touching the machine's own file systems (the mount goes with the namespace).
//
// Root alone cannot stand in for this: root ignores file modes, so a folder made read-only with
// chmod still takes its writes.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "rerun_test.hpp"

namespace test_support {

inline constexpr const char* small_disk_variable = "TOLVANE_SMALL_DISK";

// Inside the rerun: the folder that is the small disk.
inline std::optional<std::filesystem::path> small_disk_folder() {
    const char* value = std::getenv(small_disk_variable);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

// Makes the small disk read-only; inside the rerun.
inline bool make_small_disk_read_only(const std::filesystem::path& folder) {
    return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// For the start of a test: true inside the rerun (go on, with small_disk_folder()); outside,
// runs the current test again with a tmpfs of `size` (mount's notation: "64k") on a fresh
// folder, reports its outcome (a skip that says so when no mount namespace can be made) and
// gives false (the caller returns).
inline bool run_on_small_disk(const char* size = "64k") {
    if (small_disk_folder()) return true;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto folder = std::filesystem::temp_directory_path() / ("small-disk-" + std::to_string(::getpid()) + "-" + test->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    const std::string options = std::string("size=") + size;
    const int code = rerun_current_test(
        std::string(small_disk_variable) + "=" + folder.string(),
        // The namespace's mounts stop propagating first, so the tmpfs is seen by this child alone.
        [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        },
        "the run on the small disk");
    std::filesystem::remove_all(folder);
    if (code == rerun_refused) {
        [] { GTEST_SKIP() << "no mount namespace with a tmpfs can be made here (needs root)"; }();
        return false;
    }
    EXPECT_EQ(code, 0) << "the run on the small disk failed (its output is above)";
    return false;
}

// Fills the small disk until a write is refused.
inline void fill_small_disk(const std::filesystem::path& folder) {
    const std::string block(4096, 'f');
    FILE* file = std::fopen((folder / "filler").c_str(), "wb");
    if (file == nullptr) return;
    std::setvbuf(file, nullptr, _IONBF, 0);
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
    }
    std::fclose(file);
}

}  // namespace test_support
