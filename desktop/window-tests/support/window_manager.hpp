#pragma once
// The window manager a window test may run under. With TOLVANE_TEST_WINDOW_MANAGER=openbox the
// test starts Debian's openbox on its own X display before the desk, waits until it manages the
// screen (it answers _NET_SUPPORTING_WM_CHECK on the root window) and stops it at the end, so the
// windows get title bars and borders as on a desktop. Without the variable nothing is started and
// the windows have no frame, as in every other window test. Construct it on the test's thread
// before the shell runs (it blocks until the window manager answers or the limit passes).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

extern char** environ;

namespace window_manager {

class WindowManager {
public:
    explicit WindowManager(std::chrono::seconds limit = std::chrono::seconds(30)) {
        const char* asked = std::getenv("TOLVANE_TEST_WINDOW_MANAGER");
        if (asked == nullptr || *asked == '\0') return;
        name_ = asked;
        if (name_ != "openbox") {
            failure_ = "unknown window manager " + name_ + " (TOLVANE_TEST_WINDOW_MANAGER knows openbox)";
            return;
        }
        if (answers()) {
            failure_ = "a window manager already runs on this display";
            return;
        }
        const char* argv[] = {"openbox", "--sm-disable", nullptr};
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Should openbox end before it manages the screen, it is started again, a few times,
        // before the test is failed.
        for (int starts = 1; pid_ == 0; ++starts) {
            if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
                pid_ = 0;
                failure_ = "cannot start openbox: is it installed (scripts/debian-packages.txt)?";
                return;
            }
            while (!answers()) {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = 0;
                    if (starts < 3) break;
                    failure_ = "openbox ended before it managed the screen, three times (exit status " +
                               std::to_string(status) + ")";
                    return;
                }
                if (std::chrono::steady_clock::now() > deadline) {
                    failure_ = "openbox did not manage the screen within " + std::to_string(limit.count()) +
                               " s (no _NET_SUPPORTING_WM_CHECK on the root window)";
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (pid_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    ~WindowManager() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Empty when none was asked for or it manages the screen; else what went wrong.
    const std::string& failure() const { return failure_; }
    // Whether the windows have a window manager's frame in this run.
    bool running() const { return pid_ > 0 && failure_.empty(); }
    // For messages: "openbox" or "no window manager".
    std::string described() const { return running() ? name_ : "no window manager"; }

private:
    // Whether a window manager has announced itself on the root window and its check window is
    // still there: one that ended leaves the root's property behind, as the display is not reset
    // between clients.
    static bool answers() {
        const std::string root = output_of("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null");
        constexpr std::string_view marker = "window id # ";
        const auto at = root.find(marker);
        if (at == std::string::npos) return false;
        const auto from = at + marker.size();
        const std::string id = root.substr(from, root.find_first_not_of("0123456789abcdefx", from) - from);
        return output_of("xprop -id " + id + " _NET_SUPPORTING_WM_CHECK 2>/dev/null").find(marker) != std::string::npos;
    }
    static std::string output_of(const std::string& command) {
        FILE* out = popen(command.c_str(), "r");
        if (out == nullptr) return {};
        std::string text;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
        pclose(out);
        return text;
    }

    std::string name_;
    std::string failure_;
    pid_t pid_ = 0;
};

}  // namespace window_manager
