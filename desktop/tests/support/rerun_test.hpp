#pragma once
// The current test run again in a child of this program (a filter for the test), with one more
// variable in its environment and a step of its own between fork and exec: what the tests that
// need another user or a mount namespace of their own share. Header only.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

// The exit code of a rerun whose step was refused: what it needs cannot be had here.
inline constexpr int rerun_refused = 77;

// Runs the current test again with `variable` ("NAME=value") added to the environment, `step`
// called in the child before exec (system calls only; false: the child ends with rerun_refused),
// and waits up to two minutes (`what` names the run in the failure). The child's exit code, or
// 128 + the signal that ended it.
template <class Step>
int rerun_current_test(const std::string& variable, Step step, const std::string& what) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter =
        "--gtest_filter=" + std::string(test->test_suite_name()) + "." + test->name();
    std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!step()) ::_exit(rerun_refused);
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
    EXPECT_TRUE(ended) << "waited two minutes for " << what << " to end";
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace test_support
