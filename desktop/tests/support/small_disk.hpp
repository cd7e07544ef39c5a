#pragma once
// One test run again in a mount namespace of its own, with a small empty tmpfs mounted on a
// folder: a disk that fills up after a few kilobytes, or that can be made read-only, without
// touching the machine's own file systems (the mount goes with the namespace).
//
// Root alone cannot stand in for this: root ignores file modes, so a folder made read-only with
// chmod still takes its writes.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const auto folder = std::filesystem::temp_directory_path() / ("small-disk-" + std::to_string(::getpid()) + "-" + test->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=" + name;
    const std::string variable = std::string(small_disk_variable) + "=" + folder.string();
    const std::string options = std::string("size=") + size;
    std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls between fork and exec. The namespace's mounts stop propagating
        // first, so the tmpfs is seen by this child alone.
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) ::_exit(77);
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(ended) << "waited two minutes for the run on the small disk to end";
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (code == 77) {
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
