#pragma once
// The private desk a process test starts: its own configuration, data, cache and page-query
// folders under one root, the update check pointed at a closed port, and settings that keep the
// remote server, OSC input and discovery off; and the X windows the test finds and types into
// (xdotool, XTEST). Header only.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_page.hpp"

namespace process_test_support {

// A 48 kHz null sink of the private sound server named `name`: the module's number, empty when
// the server refused it (end_private_desk unloads it).
inline std::string load_null_sink(const std::string& name) {
    return run("pactl load-module module-null-sink sink_name=" + name + " rate=48000");
}

// A 48 kHz file of a steady sine, alike in both channels, `gain` times the generator's level (1/8
// of full scale), in the form its extension names (16-bit PCM for ".wav"). Whether it was written.
inline bool write_tone(const std::filesystem::path& path, int frequency, int seconds, double gain = 1) {
    const std::string volume = gain == 1 ? "" : "volume=" + std::to_string(gain) + ",";
    const std::string command = "ffmpeg -loglevel error -f lavfi -i sine=frequency=" + std::to_string(frequency) +
                                ":sample_rate=48000:duration=" + std::to_string(seconds) + " -af '" + volume +
                                "pan=stereo|c0=c0|c1=c0' -y " + path.string();
    return std::system(command.c_str()) == 0;
}

// Makes `root` afresh with the desk's configuration folder and `page_queries`, and points the
// desk's folders, update check and page queries there.
inline void prepare_private_desk(const std::filesystem::path& root, const std::filesystem::path& page_queries) {
    namespace fs = std::filesystem;
    fs::remove_all(root);
    fs::create_directories(root / "config/welund/player/config");
    fs::create_directories(page_queries);
    point_desks_at(root);
    ::setenv("TOLVANE_TEST_PAGE_QUERIES", page_queries.c_str(), 1);
    std::ofstream(root / "config/welund/player/config/settings.ron")
        << "(server_enabled: false, osc_enabled: false, broadcast_discovery: false)\n";
}

// Ends what a test or a benchmark started: the desks it ran (killed and reaped; 0 is none), the
// null sinks it loaded (their module numbers; empty is none), and its folder unless it failed,
// when it is kept to look at and the desks' logs are printed.
inline void end_private_desk(const std::vector<pid_t>& desks, const std::vector<std::string>& sink_modules,
                             const std::filesystem::path& root, bool failed) {
    for (const pid_t pid : desks) {
        if (pid == 0) continue;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    for (const auto& module : sink_modules)
        if (!module.empty()) (void)run("pactl unload-module " + module + " 2>/dev/null");
    if (!failed) {
        // The desk's web processes outlive it for a moment and may still write their caches into
        // the folder (on a busy two-core machine, past a first remove_all): it is tried again for
        // 10 s, and the last try throws what stopped it.
        std::error_code removed;
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             std::chrono::steady_clock::now() < deadline;) {
            std::filesystem::remove_all(root, removed);
            if (!removed) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::filesystem::remove_all(root);
        return;
    }
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().parent_path().filename() != "logs" || !it->is_regular_file()) continue;
        std::printf("[ desk log ] %s\n%s\n[ end of log ]\n", it->path().c_str(), read_file(it->path()).c_str());
    }
}

// end_private_desk at the end of a test: a desk whose log says its web content process died
// fails the test (its logs are then printed).
inline void end_tested_desks(const std::vector<pid_t>& desks, const std::vector<std::string>& sink_modules,
                             const std::filesystem::path& root, bool failed) {
    const std::string deaths = web_process_deaths(root);
    EXPECT_EQ(deaths, "") << "a desk's web content process died";
    end_private_desk(desks, sink_modules, root, failed || !deaths.empty());
}

// A test of one private desk, in the folder `<name>-<pid>` of the temporary folder: the test's
// SetUp prepares it (prepare_private_desk with page_queries()) and writes show_path(); TearDown
// ends the desk in `pid_` and the null sink in `module_` (empty: none), keeping the folder when
// the test failed.
class PrivateDeskTest : public testing::Test {
protected:
    explicit PrivateDeskTest(const std::string& name)
        : root_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {}
    void TearDown() override { end_tested_desks({pid_}, {module_}, root_, HasFailure()); }

    std::filesystem::path page_queries() const { return root_ / "page-queries"; }
    std::filesystem::path show_path() const { return root_ / "show" / "show.tvproject"; }

    std::filesystem::path root_;
    pid_t pid_ = 0;
    std::string module_;
};

// Starts `program` on `show` (its pid in `pid` at once, for the teardown) and waits up to 60 s for
// its main window to list exactly the cues named `cues`: that window's X id, empty when it never
// does. With `output`, what the desk writes on its standard output and error goes to that file.
inline std::string start_desk_on(const std::string& program, const std::filesystem::path& show, DeskPage& page,
                                 const std::vector<std::string>& cues, pid_t& pid,
                                 const std::filesystem::path& output = {}) {
    using namespace std::chrono_literals;
    pid = spawn_program(program, {show.string()}, output);
    if (pid == 0) return {};
    std::string main_window;
    const bool shown = wait_until(
        [&] {
            main_window = run("xdotool search --onlyvisible --name '^Tolvane' 2>/dev/null | head -n 1");
            return !main_window.empty() && page.texts(".cue-list .cue-row .marquee-text") == cues;
        },
        60s);
    return shown ? main_window : std::string();
}

// The shown X windows of process `pid` (its file dialogs too), as xdotool lists them.
inline std::vector<std::string> windows_of(pid_t pid) {
    std::istringstream ids(run("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    std::vector<std::string> out;
    for (std::string id; ids >> id;) out.push_back(id);
    return out;
}

// The first visible X window whose name matches `pattern`; empty when there is none.
inline std::string window_named(const std::string& pattern) {
    return run("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null | head -n 1");
}

// Gives `window` the keyboard and waits until the X server says it has it, for up to 10 s; false
// (and a line on stderr) when it never did. Under a window manager, focus set by hand can be taken
// back a moment later (openbox gives it to the window it focused last when another one closes or
// maps), and keys sent then reach another window: so the manager is asked to activate the window
// too (without one, that step does nothing), and the focus is read back before any key goes.
inline bool focus_window(const std::string& window) {
    using namespace std::chrono_literals;
    std::string focused;
    const bool has = wait_until(
        [&] {
            (void)run("timeout 5 xdotool windowactivate --sync " + window + " >/dev/null 2>&1; timeout 5 xdotool windowfocus --sync " +
                      window + " 2>/dev/null");
            focused = run("xdotool getwindowfocus 2>/dev/null");
            return focused == window;
        },
        10s);
    if (!has) std::fprintf(stderr, "[ focus ] window %s never took the focus (it stayed on %s)\n", window.c_str(), focused.c_str());
    return has;
}

// Keys pressed on a window, as the keyboard would.
inline void press(const std::string& window, const std::string& keys) {
    (void)focus_window(window);
    (void)run("xdotool key --clearmodifiers " + keys);
}

// Ctrl+S on `window`, then the text of `file` in `text` until `holds(text)`; whether it did within
// 30 s (`text` is then what the file held last).
template <class Holds>
bool save_until_text(const std::string& window, const std::filesystem::path& file, Holds holds, std::string& text) {
    using namespace std::chrono_literals;
    press(window, "ctrl+s");
    return wait_until(
        [&] {
            text = read_file(file);
            return holds(text);
        },
        30s);
}

// save_until_text until the file holds `part`.
inline bool save_until(const std::string& window, const std::filesystem::path& file, const std::string& part,
                       std::string& text) {
    return save_until_text(
        window, file, [&](const std::string& t) { return t.find(part) != std::string::npos; }, text);
}

// How long a test waits for the desk's analysis of a file it wrote. The analysis runs at the
// lowest priority: on a machine whose cores other programs keep busy it gets a small share of one
// and takes minutes where it takes a second at rest.
inline constexpr std::chrono::seconds analysis_deadline{240};

// Space pressed on `window` until `heard` holds, pressed again every 10 s for as long as an
// analysis may take; whether it held. For the cue a test selected, heard on its sink. A press is
// pressed again not only when it was lost: the desk refuses to play a cue whose audio it is still
// analysing.
template <class Heard>
bool press_space_until(const std::string& window, Heard heard) {
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < analysis_deadline / 10s; ++attempt) {
        press(window, "space");
        if (wait_until(heard, 10s)) return true;
    }
    return false;
}

}  // namespace process_test_support
