// Starting the browser: its own process group (so every helper process it forks
// dies with it), a private profile, output to a log, and the debugging port it
// chose read from the profile.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "connection.hpp"
#include "process.hpp"

namespace cdp {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

Browser::Process::~Process() {
    if (pid > 0) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // A helper process of the group may still be closing files in the folder: try
    // a few times.
    for (int attempt = 0; attempt < 20 && !work.empty(); ++attempt) {
        std::error_code ec;
        fs::remove_all(work, ec);
        if (!ec && !fs::exists(work, ec)) break;
        std::this_thread::sleep_for(Millis{50});
    }
}

namespace {

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// fork and exec rather than posix_spawn: the child asks for SIGKILL when the thread that started
// it ends, so a test process that crashes or is killed by its time limit takes the browser along
// (its helper processes follow their browser). Launch from a thread that outlives the Browser.
Result<pid_t> spawn(const std::vector<std::string>& arguments, const fs::path& log) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int report[2];  // the child writes its errno here when exec fails; closed by a successful exec
    if (::pipe2(report, O_CLOEXEC) != 0) return core::unexpected(std::string("pipe: ") + std::strerror(errno));
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return core::unexpected(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in >= 0) ::dup2(in, 0);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execvp(argv[0], argv.data());
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    const auto got = ::read(report[0], &error, sizeof error);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        ::waitpid(pid, nullptr, 0);
        return core::unexpected("cannot start " + arguments[0] + ": " + std::strerror(error));
    }
    return pid;
}

}  // namespace

Result<Browser> Browser::launch(LaunchOptions options) {
    auto process = std::make_unique<Process>();
    std::string pattern = (fs::temp_directory_path() / "cdp-browser-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return core::unexpected(std::string("cannot make a temporary folder: ") + std::strerror(errno));
    process->work = pattern;
    process->log = process->work / "browser.log";
    process->profile = options.user_data_dir.empty() ? process->work / "profile" : options.user_data_dir;
    std::error_code ec;
    fs::create_directories(process->profile, ec);
    // A kept profile holds the port file of the browser before; only a fresh one
    // counts.
    const fs::path port_file = process->profile / "DevToolsActivePort";
    fs::remove(port_file, ec);

    std::vector<std::string> arguments{options.program, "--headless=new", "--no-sandbox", "--remote-debugging-port=0",
                                       "--user-data-dir=" + process->profile.string(), "--no-first-run",
                                       "--no-default-browser-check", "--disable-background-networking",
                                       "--disable-component-update", "--disable-sync", "--mute-audio",
                                       // No crash reports from a test browser.
                                       "--disable-breakpad", "--disable-crash-reporter"};
    arguments.insert(arguments.end(), options.extra_arguments.begin(), options.extra_arguments.end());
    arguments.push_back("about:blank");
    auto pid = spawn(arguments, process->log);
    if (!pid) return core::unexpected(pid.error());
    process->pid = *pid;

    // The port file: the port on its first line, the browser's WebSocket path on
    // its second.
    const auto deadline = Clock::now() + options.start_timeout;
    unsigned short port = 0;
    std::string path;
    while (true) {
        std::istringstream lines(read_text(port_file));
        std::string first;
        if (std::getline(lines, first) && std::getline(lines, path) && !path.empty()) {
            port = static_cast<unsigned short>(std::stoi(first));
            break;
        }
        int status = 0;
        if (::waitpid(process->pid, &status, WNOHANG) == process->pid) {
            process->pid = 0;
            return core::unexpected("the browser ended while starting:\n" + read_text(process->log));
        }
        if (Clock::now() >= deadline)
            return core::unexpected("the browser named no debugging port in time:\n" + read_text(process->log));
        std::this_thread::sleep_for(Millis{20});
    }

    const auto remaining = [&] { return std::max(Millis{1}, std::chrono::duration_cast<Millis>(deadline - Clock::now())); };
    auto connection = Connection::open(port, path, remaining());
    if (!connection) return core::unexpected(connection.error());
    auto target = (*connection)->call("Target.createTarget", {{"url", "about:blank"}}, {}, remaining());
    if (!target) return core::unexpected(target.error());
    auto attached =
        (*connection)->call("Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}}, {}, remaining());
    if (!attached) return core::unexpected(attached.error());
    Browser browser(std::move(process), std::move(*connection), (*attached)["sessionId"].get<std::string>(),
                    options.command_timeout);
    for (const char* domain : {"Page.enable", "Runtime.enable"})
        if (auto enabled = browser.call(domain); !enabled) return core::unexpected(enabled.error());
    return browser;
}

}  // namespace cdp
