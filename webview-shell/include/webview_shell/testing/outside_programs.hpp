#pragma once
// For window tests under xvfb: outside programs (xdotool, ffmpeg) run from a test's task without
// blocking the window's loop, the pointer move that xdotool makes, and a screenshot of a window.
// Header only and used by tests only; every command line is made by the test itself.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/task.hpp"
#include "runtime/time.hpp"

extern char** environ;

namespace webview_shell::testing {

// Runs `command` under /bin/sh and returns its standard output without trailing blanks and line
// ends; the loop keeps running meanwhile.
inline runtime::Task<std::string> run_program(std::string command) {
    static int serial = 0;
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("tolvane-window-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".out"))
                                .string();
    const std::string line = "(" + command + ") > '" + out + "' 2>/dev/null";
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) co_return {};
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) co_await runtime::sleep(std::chrono::milliseconds(10));
    std::ifstream file(out);
    std::stringstream text;
    text << file.rdbuf();
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    std::string result = text.str();
    while (!result.empty() && (result.back() == '\n' || result.back() == ' ')) result.pop_back();
    co_return result;
}

// The xdotool command that moves the real pointer to a point of the X window (window pixels).
inline std::string pointer_to(const std::string& window, double x, double y) {
    return "xdotool mousemove --sync --window " + window + " " + std::to_string(std::lround(x)) + " " +
           std::to_string(std::lround(y));
}

// A screenshot of the X window as /tmp/<name>, also copied into the folder that the environment
// variable `keep_variable` names when it is set. True when the file was written.
inline runtime::Task<bool> screenshot(const std::string& window, const std::string& name, const char* keep_variable) {
    const std::string path = "/tmp/" + name;
    const char* display = std::getenv("DISPLAY");
    std::error_code ec;
    // Taken into a folder of this process's own and renamed into place: two runs of one test side
    // by side (two checkouts, or a test repeated beside the suite) share the name, and one's
    // removal of the old picture could take the other's new one.
    const std::filesystem::path own = "/tmp/tolvane-screenshot-" + std::to_string(::getpid());
    std::filesystem::create_directories(own, ec);
    const std::filesystem::path taken = own / std::filesystem::path(name).filename();
    std::filesystem::remove(taken, ec);
    (void)co_await run_program("ffmpeg -loglevel error -f x11grab -window_id " + window + " -i " +
                               (display ? display : ":0") + " -frames:v 1 -y " + taken.string());
    std::filesystem::rename(taken, path, ec);
    if (ec || !std::filesystem::exists(path)) co_return false;
    if (const char* keep = std::getenv(keep_variable)) {
        std::filesystem::create_directories(keep, ec);
        std::filesystem::copy_file(path, std::filesystem::path(keep) / name, std::filesystem::copy_options::overwrite_existing,
                                   ec);
    }
    co_return true;
}

}  // namespace webview_shell::testing
