// The real program, several copies on one private display (run under xvfb-run -a), in temporary
// per-user folders: the first copy starts hidden and reveals its window; a second copy of the
// same executable hands its project over real TCP and exits 0; a copy of the binary elsewhere
// runs beside it; a copy that reads a wrong token gets no answer and starts after 2 s. A desk
// started as these tests start it sends nothing beyond loopback. Its interface and web processes
// run at a raised priority.
#include <gtest/gtest.h>

#include "../tests/support/private_network.hpp"
#include "child_process.hpp"
#include "desk_files.hpp"
#include "platform/realtime_priority.hpp"
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace process_test_support::process_test {
namespace {

class Desk : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("desk-process-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "shows");
        std::ofstream(root_ / "shows" / "Gala.TVPROJECT") << "<x/>";
        point_desks_at(root_);  // never the network
        fs::current_path(root_);
        // A desk a test starts sends nothing beyond this machine: no discovery broadcast.
        write_settings("(broadcast_discovery: false)");
    }
    void TearDown() override {
        EXPECT_EQ(web_process_deaths(root_), "") << "a desk's web content process died";
        for (pid_t pid : running_.pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        fs::current_path("/");
        fs::remove_all(root_);
    }

    pid_t start(const fs::path& program, std::vector<std::string> arguments = {}) {
        const pid_t pid = running_.start(program.string(), std::move(arguments));
        EXPECT_NE(pid, 0) << "cannot start " << program;
        return pid;
    }
    // Exit code, or -1 when it did not end in time.
    int wait_exit(pid_t pid, std::chrono::seconds limit) { return running_.wait_exit(pid, limit); }
    std::string log_text() { return desk_log(config_dir()); }
    std::size_t count(const std::string& text) { return count_of(log_text(), text); }
    bool wait_for_log(const std::string& text, std::size_t times, std::chrono::seconds limit = 180s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (count(text) >= times) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    void write_settings(const std::string& text) {
        fs::create_directories(config_dir());
        std::ofstream(config_dir() / "settings.ron") << text << "\n";
    }
    fs::path config_dir() const { return root_ / "config/welund/player/config"; }
    // Reads `capture` on while the desk starts (so its loopback chatter never fills the queue)
    // until its remote server has bound its port, when the discovery loop's first cycle runs.
    // False when that takes over 180 s.
    bool capture_until_served(test_support::LoopbackCapture& capture) {
        const auto until = std::chrono::steady_clock::now() + 180s;
        while (std::chrono::steady_clock::now() < until) {
            capture.watch_for(100ms);
            if (count("remote server at http://localhost:") > 0) return true;
        }
        return false;
    }

    fs::path root_;
    StartedPrograms running_;
};

TEST_F(Desk, SecondCopyHandsOverAndACopyElsewhereRunsBeside) {
    const fs::path desk = TOLVANE_BINARY;
    const pid_t first = start(desk);
    ASSERT_TRUE(wait_for_log("reveal: 'Tolvane", 1)) << log_text();
    EXPECT_TRUE(wait_for_log("styled: true", 1, 5s)) << log_text();

    // The same executable again, with a relative path whose extension is in capitals.
    const pid_t second = start(desk, {"shows/Gala.TVPROJECT"});
    EXPECT_EQ(wait_exit(second, 60s), 0);
    EXPECT_TRUE(wait_for_log("instance: launch handed over by another copy", 1, 10s));
    EXPECT_NE(log_text().find("file=" + (root_ / "shows" / "Gala.TVPROJECT").string()), std::string::npos) << log_text();
    EXPECT_EQ(count("reveal: 'Tolvane"), 1u) << "the second copy made no window";

    // A copy of the binary elsewhere has its own lock and runs beside the first.
    fs::create_directories(root_ / "copy");
    fs::copy_file(desk, root_ / "copy" / "tolvane");
    fs::permissions(root_ / "copy" / "tolvane", fs::perms::owner_all);
    const pid_t beside = start(root_ / "copy" / "tolvane");
    EXPECT_TRUE(wait_for_log("reveal: 'Tolvane", 2)) << log_text();
    EXPECT_EQ(wait_exit(beside, 0s), -1) << "still running";
    EXPECT_EQ(wait_exit(first, 0s), -1) << "still running";
}

// A process's name and the fields of /proc/<pid>/stat after it (the name is in parentheses and
// may hold spaces): [0] is the state, [1] the parent, [16] the nice value.
struct ProcStat {
    std::string name;
    std::vector<std::string> fields;
};
ProcStat proc_stat(pid_t pid) {
    const std::string text = read_file(fs::path("/proc") / std::to_string(pid) / "stat");
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    ProcStat stat{text.substr(open + 1, close - open - 1), {}};
    std::istringstream rest(text.substr(close + 1));
    for (std::string field; rest >> field;) stat.fields.push_back(field);
    return stat;
}

// Every process below `root`, itself left out.
std::vector<pid_t> descendants(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // pid, its parent
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        const ProcStat stat = proc_stat(pid);
        if (stat.fields.size() > 1) parents.emplace_back(pid, std::stoi(stat.fields[1]));
    }
    std::vector<pid_t> found{root};
    for (std::size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == found[i]) found.push_back(pid);
    found.erase(found.begin());
    return found;
}

// The interface thread and the web processes it starts run above ordinary programs (here, where
// the tests run as root, at the value asked), so a busy machine still paints what the operator does.
TEST_F(Desk, TheInterfaceAndItsWebProcessesRunAboveOrdinaryPrograms) {
    const pid_t desk = start(TOLVANE_BINARY);
    ASSERT_TRUE(wait_for_log("styled: true", 1)) << log_text();
    EXPECT_EQ(count("interface priority nice=" + std::to_string(platform::interface_nice) + " by=scheduler"), 1u)
        << log_text();
    EXPECT_EQ(proc_stat(desk).fields.at(16), std::to_string(platform::interface_nice)) << "the interface thread";
    std::string web_processes;
    for (const pid_t pid : descendants(desk)) {
        const ProcStat stat = proc_stat(pid);
        if (!stat.name.starts_with("WebKitWebProces") || stat.fields.size() < 17) continue;
        web_processes += " " + stat.fields[16];
    }
    EXPECT_FALSE(web_processes.empty()) << "no web process below the desk";
    EXPECT_EQ(web_processes.find_first_not_of(" " + std::to_string(platform::interface_nice)), std::string::npos)
        << "web processes' nice values:" << web_processes;
}

TEST_F(Desk, WrongTokenGetsNoAnswerAndTheCopyStartsAfterTwoSeconds) {
    const fs::path desk = TOLVANE_BINARY;
    start(desk);
    ASSERT_TRUE(wait_for_log("reveal: 'Tolvane", 1)) << log_text();
    fs::path port_file;
    for (const auto& entry : fs::directory_iterator(config_dir()))
        if (entry.path().extension() == ".port") port_file = entry.path();
    ASSERT_FALSE(port_file.empty());
    std::string text = read_file(port_file);
    text.back() = text.back() == 'a' ? 'b' : 'a';
    std::ofstream(port_file, std::ios::trunc) << text;
    const auto started = std::chrono::steady_clock::now();
    const pid_t late = start(desk, {"shows/Gala.TVPROJECT"});
    ASSERT_TRUE(wait_for_log("instance: lock held but the running copy did not answer, starting anyway", 1)) << log_text();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_TRUE(wait_for_log("reveal: 'Tolvane", 2)) << log_text();
    EXPECT_EQ(count("instance: launch handed over by another copy"), 0u);
    EXPECT_EQ(wait_exit(late, 0s), -1);
}

// What a desk sends, seen from a network namespace of its own whose default routes lead into the
// loopback: anything it sends towards another address passes the loopback capture.
TEST_F(Desk, StartedAsTheTestsStartItSendsNothingBeyondLoopback) {
    if (!test_support::run_in_private_network(true)) return;
    test_support::LoopbackCapture capture;
    ASSERT_TRUE(capture.open());
    start(TOLVANE_BINARY);
    ASSERT_TRUE(capture_until_served(capture)) << log_text();
    // Three more periods of the discovery broadcast.
    EXPECT_EQ(capture.watch_for(3500ms), std::set<std::string>{}) << log_text();
}

// The discovery broadcast turned on, in that namespace: its ping reaches the limited broadcast
// address (which also shows that the capture above sees what a desk sends).
TEST_F(Desk, WithTheDiscoveryBroadcastOnItPingsTheLimitedBroadcastAddress) {
    if (!test_support::run_in_private_network(true)) return;
    write_settings("(broadcast_discovery: true)");
    test_support::LoopbackCapture capture;
    ASSERT_TRUE(capture.open());
    start(TOLVANE_BINARY);
    const std::string ping = "udp 255.255.255.255:27412";
    const auto& seen = capture.watch_until(std::chrono::steady_clock::now() + 180s,
                                           [&](const std::set<std::string>& s) { return s.contains(ping); });
    EXPECT_TRUE(seen.contains(ping)) << log_text();
}

TEST_F(Desk, WithoutADisplayItSaysSoAndExits) {
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::unsetenv("DISPLAY");
    ::setenv("TOLVANE_MULTI_INSTANCE", "", 1);
    const pid_t pid = start(TOLVANE_BINARY);
    EXPECT_EQ(wait_exit(pid, 60s), 1);
    EXPECT_NE(log_text().find("no display"), std::string::npos);
    ::setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
}  // namespace process_test_support::process_test
