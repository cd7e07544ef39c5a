#pragma once
// One test run again as another user ("nobody"), for what file modes decide: the tests run as
// root, and root reads a file of mode 000 and writes into a folder of mode 0555.
//
// The rerun is the same program with a filter for the current test, started after its user and
// groups were changed; it finds the folder the test prepared for it in a variable (its own
// process id names none of the test's own folders).
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

inline constexpr const char* other_user_variable = "TOLVANE_OTHER_USER_FOLDER";
inline constexpr uid_t other_user_id = 65534;
inline constexpr gid_t other_group_id = 65534;

// Inside the rerun: the folder the test prepared.
inline std::optional<std::filesystem::path> other_user_folder() {
    const char* value = std::getenv(other_user_variable);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

// For the start of a test: true inside the rerun (go on, with other_user_folder()); outside,
// runs the current test again as the other user with `folder` (prepared by the caller, open to
// that user where it must be), reports its outcome (a skip that says so when this process may not
// change its user) and gives false (the caller returns).
inline bool run_as_other_user(const std::filesystem::path& folder) {
    if (other_user_folder()) return true;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=" + name;
    const std::string variable = std::string(other_user_variable) + "=" + folder.string();
    std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls between fork and exec; the groups first, while still allowed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(other_group_id) != 0 || ::setuid(other_user_id) != 0) ::_exit(77);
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
    EXPECT_TRUE(ended) << "waited two minutes for the run as the other user to end";
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (code == 77) {
        [] { GTEST_SKIP() << "this process may not run as another user (needs root)"; }();
        return false;
    }
    EXPECT_EQ(code, 0) << "the run as the other user failed (its output is above)";
    return false;
}

}  // namespace test_support
